#pragma once
// A wheel turned over a drop-down list, a spin box or a slider that the
// operator has not clicked changes nothing: it scrolls the page beneath
// instead. One notch while scrolling a page past the motor panel used to
// pick another control mode or switch the output on, and the next send
// used it. Application-wide, so that controls made later (the curve page's)
// are covered too.

#include <QObject>

namespace qn {

class WheelGuard final : public QObject {
  public:
    // Watches every wheel event of the application until destroyed.
    explicit WheelGuard(QObject* parent = nullptr);

    // Whether `watched` is a control a wheel would change.
    static bool TakesWheel(const QObject* watched);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qn
