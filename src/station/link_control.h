#pragma once
// Which link to the cards the operator chose, and the operator's open,
// connect, close and disconnect, as state and signals. The window's radio
// buttons and buttons only tell it what was chosen and show what it says;
// the command line opens its link the same way. No widget here: whoever
// shows a failure words it (link_error.h) from the link it names.

#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <optional>

#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"

namespace qn {

class LinkControl : public QObject {
    Q_OBJECT
  public:
    explicit LinkControl(QObject* parent = nullptr);
    ~LinkControl() override;

    SerialLink& serial() { return serial_; }
    NetworkLink& network() { return network_; }
    const SerialLink& serial() const { return serial_; }
    const NetworkLink& network() const { return network_; }
    std::array<Link*, 2> links() { return {&serial_, &network_}; }

    // The selection: either, both (the serial port then carries the
    // frames) or neither (nothing is sent).
    bool useSerial() const { return useSerial_; }
    bool useNetwork() const { return useNetwork_; }
    void Select(bool serial, bool network);
    // A link is up, and so is every link selected.
    bool LinksUp() const;

    // What the transmitter asks: the selection, read afresh at every step,
    // and the close policy after a failure (CloseAfterFailure).
    Transmitter::Hooks TransmitterHooks();

    // The operator's open: the serial port, selected alone once it is open.
    // False, with openFailed, when it does not open; nothing else changes.
    bool OpenSerial(const QString& port, qint32 baud);
    // The operator's close; serialClosed also when it was closed already.
    void CloseSerial();
    // The operator's connect. An open connection is dropped first, quietly
    // (networkClosed, no disconnected), also when `port` is no port; then
    // false for that, else the connect runs on and ends in connected or
    // openFailed. A later connect or a disconnect takes over: only the last
    // one reports.
    bool Connect(const QString& host, std::optional<quint16> port,
                 std::chrono::milliseconds timeout = NetworkLink::kConnectTimeout);
    // The operator's disconnect (also of a connect under way).
    void Disconnect();
    // After a failed transmission: the serial port closes, unless it was the
    // network that failed; a network failure never takes the port with it.
    void CloseAfterFailure();

  signals:
    void selectionChanged(bool serial, bool network);
    // Every state change of either link, before this class's own signals
    // about it, so that a view can show the state and then the outcome.
    void linkStateChanged(qn::Link* link, qn::Link::State state);
    // An open or connect the operator asked for failed; link->cause() says why.
    void openFailed(qn::Link* link);
    void serialOpened();
    void connected();
    void serialClosed();
    void networkClosed();
    // The gateway's connection ended: it dropped, or the operator
    // disconnected. Not when a connect drops the old connection itself.
    void disconnected();

  private:
    void Watch(Link& link);

    SerialLink serial_;
    NetworkLink network_;
    bool useSerial_ = false;
    bool useNetwork_ = false;
    int connects_ = 0;           // only the last connect reports its outcome
    bool reconnecting_ = false;  // a connect drops the old connection itself
};

}  // namespace qn
