/*
 * Turns the panel's controls into single command frames for the chosen card and tells the operator
 * what became of them. SendSetpoint and SendOutputState check their input and may ask a question
 * first, while Start and Stop go straight on. All four end in Send, which queues the frame and,
 * once the transmitter has its outcome, chooses between the status line, the not-sent line and a
 * message box.
 */
#include "commands/motor_panel.h"

#include <QCoreApplication>

#include "catalogue/catalogue.h"
#include "commands/not_sent.h"
#include "commands/setpoint.h"
#include "link/frames.h"
#include "operator/prompter.h"

namespace qn {

namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(MotorPanel)
};

}  // namespace

MotorPanel::MotorPanel(Transmitter& transmitter, Prompter& prompter, Controls controls,
                       char decimalSeparator, QObject* parent)
    : QObject(parent),
      tx_(&transmitter),
      prompter_(prompter),
      controls_(std::move(controls)),
      sep_(decimalSeparator) {}

void MotorPanel::ModeChanged() {
    // An index without a table entry leaves the unit and the typed text as they are.
    const PanelMode* m = FindPanelMode(controls_.mode());
    if (!m) return;
    controls_.setUnit(QString::fromUtf8(m->unit));
    controls_.setSetpointText(QString::fromUtf8(m->resetText));
}

void MotorPanel::SendSetpoint() {
    const int mode = controls_.mode();
    if (!FindPanelMode(mode)) return;  // the list always has a mode chosen
    const Setpoint sp = ReadSetpoint(mode, controls_.setpointText().toStdString(), sep_);
    if (sp.error != SetpointError::kNone) {
        prompter_.Tell(QString::fromStdString(SetpointMessage(mode, sp.error, sep_)));
        return;
    }
    // The card is the one chosen at the click, whatever is chosen by the answer.
    const int card = controls_.card();
    if (!Catalogue::ValidCard(card)) return;
    // Stored before any question, so setpointValue() gives the new value even when the operator
    // answers No.
    setpointValue_ = sp.value;
    const QString modeName = QString::fromStdString(PanelModeName(mode));
    // What the card will show, not what was typed ("1e3", "+0100").
    const QString shown = QString::fromStdString(ShownSetpoint(mode, sp.value, sep_)) +
                          QLatin1Char(' ') + QString::fromUtf8(FindPanelMode(mode)->unit);
    // The first arg fills %1; the two-text call then fills %2 and %3 in one pass, so a percent
    // sign inside either text is not taken for a placeholder.
    const QString sent = Text::tr("卡%1 已发送：%2 %3").arg(card).arg(modeName, shown);
    // Everything is captured by value: the answer may come after this method has returned and the
    // controls have changed.
    auto send = [this, card, mode, value = sp.value, sent] {
        // The mode goes first, then the value with its low byte first: 1000 (0x03E8) goes as 0xE8,
        // 0x03.
        Send(card, fc::kSetpoint, static_cast<std::uint8_t>(mode),
             static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8),
             Text::tr("设定值"), sent);
    };
    // Without the hook the panel's own mode stands in, so no question follows. A hook that returns
    // none means the mode is unread, which does lead to a question.
    const std::optional<int> cardMode = controls_.cardMode ? controls_.cardMode(card) : mode;
    if (cardMode && *cardMode == mode) {
        send();
        return;
    }
    const QString question =
        cardMode ? Text::tr("卡%1 上次报告的控制模式是 %2。\n要切换到 %3 并发送控制参数 %4 吗？")
                       .arg(card)
                       .arg(QString::fromStdString(PanelModeName(*cardMode)), modeName, shown)
                 : Text::tr("卡%1 的控制模式尚未读出。\n要以 %2 发送控制参数 %3 吗？")
                       .arg(card)
                       .arg(modeName, shown);
    prompter_.AskThen(question, this, [send](bool yes) {
        if (yes) send();
    });
}

void MotorPanel::SendOutputState() {
    const int state = controls_.outputState();
    if (state < 0) return;  // the list always has a state chosen
    const int card = controls_.card();
    if (!Catalogue::ValidCard(card)) return;
    // Shares the field with the set-point, so the later of the two sends decides what
    // setpointValue() returns.
    setpointValue_ = static_cast<std::uint16_t>(state);
    auto send = [this, card, state] {
        // The state takes the two bytes after the code, low byte first: state 1 goes as 1, 0. A
        // set-point's value sits one byte later, behind its mode.
        Send(card, fc::kOutput, static_cast<std::uint8_t>(state & 0xFF),
             static_cast<std::uint8_t>((state >> 8) & 0xFF), 0, Text::tr("输出状态命令"),
             Text::tr("卡%1 已发送：输出状态 %2").arg(card).arg(state));
    };
    // Switching off needs no consent; any other state is asked about first.
    if (state == 0) {
        send();
        return;
    }
    prompter_.AskThen(Text::tr("卡%1：输出状态 %2 将打开输出。确定发送吗？").arg(card).arg(state),
                      this, [send](bool yes) {
                          if (yes) send();
                      });
}

// Passes no sent text, so a start that went out writes nothing to the status line. Send checks the
// card number.
void MotorPanel::Start() {
    Send(controls_.card(), fc::kRunStop, fc::kStart, 0, 0, Text::tr("启动命令"));
}

void MotorPanel::Stop() {
    // Read once, so the frame and the status text name the same card.
    const int card = controls_.card();
    Send(card, fc::kRunStop, fc::kStop, 0, 0, Text::tr("停止命令"),
         Text::tr("卡%1 停止命令已发送").arg(card));
}

void MotorPanel::Send(int card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3,
                      std::uint8_t b4, const QString& what, const QString& sent) {
    // The card is read at each click: choosing a card alone sends nothing.
    if (!tx_ || !Catalogue::ValidCard(card)) return;
    // The code and b2 are captured along with the texts so that the callback can tell a stop from
    // the other commands.
    tx_->Command(static_cast<std::uint8_t>(card), code, b2, b3, b4, 0, this,
                 [this, card, code, b2, what, sent](Transmitter::Result r) {
                     if (r == Transmitter::Result::kSent) {
                         if (!sent.isEmpty() && controls_.status) controls_.status(sent);
                         // A start has the same code, so b2 must match too before the stopped hook
                         // is called.
                         if (code == fc::kRunStop && b2 == fc::kStop && controls_.stopped)
                             controls_.stopped(card);
                         return;
                     }
                     if (r == Transmitter::Result::kFailed) {
                         prompter_.Tell(Text::tr("命令发送失败！"));
                         return;
                     }
                     // The transmitter is checked again because it may be gone by the time the
                     // outcome arrives; the route then counts as down.
                     const QString text = NotSentText(
                         card, what, r, tx_ && tx_->RouteUp(Transmitter::Route::kSelected));
                     // Only a start is ever dropped by a stop: the card was stopped
                     // after it, as the operator meant.
                     auto& line = r == Transmitter::Result::kAbandoned ? controls_.status
                                                                       : controls_.notSent;
                     if (line) line(text);
                 });
}

}  // namespace qn
