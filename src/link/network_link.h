#pragma once
// The network link: a TCP client of the card gateway. Receiving is driven
// by readyRead; bytes of a frame split across reads wait for the rest, and
// the buffer starts empty with each connection.

#include <QTcpSocket>
#include <chrono>
#include <vector>

#include "link/link.h"

namespace qn {

class NetworkLink final : public Link {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kConnectTimeout{120000};

    explicit NetworkLink(QObject* parent = nullptr);
    ~NetworkLink() override;

    // Keeps host and port for later connects, then connects and waits,
    // handling events, until the socket is connected (true), the attempt
    // fails, `timeout` passes, or the link is destroyed (false). Drops an
    // open connection first.
    bool connectTo(const QString& host, quint16 port,
                   std::chrono::milliseconds timeout = kConnectTimeout);
    // Connects with the host and port last given (at first none, port 0,
    // which fails); does nothing when connected already.
    bool reconnect(std::chrono::milliseconds timeout = kConnectTimeout);

    bool isOpen() const override;
    State state() const override;
    bool send(const QByteArray& frames) override;
    void close() override;

    QString host() const { return host_; }
    quint16 port() const { return port_; }
    QString errorString() const;

  private:
    void onReadyRead();
    void onSocketState(QAbstractSocket::SocketState s);
    void onError(QAbstractSocket::SocketError error);

    QTcpSocket socket_;
    QByteArray pending_;  // the start of a frame not yet whole
    State state_ = State::Closed;
    QString host_;
    quint16 port_ = 0;
};

}  // namespace qn
