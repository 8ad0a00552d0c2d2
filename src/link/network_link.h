#pragma once
// The network link: a TCP client of the card gateway. Receiving is driven
// by readyRead; bytes of a frame split across reads wait for the rest, and
// the buffer starts empty with each connection. A gateway that closes the
// connection (an orderly close or a reset) is an end, not a fault: the link
// turns Closed and reports nothing.

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

#include "link/link.h"
#include "link/rx_assembly.h"

namespace qn {

class NetworkLink final : public Link {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kConnectTimeout{120000};
    // The socket's own buffer, read from the system as data comes.
    static constexpr qint64 kSocketBufferBytes = 1024 * 1024;

    // How a connect ended.
    enum class ConnectResult {
        kConnected,
        kFailed,      // refused, unreachable, no such host, timed out, or closed meanwhile
        kSuperseded,  // another connect to another place, or a close, took over
    };
    using ConnectDone = std::function<void(ConnectResult)>;

    explicit NetworkLink(QObject* parent = nullptr);
    ~NetworkLink() override;

    // Keeps host and port for later connects and starts connecting; an open
    // connection is dropped first, and a connect to the same place already
    // under way is joined instead. Nothing waits: `done` runs once, from the
    // event loop, when the attempt ends (connected, failed, or after
    // `timeout`), unless `owner` is gone first.
    void connectTo(const QString& host, quint16 port, QObject* owner, ConnectDone done,
                   std::chrono::milliseconds timeout = kConnectTimeout);
    // Connects with the host and port last given (at first none, port 0,
    // which fails); when connected already, `done` gets kConnected.
    void reconnect(QObject* owner, ConnectDone done,
                   std::chrono::milliseconds timeout = kConnectTimeout);
    void Reopen(QObject* owner, Opened done) override;
    QString name() const override;
    bool connects() const override { return true; }

    bool send(const QByteArray& frames) override;
    // Also cancels a connect under way (its wait ends kSuperseded).
    void close() override;

    QString host() const { return host_; }
    quint16 port() const { return port_; }
    // Bytes of a frame not yet whole.
    std::size_t pendingBytes() const { return rx_.pending(); }

  private:
    struct Waiter {
        QPointer<QObject> owner;
        ConnectDone done;
    };
    // The attempt under way ends: every waiter hears `r`.
    void Settle(ConnectResult r);
    void onReadyRead();
    void ReadMore() override;
    void onSocketState(QAbstractSocket::SocketState s);
    void onError(QAbstractSocket::SocketError error);

    QTcpSocket socket_;
    NetworkRxAssembler rx_;
    QString host_;
    quint16 port_ = 0;
    // Those who wait for the attempt under way; empty when none is.
    std::vector<Waiter> waiters_;
    QTimer deadline_;  // the attempt's time-out
    // A new attempt replacing one under way: the link stays Connecting.
    bool restarting_ = false;
};

}  // namespace qn
