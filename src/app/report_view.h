#pragma once
// "生成报告" of each card: what a report is made from (the values the card
// reported, how each parameter came to be, the curves, what was heard and
// when a link dropped), gathered from the window's parts.

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <optional>

#include "app/handler_guard.h"
#include "operator/path_chooser.h"
#include "report/report.h"

namespace Ui {
struct Tmainfrm;
}
class QObject;
class QWidget;

namespace qn {

class CardModel;
class Catalogue;
class CurvePage;
class FrameDecoder;
class LinkControl;
class ParameterSets;
class Prompter;
class ReportMaker;
class StatusLine;

class ReportView {
    // Its words are the window's.
    Q_DECLARE_TR_FUNCTIONS(Tmainfrm)

  public:
    struct Parts {
        Ui::Tmainfrm& ui;
        LinkControl& links;
        ParameterSets& sets;
        Catalogue& catalogue;
        CurvePage& curves;
        FrameDecoder& decoder;
        StatusLine& status;
        Prompter& prompter;
        PathChooser chooseSave;
        char sep;
        // The card's model: where its parameters' values came from.
        std::function<const CardModel*(int card)> model;
    };
    // Wires the buttons and what the ledger hears; `window` holds it all.
    ReportView(Parts parts, const Guard& guard, QWidget* window);
    ~ReportView();

  private:
    // Where the value of the card's parameter at grid `row` came from.
    std::optional<ParameterOrigin> OriginOf(int card, int row) const;

    Parts p_;
    ReportLedger ledger_;  // what a report needs beyond the values
    std::unique_ptr<ReportMaker> maker_;
};

}  // namespace qn
