#include "sim/server.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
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

#include "link/recording.h"
#include "sim/line_rate.h"

namespace qn::sim {

namespace {

constexpr int kTickMs = 10;  // the models advance in batches of 100 steps
// A model that fell this far behind the clock (the process was stopped)
// skips the rest instead of running it all at once.
constexpr auto kMaxCatchUp = std::chrono::seconds(2);
// A frame's bytes come together; a start of a frame left this long is a
// remnant (a stray byte, a client that went away mid-frame), not a start.
constexpr auto kFrameGap = std::chrono::milliseconds(500);
// A client that does not read its replies: past this many unsent bytes we
// stop reading its requests, so TCP slows it down and nothing is dropped.
constexpr qint64 kMaxUnsent = 64 * 1024;
constexpr qint64 kSocketReadBuffer = 16 * 1024;
// Out of descriptors (or a connection reset before we took it): the server
// stops accepting; it tries again this much later.
constexpr int kAcceptPauseMs = 100;
constexpr int kStepsPerMs = kStepsPerSecond / 1000;

std::int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SimServer::SimServer(const SimOptions& options, QObject* parent)
    : QObject(parent),
      o_(options),
      rack_(options.cards, options.seed, options.motor, options.reject),
      noise_(options.seed * 0x9E3779B97F4A7C15ull + 1) {}

SimServer::~SimServer() {
    tick_.stop();
    peers_.clear();
    pty_.reset();
    if (ptyWatch_ >= 0) ::close(ptyWatch_);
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
    if (!o_.replayFile.empty()) {
        // Read whole and checked before anything listens: a file refused
        // sends nothing.
        const RecordingRead read = ReadRecordingFile(QString::fromStdString(o_.replayFile));
        if (!read.recording) {
            error = "cannot replay " + o_.replayFile + ": " + read.error.toStdString();
            return false;
        }
        std::int64_t first = -1;
        for (const RecordedFrame& f : read.recording->frames) {
            if (f.dir != FrameDir::kReceived) continue;
            if (first < 0) first = f.offsetMs;
            replay_.push_back({static_cast<std::int64_t>(f.offsetMs) - first, f.bytes});
        }
        if (replay_.empty()) {
            error = "cannot replay " + o_.replayFile + ": it holds no received frame";
            return false;
        }
        if (!read.recording->finished) {
            std::fprintf(stderr, "qnpmsm-sim: %s was cut short; its %zu frames are played\n",
                         o_.replayFile.c_str(), replay_.size());
        }
        replayTimer_.setSingleShot(true);
        replayTimer_.setTimerType(Qt::PreciseTimer);
        connect(&replayTimer_, &QTimer::timeout, this, &SimServer::PlayDue);
    }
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
    connect(tcp_, &QTcpServer::acceptError, this, &SimServer::OnAcceptError);
    if (o_.pty && !OpenPty(error)) return false;

    start_ = Clock::now();
    if (o_.lockstepMs < 0) {
        tick_.setTimerType(Qt::PreciseTimer);
        connect(&tick_, &QTimer::timeout, this, &SimServer::OnTick);
        tick_.start(kTickMs);
    }
    return true;
}

bool SimServer::OpenPty(std::string& error) {
    termios raw{};
    cfmakeraw(&raw);
    // What a client that sets no rate finds, and what the line then runs at.
    cfsetspeed(&raw, B115200);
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
    pty_->timer.setTimerType(Qt::PreciseTimer);
    Peer* p = pty_.get();
    connect(&pty_->timer, &QTimer::timeout, this, [this, p] { Flush(*p); });
    ptyNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(ptyNotifier_, &QSocketNotifier::activated, this, &SimServer::OnPtyReadable);
    WatchPtyReaders();
    return true;
}

void SimServer::WatchPtyReaders() {
    // We hold the slave open ourselves, so the master never sees a client
    // come or go; the kernel tells of every open and close of the device
    // node, whatever path the client took to it. Without that (no inotify)
    // every reply is written, read or not.
    ptyWatch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (ptyWatch_ < 0) return;
    if (::inotify_add_watch(ptyWatch_, ptyPath_.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        ::close(ptyWatch_);
        ptyWatch_ = -1;
        return;
    }
    ptyReadersKnown_ = true;
    ptyWatchNotifier_ = new QSocketNotifier(ptyWatch_, QSocketNotifier::Read, this);
    connect(ptyWatchNotifier_, &QSocketNotifier::activated, this, [this] {
        if (PtyHasReader()) StartReplay();
    });
}

bool SimServer::PtyHasReader() {
    if (!ptyReadersKnown_) return true;
    // Taken in order and before anything is read from or written to the
    // line: a client's open is queued before its first request can arrive,
    // its close before we could write to a line it has left.
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(ptyWatch_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                ptyReadersKnown_ = false;  // lost count: write everything from now on
                return true;
            }
            if (e->mask & IN_OPEN) ++ptyReaders_;
            if ((e->mask & IN_CLOSE) && ptyReaders_ > 0 && --ptyReaders_ == 0) {
                // The last client has gone: what it did not read is gone
                // with it, as from a port that is closed.
                ::tcflush(slave_, TCIFLUSH);
            }
        }
    }
    return ptyReaders_ > 0;
}

int SimServer::PtyLineRate() const {
    const int rate = TtyBitsPerSecond(master_);
    return rate > 0 ? rate : kDefaultLineRate;
}

quint16 SimServer::tcpPort() const {
    return tcp_ ? tcp_->serverPort() : 0;
}

std::string SimServer::ReadyLine() const {
    std::string s = "qnpmsm-sim ready tcp=127.0.0.1:" + std::to_string(tcpPort());
    if (pty_) s += " pty=" + ptyPath_;
    if (linkMade_) s += " link=" + o_.ptyLink;
    if (!o_.replayFile.empty()) {
        s += " replay=" + o_.replayFile;  // the cards only play the file back
    } else {
        s += " cards=" + std::to_string(o_.cards) + " seed=" + std::to_string(o_.seed);
    }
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
    CheckFault();
}

void SimServer::CheckFault() {
    if (o_.faultCard < 1 || o_.faultCard > rack_.count()) return;
    Drive& d = rack_.drive(o_.faultCard);
    if (!d.energised()) {
        faultRunSince_ = -1;
        faultDone_ = false;
        return;
    }
    if (faultRunSince_ < 0) faultRunSince_ = rack_.steps();
    const auto due = static_cast<std::int64_t>(o_.faultAfterS * kStepsPerSecond);
    if (!faultDone_ && rack_.steps() - faultRunSince_ >= due) {
        faultDone_ = true;
        d.InjectFault(static_cast<std::uint8_t>(o_.faultCode));
        std::fprintf(stderr, "qnpmsm-sim: card %d tripped with fault code %d (--fault-card)\n",
                     o_.faultCard, o_.faultCode);
    }
}

void SimServer::StartReplay() {
    if (replay_.empty() || replayStarted_) return;
    replayStarted_ = true;
    replayStart_ = Clock::now();
    std::fprintf(stderr, "qnpmsm-sim: playing %zu frames of %s\n", replay_.size(),
                 o_.replayFile.c_str());
    PlayDue();
}

void SimServer::PlayDue() {
    const auto now = Clock::now();
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(now - replayStart_).count() * o_.replaySpeed;
    std::vector<std::uint8_t> bytes;
    while (replayNext_ < replay_.size() &&
           static_cast<double>(replay_[replayNext_].atMs) <= elapsedMs) {
        const DeviceFrame& f = replay_[replayNext_++].frame;
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    if (!bytes.empty()) Broadcast(bytes);
    if (replayNext_ == replay_.size()) {
        if (!o_.replayLoop) {
            std::fprintf(stderr, "qnpmsm-sim: playback ended\n");
            return;
        }
        // Again from the first frame, a frame's gap after the last.
        replayNext_ = 0;
        replayStart_ = now + std::chrono::milliseconds(10);
    }
    const double waitMs = static_cast<double>(replay_[replayNext_].atMs) / o_.replaySpeed -
                          std::chrono::duration<double, std::milli>(now - replayStart_).count();
    replayTimer_.start(std::max(0, static_cast<int>(waitMs + 0.999)));
}

void SimServer::Broadcast(const std::vector<std::uint8_t>& bytes) {
    for (const auto& p : peers_) {
        if (!p->closing) Write(*p, bytes);
    }
    if (pty_) Write(*pty_, bytes);
}

void SimServer::OnNewConnection() {
    while (QTcpSocket* s = tcp_->nextPendingConnection()) {
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // a split write stays split
        // Requests we do not take stay in the kernel, whose window then
        // holds the client back (see ReadSocket).
        s->setReadBufferSize(kSocketReadBuffer);
        auto peer = std::make_unique<Peer>();
        peer->kind = LinkKind::kTcp;
        peer->socket = s;
        peer->timer.setSingleShot(true);
        peer->timer.setTimerType(Qt::PreciseTimer);
        Peer* p = peer.get();
        peers_.push_back(std::move(peer));
        connect(&p->timer, &QTimer::timeout, this, [this, p] { Flush(*p); });
        StartReplay();
        connect(s, &QTcpSocket::readyRead, this, [this, p] { ReadSocket(*p); });
        connect(s, &QTcpSocket::bytesWritten, this, [this, p] { ReadSocket(*p); });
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

void SimServer::OnAcceptError() {
    // QTcpServer has paused itself; the connection waits in the backlog.
    QTimer::singleShot(kAcceptPauseMs, tcp_, [this] { tcp_->resumeAccepting(); });
}

void SimServer::ReadSocket(Peer& p) {
    // Small bites, so that the bound on unsent replies holds closely.
    char buf[4096];
    while (p.socket && !p.closing && p.socket->bytesAvailable() > 0 &&
           p.socket->bytesToWrite() + static_cast<qint64>(p.queuedBytes) < kMaxUnsent) {
        const qint64 n = p.socket->read(buf, sizeof buf);
        if (n <= 0) return;
        Receive(p, reinterpret_cast<const std::uint8_t*>(buf), static_cast<std::size_t>(n));
    }
}

void SimServer::OnPtyReadable() {
    PtyHasReader();  // a new client is counted before its first request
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
    if (!p.rx.empty() && now - p.lastRx > kFrameGap) p.rx.clear();
    p.lastRx = now;
    p.rx.insert(p.rx.end(), data, data + n);
    std::size_t pos = 0;
    while (p.rx.size() - pos >= 8 && !p.closing) {
        DeviceFrame f;
        std::copy_n(p.rx.begin() + static_cast<std::ptrdiff_t>(pos), 8, f.begin());
        pos += 8;
        LogFrame(f);
        if (!replay_.empty()) {
            // A recording answers nothing: what it holds is what was heard.
            std::fprintf(stderr, "qnpmsm-sim: not answered during playback: %s\n",
                         FrameHex(f).c_str());
            ++p.frames;
            continue;
        }
        if (o_.lockstepMs >= 0) {
            rack_.Step(static_cast<std::int64_t>(o_.lockstepMs) * kStepsPerMs);
            CheckFault();
        } else {
            CatchUp();  // answer with the state of now, on the model's own step grid
        }
        const std::vector<DeviceFrame> reply = rack_.Handle(f);
        const int rate = PacedRecords(o_, p.kind) && !reply.empty() ? PtyLineRate() : 0;
        Queue(p, ShapeReply(reply, o_, p.kind, noise_, rate));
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
        // Never before what is queued already, nor while the line still
        // carries the last record: bytes leave in order, at the line's pace.
        const auto due = std::max(now + std::chrono::microseconds(c.atUs), p.lineFree);
        p.lineFree = due + std::chrono::microseconds(c.lineUs);
        p.queuedBytes += c.bytes.size();
        p.queue.push_back({due, std::move(c.bytes)});
    }
    Flush(p);
}

void SimServer::Flush(Peer& p) {
    const auto now = Clock::now();
    while (!p.queue.empty() && p.queue.front().due <= now) {
        Write(p, p.queue.front().bytes);  // each chunk its own write
        p.queuedBytes -= p.queue.front().bytes.size();
        p.queue.pop_front();
    }
    if (!p.queue.empty()) {
        const auto waitUs =
            std::chrono::duration_cast<std::chrono::microseconds>(p.queue.front().due - now)
                .count();
        p.timer.start(static_cast<int>((waitUs + 999) / 1000));  // never early
        return;
    }
    if (p.closing && p.socket) p.socket->disconnectFromHost();  // sends what is buffered first
}

void SimServer::Write(Peer& p, const std::vector<std::uint8_t>& bytes) {
    if (p.kind == LinkKind::kTcp) {
        // Bounded by ReadSocket, which takes no requests while much is unsent.
        if (p.socket && p.socket->state() == QAbstractSocket::ConnectedState)
            p.socket->write(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qint64>(bytes.size()));
        return;
    }
    if (!PtyHasReader()) return;  // a closed port: what comes over the line is lost
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // the client reads too slowly and its buffer is full: an overrun
        }
    }
}

void SimServer::LogFrame(const DeviceFrame& f) {
    if (!log_) return;
    std::fprintf(log_, "%lld %s\n", static_cast<long long>(MonotonicMs()), FrameHex(f).c_str());
    std::fflush(log_);  // readable while the simulator runs
}

}  // namespace qn::sim
