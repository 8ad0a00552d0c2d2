#pragma once
// The only way frames leave the program: the link chosen by the operator is
// opened if needed, each frame is written in list order and followed by an
// 80 ms wait during which events run. Each transmission sends its own copy
// of its frames, so a command started during another's waits cannot change
// or cut what the first one sends.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "link/send_list.h"

namespace qn {

class SerialLink;
class NetworkLink;

class Transmitter final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kFrameGapMs = 80;

    struct Hooks {
        // Which links the operator selected; read afresh at every step.
        std::function<bool()> useSerial;
        std::function<bool()> useNetwork;
        // Runs after any failure, whichever link was selected: the serial
        // close action (closes the port, status "串口未打开").
        std::function<void()> closeAction;
    };

    // kAbandoned: the transmitter was destroyed or the program is ending
    // during a wait; the caller returns at once, touching nothing and
    // showing nothing.
    enum class Result { kSent, kFailed, kAbandoned };

    Transmitter(SerialLink& serial, NetworkLink& network, Hooks hooks, QObject* parent = nullptr);

    // False when `frames` is empty (nothing opened, no wait), when a selected
    // link cannot be opened, or when a write fails (the close action runs and
    // later frames are not sent). With no link selected nothing is written,
    // each frame still costs its wait, and the result is true. With both
    // selected frames go to the serial port only.
    Result Send(SendList frames);
    bool SendFrames(SendList frames) { return Send(std::move(frames)) == Result::kSent; }

    // The frame card, code, b2..b5, 0, 0 alone in the shared list under the
    // key "0", then sent.
    Result Command(std::uint8_t card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3,
                   std::uint8_t b4, std::uint8_t b5);
    bool SendCommand(std::uint8_t card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3,
                     std::uint8_t b4, std::uint8_t b5) {
        return Command(card, code, b2, b3, b4, b5) == Result::kSent;
    }

    // The program's one list: every user clears it before filling it.
    SendList& sendList() { return list_; }

  private:
    QPointer<SerialLink> serial_;
    QPointer<NetworkLink> network_;
    Hooks hooks_;
    SendList list_;
};

}  // namespace qn
