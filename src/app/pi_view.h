#pragma once
// The PI calculator on the settings page: the five motor data in, the four
// constants out (tuning/pi_calc.h computes them), "计算" wired here.

#include <QCoreApplication>
#include <functional>

#include "app/handler_guard.h"

namespace Ui {
struct Tmainfrm;
}
class QObject;

namespace qn {

class Prompter;

class PiView {
    // Its words are the window's.
    Q_DECLARE_TR_FUNCTIONS(Tmainfrm)

  public:
    // Wires Button33 (计算); `context` owns the connection.
    PiView(Ui::Tmainfrm& ui, Prompter& prompter, char sep, const Guard& guard, QObject* context);

    void Compute();

  private:
    Ui::Tmainfrm& ui_;
    Prompter& prompter_;
    char sep_;
};

}  // namespace qn
