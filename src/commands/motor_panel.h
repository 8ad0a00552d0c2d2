#pragma once
// The motor control panel under the pages: one chosen card, a control mode
// with its set-point, the output state, start and stop. Each action queues
// one frame; its failure message comes with the transmitter's outcome. The window hands in its
// controls as small functions; no widget header here.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "link/transmitter.h"

namespace qn {

class Prompter;

class MotorPanel final : public QObject {
    Q_OBJECT
  public:
    struct Controls {
        std::function<int()> card;  // 1 to 4, from the radio buttons
        std::function<int()> mode;  // the index chosen in the mode list
        std::function<QString()> setpointText;
        std::function<void(const QString&)> setSetpointText;
        std::function<void(const QString&)> setUnit;
        std::function<int()> outputState;  // the index chosen in the output list
        // The control mode the card last reported since the link opened;
        // none when it has not. Unset: the panel's own mode.
        std::function<std::optional<int>(int card)> cardMode;
        // A line for the window's status line (no box): what went out, and
        // a start that a later stop overtook and dropped.
        std::function<void(const QString&)> status;
        // A command that did not go out, and why: red on the status line.
        std::function<void(const QString&)> notSent;
        // A stop went out to the card.
        std::function<void(int card)> stopped;
    };

    MotorPanel(Transmitter& transmitter, Prompter& prompter, Controls controls,
               char decimalSeparator, QObject* parent = nullptr);

    // A new mode: its unit label, and its starting text in the set-point box
    // in place of whatever was typed. Sends nothing.
    void ModeChanged();
    // Mode and set-point of the chosen card. A set-point that cannot be read,
    // or that the card would not show back as typed, is not sent: a message
    // says why, with the mode's range, and the box keeps the operator's text.
    // In a mode other than the one the card last reported (or when it has
    // reported none) the operator is asked first, with both modes and the
    // value as the card will show it; No sends nothing.
    void SendSetpoint();
    // Output state 1 (on) is sent only after the operator said Yes.
    void SendOutputState();
    void Start();
    void Stop();

    // The last value a set-point or output-state send computed.
    std::uint16_t setpointValue() const { return setpointValue_; }

  private:
    // `what` names the command in a message that it was not sent; `sent`,
    // when given, goes to the status line once it went out.
    void Send(int card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
              const QString& what, const QString& sent = {});

    QPointer<Transmitter> tx_;
    Prompter& prompter_;
    Controls controls_;
    char sep_;
    std::uint16_t setpointValue_ = 0;
};

}  // namespace qn
