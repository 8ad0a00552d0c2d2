#include "app/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>

namespace qn {

namespace {

// A control that takes focus from the wheel would be focused by the very
// notch it must not take: only a click or Tab focuses it.
void NoWheelFocus(QObject* watched) {
    auto* control = static_cast<QWidget*>(watched);
    if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
}

}  // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    for (QWidget* w : QApplication::allWidgets()) {
        if (TakesWheel(w)) NoWheelFocus(w);
    }
}

bool WheelGuard::TakesWheel(const QObject* watched) {
    return qobject_cast<const QComboBox*>(watched) ||
           qobject_cast<const QAbstractSpinBox*>(watched) ||
           qobject_cast<const QAbstractSlider*>(watched);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Wheel && type != QEvent::Polish) || !TakesWheel(watched))
        return QObject::eventFilter(watched, event);
    if (type == QEvent::Polish) {
        NoWheelFocus(watched);
        return QObject::eventFilter(watched, event);
    }
    // A scroll bar is a slider too, but turning it is what a wheel is for.
    if (watched->inherits("QScrollBar")) return QObject::eventFilter(watched, event);
    const auto* control = static_cast<const QWidget*>(watched);
    if (control->hasFocus()) return QObject::eventFilter(watched, event);
    // Not taken and not accepted: the application offers it to the parents,
    // so the page under the control scrolls.
    event->ignore();
    return true;
}

}  // namespace qn
