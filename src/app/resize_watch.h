#pragma once
// Runs a function whenever the widget it watches changes size (and once
// it is first shown): layouts that follow the room a screen gives.

#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace qn {

class ResizeWatch final : public QObject {
  public:
    ResizeWatch(std::function<void()> resized, QObject* watched)
        : QObject(watched), resized_(std::move(resized)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) resized_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> resized_;
};

}  // namespace qn
