#include "sim/server.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qn::sim {

namespace {

constexpr int kTickMs = 10;  // the models advance in batches of 100 steps
// A model that fell this far behind the clock (the process was stopped)
// skips the rest instead of running it all at once.
constexpr auto kMaxCatchUp = std::chrono::seconds(2);
// On the serial line a frame's bytes come together; a start of a frame left
// this long is a remnant (a client that went away mid-frame), not a start.
constexpr auto kSerialFrameGap = std::chrono::milliseconds(500);
constexpr qint64 kMaxUnsent = 1 << 20;

std::int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SimServer::SimServer(const SimOptions& options, QObject* parent)
    : QObject(parent),
      o_(options),
      rack_(options.cards, options.seed, options.motor),
      noise_(options.seed * 0x9E3779B97F4A7C15ull + 1) {}

SimServer::~SimServer() {
    tick_.stop();
    peers_.clear();
    pty_.reset();
    if (linkMade_) {
        // Only our own link goes: another simulator may have taken the name since.
        char target[4096];
        const ssize_t n = ::readlink(o_.ptyLink.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, n) == ptyPath_) ::unlink(o_.ptyLink.c_str());
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (log_) std::fclose(log_);
}

bool SimServer::Start(std::string& error) {
    if (!o_.logFile.empty()) {
        log_ = std::fopen(o_.logFile.c_str(), "w");
        if (!log_) {
            error = "cannot write the log " + o_.logFile + ": " + std::strerror(errno);
            return false;
        }
    }
    tcp_ = new QTcpServer(this);
    if (!tcp_->listen(QHostAddress::LocalHost, static_cast<quint16>(o_.tcpPort))) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(o_.tcpPort) + ": " +
                tcp_->errorString().toStdString();
        return false;
    }
    connect(tcp_, &QTcpServer::newConnection, this, &SimServer::OnNewConnection);
    if (o_.pty && !OpenPty(error)) return false;

    start_ = Clock::now();
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, &SimServer::OnTick);
    tick_.start(kTickMs);
    return true;
}

bool SimServer::OpenPty(std::string& error) {
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // The slave stays open here too: the terminal then lives on between
    // clients, and the master never sees a hang-up when one closes.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    const char* name = ::ttyname(slave_);
    ptyPath_ = name ? name : "";
    if (!o_.ptyLink.empty()) {
        struct stat st {};
        if (::lstat(o_.ptyLink.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error = o_.ptyLink + " exists and is not a symbolic link";
                return false;
            }
            ::unlink(o_.ptyLink.c_str());  // a link left by an earlier run
        }
        if (::symlink(ptyPath_.c_str(), o_.ptyLink.c_str()) != 0) {
            error = "cannot make the link " + o_.ptyLink + ": " + std::strerror(errno);
            return false;
        }
        linkMade_ = true;
    }
    pty_ = std::make_unique<Peer>();
    pty_->kind = LinkKind::kSerial;
    pty_->timer.setSingleShot(true);
    Peer* p = pty_.get();
    connect(&pty_->timer, &QTimer::timeout, this, [this, p] { Flush(*p); });
    ptyNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(ptyNotifier_, &QSocketNotifier::activated, this, &SimServer::OnPtyReadable);
    return true;
}

quint16 SimServer::tcpPort() const {
    return tcp_ ? tcp_->serverPort() : 0;
}

std::string SimServer::ReadyLine() const {
    std::string s = "qnpmsm-sim ready tcp=127.0.0.1:" + std::to_string(tcpPort());
    if (pty_) s += " pty=" + ptyPath_;
    if (linkMade_) s += " link=" + o_.ptyLink;
    s += " cards=" + std::to_string(o_.cards) + " seed=" + std::to_string(o_.seed);
    return s;
}

void SimServer::CatchUp() {
    const auto now = Clock::now();
    const auto modelTime = std::chrono::microseconds(rack_.steps() * kStepMicroseconds);
    const auto behind = now - (start_ + modelTime);
    if (behind > kMaxCatchUp) start_ += behind - kMaxCatchUp;
    const auto elapsedUs =
        std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
    const std::int64_t due = elapsedUs / kStepMicroseconds;
    if (due > rack_.steps()) rack_.Step(due - rack_.steps());
}

void SimServer::OnTick() {
    CatchUp();
}

void SimServer::OnNewConnection() {
    while (QTcpSocket* s = tcp_->nextPendingConnection()) {
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // a split write stays split
        auto peer = std::make_unique<Peer>();
        peer->kind = LinkKind::kTcp;
        peer->socket = s;
        peer->timer.setSingleShot(true);
        Peer* p = peer.get();
        peers_.push_back(std::move(peer));
        connect(&p->timer, &QTimer::timeout, this, [this, p] { Flush(*p); });
        connect(s, &QTcpSocket::readyRead, this, [this, p] {
            if (!p->socket) return;
            const QByteArray bytes = p->socket->readAll();
            Receive(*p, reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
        });
        // Queued: disconnectFromHost() may report the end at once, from inside
        // Receive(), which must not lose its peer under its feet.
        connect(
            s, &QTcpSocket::disconnected, this,
            [this, p] {
                if (p->socket) p->socket->deleteLater();
                peers_.remove_if([p](const std::unique_ptr<Peer>& q) { return q.get() == p; });
            },
            Qt::QueuedConnection);
    }
}

void SimServer::OnPtyReadable() {
    std::uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            Receive(*pty_, buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // EAGAIN: all read
    }
}

void SimServer::Receive(Peer& p, const std::uint8_t* data, std::size_t n) {
    if (p.closing) return;
    const auto now = Clock::now();
    if (p.kind == LinkKind::kSerial && !p.rx.empty() && now - p.lastRx > kSerialFrameGap)
        p.rx.clear();
    p.lastRx = now;
    p.rx.insert(p.rx.end(), data, data + n);
    std::size_t pos = 0;
    while (p.rx.size() - pos >= 8 && !p.closing) {
        DeviceFrame f;
        std::copy_n(p.rx.begin() + static_cast<std::ptrdiff_t>(pos), 8, f.begin());
        pos += 8;
        LogFrame(f);
        CatchUp();  // answer with the state of now, on the model's own step grid
        Queue(p, ShapeReply(rack_.Handle(f), o_, p.kind, noise_));
        ++p.frames;
        if (p.kind == LinkKind::kTcp && o_.closeAfter > 0 && p.frames >= o_.closeAfter) {
            p.closing = true;
            Flush(p);  // closes once the last reply is out
        }
    }
    p.rx.erase(p.rx.begin(), p.rx.begin() + static_cast<std::ptrdiff_t>(pos));
}

void SimServer::Queue(Peer& p, std::vector<Chunk> chunks) {
    if (chunks.empty()) return;
    const auto now = Clock::now();
    for (Chunk& c : chunks) {
        auto due = now + std::chrono::milliseconds(c.atMs);
        // Never before what is queued already: bytes leave in order.
        if (!p.queue.empty()) due = std::max(due, p.queue.back().due);
        p.queue.push_back({due, std::move(c.bytes)});
    }
    Flush(p);
}

void SimServer::Flush(Peer& p) {
    const auto now = Clock::now();
    while (!p.queue.empty() && p.queue.front().due <= now) {
        Write(p, p.queue.front().bytes);
        p.queue.pop_front();
    }
    if (!p.queue.empty()) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(p.queue.front().due - now)
                .count();
        p.timer.start(static_cast<int>(std::max<std::int64_t>(wait, 0) + 1));
        return;
    }
    if (p.closing && p.socket) p.socket->disconnectFromHost();  // sends what is buffered first
}

void SimServer::Write(Peer& p, const std::vector<std::uint8_t>& bytes) {
    if (p.kind == LinkKind::kTcp) {
        // A client that asks and never reads is not worth unbounded memory.
        if (p.socket && p.socket->state() == QAbstractSocket::ConnectedState &&
            p.socket->bytesToWrite() < kMaxUnsent)
            p.socket->write(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qint64>(bytes.size()));
        return;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // nobody reads the line and its buffer is full: the bytes are lost
        }
    }
}

void SimServer::LogFrame(const DeviceFrame& f) {
    if (!log_) return;
    std::fprintf(log_, "%lld %s\n", static_cast<long long>(MonotonicMs()), FrameHex(f).c_str());
    std::fflush(log_);  // readable while the simulator runs
}

}  // namespace qn::sim
