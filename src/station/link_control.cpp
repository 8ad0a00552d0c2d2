#include "station/link_control.h"

#include <utility>

namespace qn {

LinkControl::LinkControl(QObject* parent) : QObject(parent) {
    serial_.setObjectName(QStringLiteral("ComPort1"));
    network_.setObjectName(QStringLiteral("IdTCPClient1"));
    Watch(serial_);
    Watch(network_);
}

LinkControl::~LinkControl() {
    // The links close as they go; nobody hears of it through us.
    serial_.disconnect(this);
    network_.disconnect(this);
}

void LinkControl::Watch(Link& link) {
    connect(&link, &Link::stateChanged, this,
            [this, l = &link, was = Link::State::Closed](Link::State s) mutable {
                const Link::State before = std::exchange(was, s);
                emit linkStateChanged(l, s);
                // A connect that failed was never a connection: only the end
                // of an open one is a disconnection.
                if (l == &network_ && s == Link::State::Closed && before == Link::State::Open &&
                    !reconnecting_)
                    emit disconnected();
            });
}

void LinkControl::Select(bool serial, bool network) {
    if (serial == useSerial_ && network == useNetwork_) return;
    useSerial_ = serial;
    useNetwork_ = network;
    emit selectionChanged(serial, network);
}

bool LinkControl::LinksUp() const {
    const bool serial = serial_.isOpen();
    const bool network = network_.isOpen();
    return (serial || network) && (serial || !useSerial_) && (network || !useNetwork_);
}

Transmitter::Hooks LinkControl::TransmitterHooks() {
    Transmitter::Hooks hooks;
    hooks.useSerial = [this] { return useSerial_; };
    hooks.useNetwork = [this] { return useNetwork_; };
    hooks.closeAction = [this] { CloseAfterFailure(); };
    return hooks;
}

bool LinkControl::OpenSerial(const QString& port, qint32 baud) {
    if (!serial_.open(port, baud)) {
        emit openFailed(&serial_);
        return false;
    }
    Select(true, false);
    emit serialOpened();
    return true;
}

void LinkControl::CloseSerial() {
    serial_.close();
    emit serialClosed();
}

bool LinkControl::Connect(const QString& host, std::optional<quint16> port,
                          std::chrono::milliseconds timeout) {
    if (network_.isOpen()) {
        reconnecting_ = true;
        Disconnect();
    }
    reconnecting_ = false;
    if (!port) return false;
    // Nothing waits here: the outcome comes from the event loop (up to the
    // time-out later).
    const int attempt = ++connects_;
    using R = NetworkLink::ConnectResult;
    network_.connectTo(
        host, *port, this,
        [this, attempt](R r) {
            // Another connect or the disconnect took over; a later connect
            // reports for both.
            if (r == R::kSuperseded || attempt != connects_) return;
            if (r != R::kConnected) {
                emit openFailed(&network_);
                return;
            }
            Select(false, true);
            emit connected();
        },
        timeout);
    return true;
}

void LinkControl::Disconnect() {
    network_.close();
    emit networkClosed();
}

void LinkControl::CloseAfterFailure() {
    // The network failed when it is down and was in use: selected, or the
    // only other way a frame could have gone. Then the port, which did not
    // fail, stays open.
    const bool networkFailed = !network_.isOpen() && (useNetwork_ || !useSerial_);
    if (networkFailed && serial_.isOpen()) return;
    CloseSerial();
}

}  // namespace qn
