#include "app/stop_key.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace qn {

StopKey::StopKey(std::function<void()> stop, QObject* parent)
    : QObject(parent), stop_(std::move(stop)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool StopKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != kKey) return QObject::eventFilter(watched, event);
    // Taken here, so that no widget on the way sees it as well (a key press
    // is offered to each parent in turn).
    if (!key->isAutoRepeat() && stop_) stop_();
    return true;
}

}  // namespace qn
