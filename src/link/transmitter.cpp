#include "link/transmitter.h"

#include <QByteArray>

#include "link/network_link.h"
#include "link/pause.h"
#include "link/serial_link.h"

namespace qn {

Transmitter::Transmitter(SerialLink& serial, NetworkLink& network, Hooks hooks, QObject* parent)
    : QObject(parent), serial_(&serial), network_(&network), hooks_(std::move(hooks)) {}

Transmitter::Result Transmitter::Send(SendList frames) {
    if (frames.empty()) return Result::kFailed;
    const QPointer<Transmitter> self(this);
    auto fail = [&] {
        if (self && hooks_.closeAction) hooks_.closeAction();
        return self ? Result::kFailed : Result::kAbandoned;
    };
    auto useSerial = [&] { return hooks_.useSerial && hooks_.useSerial(); };
    auto useNetwork = [&] { return hooks_.useNetwork && hooks_.useNetwork(); };

    if (useSerial()) {
        if (!serial_) return Result::kAbandoned;
        if (!serial_->isOpen() && !serial_->reopen()) return fail();
    }
    if (useNetwork()) {
        if (!network_) return Result::kAbandoned;
        // The connect waits with events running: anything may happen meanwhile.
        const NetworkLink::ConnectResult r = network_->reconnectAndWait();
        if (!self || !network_ || r == NetworkLink::ConnectResult::kAbandoned) {
            return Result::kAbandoned;
        }
        // Taken over by a connect of the operator's: its outcome counts.
        if (!network_->isOpen()) return fail();
    }
    // `frames` is this transmission's own copy: a command sent during one of
    // the waits below fills the shared list, not this one.
    for (const SendList::Entry& e : frames.entries()) {
        Link* link = useSerial()    ? static_cast<Link*>(serial_.data())
                     : useNetwork() ? static_cast<Link*>(network_.data())
                                    : nullptr;
        if ((useSerial() || useNetwork()) && !link) return Result::kAbandoned;
        if (link && !link->send(QByteArray(reinterpret_cast<const char*>(e.frame.data()),
                                           static_cast<qsizetype>(e.frame.size())))) {
            return fail();
        }
        if (!PumpedDelay(this, kFrameGapMs)) return Result::kAbandoned;
    }
    return Result::kSent;
}

Transmitter::Result Transmitter::Command(std::uint8_t card, std::uint8_t code, std::uint8_t b2,
                                         std::uint8_t b3, std::uint8_t b4, std::uint8_t b5) {
    list_.Clear();
    list_.Set("0", CommandFrame(card, code, b2, b3, b4, b5));
    return Send(list_);
}

}  // namespace qn
