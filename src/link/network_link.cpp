#include "link/network_link.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "link/rx_assembly.h"

namespace qn {

NetworkLink::NetworkLink(QObject* parent) : Link(parent), socket_(this) {
    connect(&socket_, &QTcpSocket::readyRead, this, &NetworkLink::onReadyRead);
    connect(&socket_, &QAbstractSocket::stateChanged, this, &NetworkLink::onSocketState);
    connect(&socket_, &QAbstractSocket::errorOccurred, this, &NetworkLink::onError);
}

NetworkLink::~NetworkLink() {
    // Going away says nothing: whoever listens may be half destroyed too.
    socket_.disconnect(this);
    socket_.abort();
}

NetworkLink::ConnectResult NetworkLink::connectAndWait(const QString& host, quint16 port,
                                                       std::chrono::milliseconds timeout) {
    const bool joining = state() == State::Connecting && host == host_ && port == port_;
    host_ = host;
    port_ = port;
    if (!joining) {
        ++attempt_;
        socket_.abort();  // an open connection, or one under way elsewhere, ends here
        rx_.Clear();
        ClearError();
        if (host.isEmpty() || port == 0) {
            Fail(QStringLiteral("no gateway address or port"));
            return ConnectResult::kFailed;
        }
        socket_.connectToHost(host, port);
    }
    return Wait(timeout);
}

NetworkLink::ConnectResult NetworkLink::reconnectAndWait(std::chrono::milliseconds timeout) {
    if (isOpen()) return ConnectResult::kConnected;
    return connectAndWait(host_, port_, timeout);
}

NetworkLink::ConnectResult NetworkLink::Wait(std::chrono::milliseconds timeout) {
    const quint64 attempt = attempt_;
    const QPointer<NetworkLink> self(this);
    const QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &Link::stateChanged, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Waits nest: one that joined this attempt during ours returns first
    // and reports; ours then has nothing more to say.
    auto settled = [&](ConnectResult r) {
        if (reported_ == attempt) return ConnectResult::kSuperseded;
        reported_ = attempt;
        return r;
    };
    for (;;) {
        if (!self) return ConnectResult::kAbandoned;
        if (attempt_ != attempt) return ConnectResult::kSuperseded;
        if (state() == State::Open) return settled(ConnectResult::kConnected);
        if (state() == State::Closed) return settled(ConnectResult::kFailed);
        if (deadline.hasExpired()) {
            Fail(QStringLiteral("no connection within %1 s").arg(timeout.count() / 1000.0));
            // The attempt itself fails, for every wait that joined it.
            socket_.abort();
            return settled(ConnectResult::kFailed);
        }
        timer.start(std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
        // The window, the serial port and the socket keep working meanwhile.
        // -1: the program is ending, and every nested loop returns at once.
        if (loop.exec() == -1) return ConnectResult::kAbandoned;
    }
}

bool NetworkLink::send(const QByteArray& frames) {
    if (!isOpen()) return false;
    if (socket_.write(frames) != frames.size()) return false;
    socket_.flush();  // out now, not on the next turn of the loop
    return isOpen();
}

void NetworkLink::close() {
    ++attempt_;
    if (socket_.state() != QAbstractSocket::UnconnectedState) {
        socket_.flush();
        socket_.abort();
    }
    // abort() reported the end through onSocketState; this covers a socket
    // that was already down when the state said otherwise.
    onSocketState(QAbstractSocket::UnconnectedState);
}

void NetworkLink::onReadyRead() {
    // A receiver may wait, and bytes that come meanwhile raise no second
    // readyRead: the outer call takes them when the receiver returns.
    if (reading_) return;
    reading_ = true;
    const QPointer<NetworkLink> self(this);
    while (self && socket_.bytesAvailable() > 0) {
        const QByteArray chunk = socket_.readAll();
        EmitFrames(rx_.Feed({reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                             static_cast<std::size_t>(chunk.size())},
                            NowMs()));
    }
    if (self) reading_ = false;
}

void NetworkLink::onSocketState(QAbstractSocket::SocketState s) {
    if (s == QAbstractSocket::ClosingState) return;  // still open until unconnected
    const State now = s == QAbstractSocket::ConnectedState     ? State::Open
                      : s == QAbstractSocket::UnconnectedState ? State::Closed
                                                               : State::Connecting;
    if (now != State::Connecting) rx_.Clear();  // each connection starts afresh
    if (now == state()) return;                 // host lookup and connecting are one state to us
    if (now == State::Open) socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    SetState(now);
}

void NetworkLink::onError(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // an end, not a fault
    Fail(socket_.errorString());  // a refused connect: Closed was already reported
    if (socket_.state() != QAbstractSocket::UnconnectedState) socket_.abort();
}

}  // namespace qn
