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
    setpointValue_ = sp.value;
    Send(fc::kSetpoint, static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(sp.value & 0xFF),
         static_cast<std::uint8_t>(sp.value >> 8), Text::tr("设定值"));
}

void MotorPanel::SendOutputState() {
    const int state = controls_.outputState();
    if (state < 0) return;  // the list always has a state chosen
    setpointValue_ = static_cast<std::uint16_t>(state);
    Send(fc::kOutput, static_cast<std::uint8_t>(state & 0xFF),
         static_cast<std::uint8_t>((state >> 8) & 0xFF), 0, Text::tr("输出状态命令"));
}

void MotorPanel::Start() {
    Send(fc::kRunStop, fc::kStart, 0, 0, Text::tr("启动命令"));
}

void MotorPanel::Stop() {
    Send(fc::kRunStop, fc::kStop, 0, 0, Text::tr("停止命令"));
}

void MotorPanel::Send(std::uint8_t code, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                      const QString& what) {
    // The card is read at each click: choosing a card alone sends nothing.
    const int card = controls_.card();
    if (!tx_ || !Catalogue::ValidCard(card)) return;
    tx_->Command(static_cast<std::uint8_t>(card), code, b2, b3, b4, 0, this,
                 [this, card, what](Transmitter::Result r) {
                     if (r == Transmitter::Result::kSent) return;
                     if (r == Transmitter::Result::kFailed) {
                         prompter_.Tell(Text::tr("命令发送失败！"));
                         return;
                     }
                     const QString text = NotSentText(
                         card, what, r, tx_ && tx_->RouteUp(Transmitter::Route::kSelected));
                     // Only a start is ever dropped by a stop: the card was
                     // stopped after it, as the operator meant.
                     auto& line = r == Transmitter::Result::kAbandoned ? controls_.status
                                                                       : controls_.notSent;
                     if (line) line(text);
                 });
}

}  // namespace qn
