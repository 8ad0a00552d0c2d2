#include "link/network_link.h"

#include <QCoreApplication>
#include <QPointer>

#include "link/later.h"
#include "link/rx_assembly.h"

namespace qn {

NetworkLink::NetworkLink(QObject* parent) : Link(parent), socket_(this) {
    // What the backlog cannot take waits here, then in the system's buffer.
    socket_.setReadBufferSize(kSocketBufferBytes);
    connect(&socket_, &QTcpSocket::readyRead, this, &NetworkLink::onReadyRead);
    connect(&socket_, &QAbstractSocket::stateChanged, this, &NetworkLink::onSocketState);
    connect(&socket_, &QAbstractSocket::errorOccurred, this, &NetworkLink::onError);
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);  // a bound is never cut short
    connect(&deadline_, &QTimer::timeout, this, [this] {
        Fail(LinkCause::kTimeout,
             QStringLiteral("no connection within %1 s").arg(deadline_.interval() / 1000.0));
        // Unconnected settles the attempt as failed, for every waiter.
        socket_.abort();
    });
}

NetworkLink::~NetworkLink() {
    // Going away says nothing: whoever listens may be half destroyed too.
    waiters_.clear();
    socket_.disconnect(this);
    socket_.abort();
}

void NetworkLink::connectTo(const QString& host, quint16 port, QObject* owner, ConnectDone done,
                            std::chrono::milliseconds timeout) {
    const bool joining = state() == State::Connecting && host == host_ && port == port_;
    if (!joining) {
        // Whoever waited for an attempt elsewhere has been overtaken.
        Settle(ConnectResult::kSuperseded);
        host_ = host;
        port_ = port;
        rx_.Clear();
        ClearError();
        // An open connection ends here (Closed is reported); one under way
        // elsewhere is replaced, and the link stays Connecting.
        restarting_ = state() == State::Connecting;
        socket_.abort();
        restarting_ = false;
    }
    waiters_.push_back({owner, std::move(done)});
    if (joining) return;
    if (host.isEmpty() || port == 0) {
        Fail(LinkCause::kNoAddress, QString());
        onSocketState(QAbstractSocket::UnconnectedState);
        Settle(ConnectResult::kFailed);
        return;
    }
    deadline_.start(timeout);
    socket_.connectToHost(host, port);
}

void NetworkLink::reconnect(QObject* owner, ConnectDone done, std::chrono::milliseconds timeout) {
    if (isOpen()) {
        Later(owner, [done = std::move(done)] { done(ConnectResult::kConnected); });
        return;
    }
    connectTo(host_, port_, owner, std::move(done), timeout);
}

void NetworkLink::Reopen(QObject* owner, Opened done) {
    reconnect(owner,
              [done = std::move(done)](ConnectResult r) { done(r == ConnectResult::kConnected); });
}

QString NetworkLink::name() const {
    return QCoreApplication::translate("qn::LinkError", "网关 %1:%2").arg(host_).arg(port_);
}

void NetworkLink::Settle(ConnectResult r) {
    deadline_.stop();
    std::vector<Waiter> waiters;
    waiters.swap(waiters_);
    for (Waiter& w : waiters) {
        Later(w.owner, [done = std::move(w.done), r] { done(r); });
    }
}

bool NetworkLink::send(const QByteArray& frames) {
    if (!isOpen()) return false;
    if (socket_.write(frames) != frames.size()) return false;
    socket_.flush();  // out now, not on the next turn of the loop
    return isOpen();
}

void NetworkLink::close() {
    Settle(ConnectResult::kSuperseded);
    if (socket_.state() != QAbstractSocket::UnconnectedState) {
        socket_.flush();
        socket_.abort();
    }
    // abort() reported the end through onSocketState; this covers a socket
    // that was already down when the state said otherwise.
    onSocketState(QAbstractSocket::UnconnectedState);
}

void NetworkLink::onReadyRead() {
    // Everything the socket holds is taken now, so that its arrival time is
    // now; it is handed on in slices from the event loop. With the backlog
    // full the socket keeps the rest (its buffer is bounded, then the
    // gateway is held back) until ReadMore.
    while (!BacklogFull() && socket_.bytesAvailable() > 0) {
        const QByteArray chunk = socket_.read(kMaxBacklogBytes - backlogBytes());
        EmitFrames(rx_.Feed({reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                             static_cast<std::size_t>(chunk.size())},
                            NowMs()));
    }
}

void NetworkLink::ReadMore() {
    if (socket_.bytesAvailable() > 0) onReadyRead();
}

void NetworkLink::onSocketState(QAbstractSocket::SocketState s) {
    if (s == QAbstractSocket::ClosingState) return;  // still open until unconnected
    const State now = s == QAbstractSocket::ConnectedState     ? State::Open
                      : s == QAbstractSocket::UnconnectedState ? State::Closed
                                                               : State::Connecting;
    if (now != State::Connecting) rx_.Clear();        // each connection starts afresh
    if (restarting_ && now == State::Closed) return;  // a new attempt follows at once
    if (now == state()) return;  // host lookup and connecting are one state to us
    if (now == State::Open) socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The attempt under way, if any, has its outcome; its waiters hear it
    // later, so whatever the state change sets off starts a fresh one.
    if (now == State::Open) Settle(ConnectResult::kConnected);
    if (now == State::Closed) Settle(ConnectResult::kFailed);
    SetState(now);
}

void NetworkLink::onError(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // An end, not a fault: the socket closes by itself. Its cause is
        // kept for whoever tells the operator the link went.
        Note(LinkCause::kClosedByPeer, socket_.errorString());
        return;
    }
    const LinkCause cause = error == QAbstractSocket::ConnectionRefusedError ? LinkCause::kRefused
                            : error == QAbstractSocket::HostNotFoundError ? LinkCause::kHostNotFound
                            : error == QAbstractSocket::SocketTimeoutError ? LinkCause::kTimeout
                            : error == QAbstractSocket::NetworkError       ? LinkCause::kUnreachable
                                                                           : LinkCause::kOther;
    Fail(cause, socket_.errorString());  // a refused connect: Closed was already reported
    if (socket_.state() != QAbstractSocket::UnconnectedState) socket_.abort();
}

}  // namespace qn
