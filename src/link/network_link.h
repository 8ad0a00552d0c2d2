#pragma once
// The network link: a TCP client of the card gateway. Receiving is driven
// by readyRead; bytes of a frame split across reads wait for the rest, and
// the buffer starts empty with each connection. A gateway that closes the
// connection (an orderly close or a reset) is an end, not a fault: the link
// turns Closed and reports nothing.

#include <QTcpSocket>
#include <chrono>
#include <vector>

#include "link/link.h"
#include "link/rx_assembly.h"

namespace qn {

class NetworkLink final : public Link {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kConnectTimeout{120000};

    // How a wait for a connection ended.
    enum class ConnectResult {
        kConnected,
        kFailed,      // refused, unreachable, no such host, timed out, or closed meanwhile
        kSuperseded,  // another connect or a close took over during the wait, or a
                      // wait that joined this attempt has already reported it
        kAbandoned,   // the link was destroyed or the program is ending: touch nothing
    };

    explicit NetworkLink(QObject* parent = nullptr);
    ~NetworkLink() override;

    // Keeps host and port for later connects, then connects and waits,
    // handling events, until the socket is connected (true), the attempt
    // fails, `timeout` passes, or the link is destroyed (false). Drops an
    // open connection first.
    bool connectTo(const QString& host, quint16 port,
                   std::chrono::milliseconds timeout = kConnectTimeout) {
        return connectAndWait(host, port, timeout) == ConnectResult::kConnected;
    }
    ConnectResult connectAndWait(const QString& host, quint16 port,
                                 std::chrono::milliseconds timeout = kConnectTimeout);

    // Connects with the host and port last given (at first none, port 0,
    // which fails); does nothing when connected already. A connect to the
    // same place already under way is joined, not started again.
    bool reconnect(std::chrono::milliseconds timeout = kConnectTimeout) {
        return reconnectAndWait(timeout) == ConnectResult::kConnected;
    }
    ConnectResult reconnectAndWait(std::chrono::milliseconds timeout = kConnectTimeout);

    bool send(const QByteArray& frames) override;
    // Also cancels a connect under way (its wait ends kSuperseded).
    void close() override;

    QString host() const { return host_; }
    quint16 port() const { return port_; }
    // Bytes of a frame not yet whole.
    std::size_t pendingBytes() const { return rx_.pending(); }

  private:
    ConnectResult Wait(std::chrono::milliseconds timeout);
    void onReadyRead();
    void onSocketState(QAbstractSocket::SocketState s);
    void onError(QAbstractSocket::SocketError error);

    QTcpSocket socket_;
    NetworkRxAssembler rx_;
    QString host_;
    quint16 port_ = 0;
    // Bumped by every new connect and by close(): a wait that sees it
    // change has been taken over.
    quint64 attempt_ = 0;
    quint64 reported_ = 0;  // the attempt whose outcome a wait has returned
    bool reading_ = false;
};

}  // namespace qn
