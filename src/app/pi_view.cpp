/*
 * Hands the texts of the five motor data boxes to ComputePi on a click of 计算 and writes the four
 * texts it returns into the result boxes, or tells the operator that the calculation failed.
 */
#include "app/pi_view.h"

#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <string>
#include <utility>

#include "app/mainu_design.h"
#include "operator/prompter.h"
#include "tuning/pi_calc.h"

namespace qn {

PiView::PiView(Ui::Tmainfrm& ui, Prompter& prompter, char sep, const Guard& guard, QObject* context)
    : ui_(ui), prompter_(prompter), sep_(sep) {
    QPushButton* button = ui_.Button[33];
    // The handler keeps its own copy of `guard` but only a pointer to this object, so the PiView
    // must stay alive while `context` keeps the connection.
    QObject::connect(button, &QAbstractButton::clicked, context,
                     [this, guard, button] { guard(button, [this] { Compute(); }); });
}

void PiView::Compute() {
    const PiInputs in{ui_.dianzed->text().toStdString(), ui_.dianged->text().toStdString(),
                      ui_.jided->text().toStdString(), ui_.ciled->text().toStdString(),
                      ui_.guanled->text().toStdString()};
    const std::optional<PiResults> out = ComputePi(in, sep_);
    // Leaving before any box is written keeps the previous four results on show, so old and new
    // constants are not mixed.
    if (!out) {
        prompter_.Tell(tr("计算出错！"));
        return;
    }
    const std::pair<QLineEdit*, const std::string&> results[] = {{ui_.iqkped, out->iqkp},
                                                                 {ui_.iqkied, out->iqki},
                                                                 {ui_.spdkped, out->spdkp},
                                                                 {ui_.spdkied, out->spdki}};
    for (const auto& [box, text] : results) {
        box->setText(QString::fromStdString(text));
        box->setCursorPosition(0);  // a result wider than its box shows its first digits
    }
}

}  // namespace qn
