#pragma once
// The card buttons, the motor panel, 全部停止 (and F12) and the automatic
// refresh as the window shows them: their subsystems (commands/), the
// controls they read, and what they say on the status line. The window
// hands in what only it knows (whether a link is up, which cards are
// ticked, the parameter grids, the answer indicators, the parameter sets).

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/handler_guard.h"
#include "catalogue/parameter_texts.h"

namespace Ui {
struct Tmainfrm;
}
class QObject;
class QWidget;

namespace qn {

class AllStop;
class CardCommands;
class Catalogue;
class LinkHealthView;
class LiveRefresh;
class MotorPanel;
class ParameterSets;
class Prompter;
class StatusLine;
class StopKey;
class Transmitter;
class WheelGuard;
enum class CardAction;

class CommandViews {
    // Its words are the window's.
    Q_DECLARE_TR_FUNCTIONS(Tmainfrm)

  public:
    struct Hooks {
        std::function<bool()> linksUp;  // a link is up, and every link selected
        std::function<bool(int card)> ticked;
        // The texts of the card's parameter grid, the title row first.
        std::function<ParameterTexts(int card)> parameterTexts;
        // Made after these views; nullptr until then.
        std::function<LinkHealthView*()> health;
        std::function<ParameterSets*()> paramSets;
        Guard guard;
    };

    CommandViews(Ui::Tmainfrm& ui, Transmitter& tx, Catalogue& catalogue, Prompter& prompter,
                 StatusLine& status, char sep, Hooks hooks);
    ~CommandViews();

    // Wires the card buttons (card_buttons.h), the panel, 全部停止, F12,
    // 刷新方式 and the refresh's timer; `window` holds the connections.
    void Wire(QWidget* window);

    LiveRefresh& refresh() { return *refresh_; }
    void Run(int card, CardAction action);  // a card button
    void StopAll();                         // 全部停止, F12

  private:
    void StopReached(int card);  // a stop went out to the card
    int PanelCard() const;       // 1, or the last of RadioButton2..4 that is checked

    Ui::Tmainfrm& ui_;
    StatusLine& status_;
    Hooks hooks_;
    std::vector<int> stopsMissed_;  // cards the last 全部停止 did not reach
    std::unique_ptr<LiveRefresh> refresh_;
    std::unique_ptr<CardCommands> commands_;
    std::unique_ptr<MotorPanel> panel_;
    std::unique_ptr<AllStop> allStop_;
    std::unique_ptr<WheelGuard> wheelGuard_;
    std::unique_ptr<StopKey> stopKey_;  // last: it goes first
};

}  // namespace qn
