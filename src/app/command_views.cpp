#include "app/command_views.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <utility>

#include "app/card_buttons.h"
#include "app/link_health_view.h"
#include "app/mainu_design.h"
#include "app/status_line.h"
#include "app/stop_key.h"
#include "app/wheel_guard.h"
#include "catalogue/catalogue.h"
#include "catalogue/numbers.h"
#include "commands/all_stop.h"
#include "commands/card_commands.h"
#include "commands/live_refresh.h"
#include "commands/motor_panel.h"
#include "paramset/parameter_sets.h"

namespace qn {

CommandViews::CommandViews(Ui::Tmainfrm& ui, Transmitter& tx, Catalogue& catalogue,
                           Prompter& prompter, StatusLine& status, char sep, Hooks hooks)
    : ui_(ui), status_(status), hooks_(std::move(hooks)) {
    auto say = [this](const QString& text) {
        status_.Show(StatusLine::Topic::kCommand, text, false);
    };

    LiveRefresh::Hooks refresh;
    // A link is up, and so is every link the operator selected: the refresh
    // never opens or connects one by itself. Otherwise a tick during a
    // connect, or after the gateway dropped while the serial port stayed
    // open, would try the selected link and fail each time.
    refresh.linksUp = hooks_.linksUp;
    refresh.ticked = hooks_.ticked;
    // The answer indicators wait for a reply only to what was asked.
    refresh.asking = [this](int card) {
        if (LinkHealthView* health = hooks_.health()) health->Asked(card);
    };
    // No box from the refresh: the line under the pages says it, and the
    // card's answer indicator shows the silence.
    refresh.failed = [this](int card) {
        status_.Show(StatusLine::Topic::kRefresh,
                     tr("自动刷新：卡%1 的请求未能发出（链路不可用）").arg(card), true);
    };
    refresh.sent = [this](int) { status_.Clear(StatusLine::Topic::kRefresh); };
    refresh.stalled = [this] {
        status_.Show(StatusLine::Topic::kRefresh, tr("自动刷新已停止：链路断开"), true);
    };
    refresh_ = std::make_unique<LiveRefresh>(*ui_.Timer1, tx, std::move(refresh));

    CardCommands::Hooks cards;
    cards.parameterTexts = hooks_.parameterTexts;
    cards.status = say;
    // What did not go out stays in red until something newer is said.
    auto notSent = [this](const QString& text) {
        status_.Show(StatusLine::Topic::kCommand, text, true);
    };
    cards.notSent = notSent;
    cards.written = [this](int card, const SendList& frames) {
        if (ParameterSets* sets = hooks_.paramSets()) sets->Written(card, frames);
    };
    cards.groupKnown = [this](int card, int group) {
        ParameterSets* sets = hooks_.paramSets();
        return sets && sets->GroupKnown(card, group);
    };
    cards.readFirst = [](int card) { return ParameterSets::ReadFirstText(card); };
    cards.sent = [this](int card, CardAction action) {
        if (action == CardAction::kStop) StopReached(card);
    };
    commands_ =
        std::make_unique<CardCommands>(tx, catalogue, prompter, *refresh_, std::move(cards), sep);

    MotorPanel::Controls panel;
    panel.card = [this] { return PanelCard(); };
    panel.mode = [this] { return ui_.kzmscmb->currentIndex(); };
    panel.setpointText = [this] { return ui_.kzcsed->text(); };
    panel.setSetpointText = [this](const QString& t) { ui_.kzcsed->setText(t); };
    panel.setUnit = [this](const QString& t) { ui_.csdwtxt->setText(t); };
    panel.outputState = [this] { return ui_.sucued->currentIndex(); };
    // What the card runs in: its live report, else its parameters as read.
    panel.cardMode = [this, &catalogue](int card) -> std::optional<int> {
        LinkHealthView* health = hooks_.health();
        if (health && health->LiveHeard(card)) {
            if (const TQNvarobj* rec = catalogue.ByAddress(card, 10, 0)) {
                if (const auto mode = ParseInt32(rec->value)) return *mode;
            }
        }
        ParameterSets* sets = hooks_.paramSets();
        return sets ? sets->ReportedMode(card) : std::nullopt;
    };
    panel.status = say;
    panel.notSent = notSent;
    panel.stopped = [this](int card) { StopReached(card); };
    panel_ = std::make_unique<MotorPanel>(tx, prompter, std::move(panel), sep);

    allStop_ = std::make_unique<AllStop>(
        tx, [this](const std::vector<int>& sent, const std::vector<int>& missed) {
            stopsMissed_ = missed;
            status_.Show(StatusLine::Topic::kStop, AllStopText(sent, missed), !missed.empty());
        });
    wheelGuard_ = std::make_unique<WheelGuard>();
}

CommandViews::~CommandViews() = default;

void CommandViews::Wire(QWidget* window) {
    const Guard guard = hooks_.guard;
    auto wire = [window, guard](auto* sender, auto signal, std::function<void()> f) {
        QObject::connect(sender, signal, window, [sender, guard, f] { guard(sender, f); });
    };
    for (const CardButton& b : kCardButtons) {
        wire(ui_.Button[static_cast<std::size_t>(b.number)], &QAbstractButton::clicked,
             [this, b] { Run(b.card, b.action); });
    }
    // The motor panel; a mode picked by the operator (the same one again
    // too), not the window's own writes.
    wire(ui_.Button[23], &QAbstractButton::clicked, [this] { panel_->SendSetpoint(); });
    wire(ui_.Button[30], &QAbstractButton::clicked, [this] { panel_->SendOutputState(); });
    wire(ui_.Button[34], &QAbstractButton::clicked, [this] { panel_->Start(); });
    wire(ui_.Button[35], &QAbstractButton::clicked, [this] { panel_->Stop(); });
    wire(ui_.kzmscmb, &QComboBox::activated, [this] { panel_->ModeChanged(); });
    // The automatic refresh: nothing is sent while no link is up.
    wire(ui_.Timer1, &QTimer::timeout, [this] { refresh_->Tick(); });
    wire(ui_.sxfscmb, &QComboBox::activated, [this] {
        refresh_->SetMode(ui_.sxfscmb->currentIndex() == 1 ? LiveRefresh::Mode::kFast
                                                           : LiveRefresh::Mode::kStandard);
    });
    wire(ui_.qbtzbtn, &QAbstractButton::clicked, [this] { StopAll(); });
    stopKey_ =
        std::make_unique<StopKey>([this, guard, window] { guard(window, [this] { StopAll(); }); });
}

void CommandViews::Run(int card, CardAction action) {
    commands_->Run(card, action);
}

void CommandViews::StopAll() {
    allStop_->Run();
}

void CommandViews::StopReached(int card) {
    // "未能送达" stands only while some card named in it has had no stop since.
    if (stopsMissed_.empty()) return;
    std::erase(stopsMissed_, card);
    if (stopsMissed_.empty()) status_.Clear(StatusLine::Topic::kStop);
}

int CommandViews::PanelCard() const {
    int card = 1;
    for (int n = 2; n <= 4; ++n) {
        if (ui_.RadioButton[static_cast<std::size_t>(n)]->isChecked()) card = n;
    }
    return card;
}

}  // namespace qn
