// Link figures of the program, measured on the real window (offscreen)
// against peers on this machine:
//   pause    processor time over 10 s of the transmitter's pacing: 125
//            frames 80 ms apart to a silent loopback gateway, the window
//            idle besides
//   down     processor time over 10 s with the link down after a drop
//            (qnpmsm-sim killed under a TCP connection and under its pty)
//   latency  a peer writes report frames of card 1 (a counter in busvol) at
//            5 to 30 ms intervals; time from its write to the grid cell
//            showing that value, over loopback TCP and over a pty
//   flood    a loopback gateway sends 10,000 live report frames a second for
//            the four cards, unasked, for 10 s: processor time of the
//            program's thread (and of the whole process but the gateway's
//            writer: the toolkit's own threads count too), the longest stall
//            of its event loop, and whether every frame was decoded
//   stopflood the stop under a flood of 10,000 and 20,000 frames/s with the
//            log on and the curve page shown: time from a posted click
//            (the button, F12) to each card's stop frame at the gateway,
//            and the age of the value the grid shows
// Usage: bench_link [pause|down|latency|flood|stopflood|all] [--sim PATH]
//                   [--batch-ms N] [--server-pid PID]
//   --batch-ms    the flood's frames go out every N ms (default 1: ten
//                 frames a write), as a gateway that gathers them would
//   --server-pid  the X server's processor time during the flood, too
//   --bare        the flood's yardstick: instead of the program, an empty
//                 window beside a socket that reads the frames and counts
//                 them (what any Qt program pays to take the flood in)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/mainu.h"
#include "grids/grids_ui.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "live_frames.h"
#include "operator/prompter.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

QString gSim = QStringLiteral(QNPMSM_SIM);
int gBatchMs = 1;
long gServerPid = 0;
bool gBare = false;

struct Silent final : qn::Prompter {
    QStringList told;
    void Tell(const QString& t) override { told << t; }
    bool Ask(const QString&) override { return false; }
};

double Seconds(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpu() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return Seconds(u);
}

// Times the calling thread gave up its core to wait (its wake-ups).
long ThreadWaits() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

double ProcessCpu() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return Seconds(u);
}

// Another process's user + system time so far (clock ticks), or -1.
double OtherProcessCpu(long pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

struct Window {
    QTemporaryDir dir;
    std::unique_ptr<Tmainfrm> w;
    Window(bool useSerial, bool useNetwork, const QString& port, quint16 tcp) {
        QFile ini(dir.filePath("qnpmsm.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[comset]\ncomname=%1\ncombaud=115200\n[ipset]\nsvrip=127.0.0.1\n"
                                 "svrprt=%2\n[conselect]\nusecom=%3\nuseip=%4\n")
                      .arg(port)
                      .arg(tcp)
                      .arg(useSerial ? 1 : 0)
                      .arg(useNetwork ? 1 : 0)
                      .toUtf8());
        ini.close();
        Tmainfrm::Options o;
        o.settingsPath = ini.fileName();
        // The log and the recorder's snapshots (the flood's changing fault
        // codes save some) stay in the run's own folder.
        o.logFolder = dir.path();
        o.decimalSeparator = '.';
        o.prompter = std::make_unique<Silent>();
        w = std::make_unique<Tmainfrm>(std::move(o));
        w->resize(1155, 800);
        w->show();
        QTest::qWait(50);
    }
};

struct Sim {
    QProcess p;
    quint16 tcp = 0;
    QString pty;
    bool Start(QStringList args) {
        args.prepend("0");
        args.prepend("--tcp");
        p.start(gSim, args);
        if (!p.waitForStarted(5000)) return false;
        QByteArray out;
        while (!out.contains('\n') && p.waitForReadyRead(5000)) out += p.readAllStandardOutput();
        const QString line = QString::fromUtf8(out);
        auto m = QRegularExpression("tcp=127\\.0\\.0\\.1:(\\d+)").match(line);
        if (!m.hasMatch()) return false;
        tcp = static_cast<quint16>(m.captured(1).toUInt());
        auto q = QRegularExpression("pty=(\\S+)").match(line);
        if (q.hasMatch()) pty = q.captured(1);
        return true;
    }
    ~Sim() {
        p.kill();
        p.waitForFinished(2000);
    }
};

// -------------------------------------------------------------- down ---

void BenchDown() {
    for (const bool serial : {false, true}) {
        Sim sim;
        if (!sim.Start(serial ? QStringList{"--pty"} : QStringList{})) {
            std::printf("down: the simulator did not start\n");
            return;
        }
        Window win(serial, !serial, sim.pty, sim.tcp);
        (void)QTest::qWaitFor(
            [&] { return serial ? win.w->serialLink()->isOpen() : win.w->networkLink()->isOpen(); },
            3000);
        sim.p.kill();
        sim.p.waitForFinished(2000);
        (void)QTest::qWaitFor(
            [&] {
                return !(serial ? win.w->serialLink()->isOpen() : win.w->networkLink()->isOpen());
            },
            3000);
        const double c0 = ThreadCpu();
        QElapsedTimer t;
        t.start();
        QTest::qWait(10000);
        const double cpu = ThreadCpu() - c0;
        std::printf("down (%s): %.0f ms after the drop, processor %.3f s = %.2f %% of a core\n",
                    serial ? "serial, pty gone" : "network, gateway gone", double(t.elapsed()), cpu,
                    100.0 * cpu / (t.elapsed() / 1000.0));
    }
}

// --------------------------------------------------------- the peers ---

// Writes `bytes` whole to fd (blocking).
void WriteAll(int fd, const std::uint8_t* b, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, b, n);
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            return;
        }
        b += k;
        n -= static_cast<std::size_t>(k);
    }
}

struct TcpPeer {
    int listener = -1;
    int conn = -1;
    quint16 port = 0;
    TcpPeer() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(listener, 4);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    void Accept() {
        conn = ::accept(listener, nullptr, nullptr);
        int one = 1;
        ::setsockopt(conn, IPPROTO_TCP, 1 /*TCP_NODELAY*/, &one, sizeof one);
    }
    ~TcpPeer() {
        if (conn >= 0) ::close(conn);
        ::close(listener);
    }
};

struct PtyPeer {
    int master = -1;
    QString path;
    PtyPeer() {
        termios raw{};
        ::cfmakeraw(&raw);
        int slave = -1;
        ::openpty(&master, &slave, nullptr, &raw, nullptr);
        path = QString::fromLocal8Bit(::ttyname(slave));
        ::close(slave);
    }
    ~PtyPeer() { ::close(master); }
};

// ------------------------------------------------------------- pause ---

void BenchPause() {
    // A gateway that takes the frames and says nothing: with no link
    // selected nothing would be paced at all.
    TcpPeer tcp;
    std::thread acceptor([&] { tcp.Accept(); });
    Window win(false, true, "COM9", tcp.port);
    acceptor.join();
    (void)QTest::qWaitFor([&] { return win.w->networkLink()->isOpen(); }, 3000);
    qn::SendList frames;
    for (int i = 0; i < 125; ++i)
        frames.Set(std::to_string(i), qn::CommandFrame(1, 0x88, 8, 0, 0, 0));
    // The program's own loop, as it runs: no polling of ours on top.
    QEventLoop loop;
    const double c0 = ThreadCpu();
    QElapsedTimer t;
    t.start();
    win.w->transmitter().Send(frames, win.w.get(), [&](qn::Transmitter::Result) { loop.quit(); });
    loop.exec();
    const double cpu = ThreadCpu() - c0;
    std::printf("pause: %.0f ms of pacing (125 frames), processor %.3f s = %.2f %% of a core\n",
                double(t.elapsed()), cpu, 100.0 * cpu / (t.elapsed() / 1000.0));
}

// Runs the event loop as the program's own loop runs it, blocked until
// something happens, until `done` or `ms` passed. (QTest::qWait and qWaitFor
// sleep 10 ms between passes: a frame would wait for the next pass.)
template <class Pred>
void RunLoopUntil(Pred done, int ms) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(50);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

// ----------------------------------------------------------- latency ---

void BenchLatency() {
    for (const bool serial : {false, true}) {
        TcpPeer tcp;
        PtyPeer pty;
        std::thread acceptor;
        if (!serial) acceptor = std::thread([&] { tcp.Accept(); });
        Window win(serial, !serial, pty.path, tcp.port);
        if (!serial) acceptor.join();
        const int fd = serial ? pty.master : tcp.conn;
        const int row = win.w->catalogue().ByAddress(1, 11, 0)->row;
        QTableWidget* grid = win.w->LiveGrid(1);

        constexpr int kN = 400;
        std::vector<Clock::time_point> written(kN + 1);
        std::vector<double> latency;
        std::mutex m;
        QObject::connect(grid, &QTableWidget::itemChanged, grid, [&](QTableWidgetItem* item) {
            if (item->row() != row || item->column() != qn::kColValue) return;
            const auto now = Clock::now();
            const int k = static_cast<int>(std::lround(item->text().toDouble() * 100));
            std::lock_guard lock(m);
            if (k >= 1 && k <= kN && written[k] != Clock::time_point{}) {
                latency.push_back(
                    std::chrono::duration<double, std::milli>(now - written[k]).count());
            }
        });
        // The same at the link, before decoding: what the loop's wake-up costs.
        std::vector<double> atLink;
        qn::Link* link = serial ? static_cast<qn::Link*>(win.w->serialLink())
                                : static_cast<qn::Link*>(win.w->networkLink());
        QObject::connect(link, &qn::Link::framesReceived, grid, [&](const QByteArray& b) {
            const auto now = Clock::now();
            const int k = (quint8(b.at(b.size() - 6)) | quint8(b.at(b.size() - 5)) << 8);
            std::lock_guard lock(m);
            if (k >= 1 && k <= kN && written[k] != Clock::time_point{}) {
                atLink.push_back(
                    std::chrono::duration<double, std::milli>(now - written[k]).count());
            }
        });
        std::atomic<bool> done = false;
        std::thread writer([&] {
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> gap(5, 30);
            std::this_thread::sleep_for(200ms);
            for (int k = 1; k <= kN; ++k) {
                std::uint8_t f[8] = {1, 0x8B, std::uint8_t(k & 0xFF), std::uint8_t(k >> 8), 0, 0,
                                     0, 0};
                {
                    std::lock_guard lock(m);
                    written[k] = Clock::now();
                }
                WriteAll(fd, f, 8);
                std::this_thread::sleep_for(std::chrono::milliseconds(gap(rng)));
            }
            done = true;
        });
        RunLoopUntil([&] { return done.load(); }, 60000);
        RunLoopUntil([] { return false; }, 200);
        writer.join();
        std::lock_guard lock(m);
        std::printf(
            "latency (%s): %zu of %d frames seen; median %.2f ms, p99 %.2f ms, max %.2f ms\n",
            serial ? "pty" : "loopback TCP", latency.size(), kN, Percentile(latency, 0.5),
            Percentile(latency, 0.99), Percentile(latency, 1.0));
        std::printf(
            "  of which reaching the link (the wake-up of the loop): median %.2f ms, p99 %.2f ms\n",
            Percentile(atLink, 0.5), Percentile(atLink, 0.99));
    }
}

// ------------------------------------------------------------- flood ---

// The yardstick's receiver: a window of the program's size with nothing in
// it, and a socket whose bytes are counted as frames and dropped.
struct BareReceiver {
    QWidget window;
    QTcpSocket socket;
    qint64 bytes = 0;
    explicit BareReceiver(quint16 port) {
        window.resize(1155, 800);
        window.show();
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { bytes += socket.readAll().size(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
        QTest::qWait(50);
    }
};

void BenchFlood() {
    TcpPeer tcp;
    std::thread acceptor([&] { tcp.Accept(); });
    std::unique_ptr<Window> win;
    std::unique_ptr<BareReceiver> bare;
    // Counting what reaches the decoder, beside the window.
    qint64 decodedFrames = 0;
    if (gBare) {
        bare = std::make_unique<BareReceiver>(tcp.port);
        QObject::connect(&bare->socket, &QTcpSocket::readyRead, &bare->socket,
                         [&] { decodedFrames = bare->bytes / 8; });
    } else {
        win = std::make_unique<Window>(false, true, "COM9", tcp.port);
        QObject::connect(win->w->networkLink(), &qn::Link::framesReceived, win->w.get(),
                         [&](const QByteArray& b) { decodedFrames += b.size() / 8; });
    }
    acceptor.join();
    // The event loop's longest stall, seen from beside it: a watcher reads
    // the program thread's state from the kernel every millisecond, and the
    // longest stretch it finds it running (or waiting for a core) without a
    // break is the stall (two stretches closer than a millisecond count as
    // one: it errs on the long side). Nothing of the measuring runs on the program's
    // thread: a 5 ms timer there cost it 200 wake-ups a second, on a
    // virtual machine a good part of what it measured.
    const pid_t programTid = static_cast<pid_t>(::gettid());
    std::atomic<bool> measuring = false;
    std::atomic<bool> watched = false;
    std::atomic<qint64> worst = 0;
    std::atomic<double> watcherCpu = 0;
    std::thread watcher([&] {
        const std::string path = "/proc/self/task/" + std::to_string(programTid) + "/stat";
        const double w0 = ThreadCpu();
        auto busySince = Clock::time_point::min();
        char buf[512];
        // Opened once and read again from its start: the kernel writes it
        // anew for every read, and a path lookup a millisecond is not free.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (!watched) {
            const ssize_t n = fd >= 0 ? ::pread(fd, buf, sizeof buf - 1, 0) : -1;
            const auto now = Clock::now();
            if (n > 0) {
                buf[n] = 0;
                const char* close = std::strrchr(buf, ')');
                const bool running = close && close[1] == ' ' && close[2] == 'R';
                if (running && measuring) {
                    if (busySince == Clock::time_point::min()) busySince = now;
                    const qint64 ms =
                        std::chrono::duration_cast<std::chrono::milliseconds>(now - busySince)
                            .count();
                    if (ms > worst) worst = ms;
                } else {
                    busySince = Clock::time_point::min();
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        if (fd >= 0) ::close(fd);
        watcherCpu = ThreadCpu() - w0;
    });

    constexpr int kRate = 10000;
    constexpr int kSeconds = 10;
    const int perBatch = kRate / 1000 * gBatchMs;
    std::atomic<bool> done = false;
    std::atomic<qint64> sentFrames = 0;
    std::atomic<double> writerCpu = 0;
    std::thread writer([&] {
        auto due = Clock::now();
        std::uint32_t n = 0;
        const double w0 = ThreadCpu();
        for (int ms = 0; ms < kSeconds * 1000; ms += gBatchMs) {
            const std::vector<std::uint8_t> buf = qn::bench::FloodFrames(n, perBatch);
            n += static_cast<std::uint32_t>(perBatch);
            WriteAll(tcp.conn, buf.data(), buf.size());
            sentFrames += perBatch;
            due += std::chrono::milliseconds(gBatchMs);
            std::this_thread::sleep_until(due);
        }
        writerCpu = ThreadCpu() - w0;
        done = true;
    });
    const double c0 = ThreadCpu();
    const double p0 = ProcessCpu();
    const double s0 = OtherProcessCpu(gServerPid);
    QElapsedTimer t;
    t.start();
    measuring = true;
    const long waits0 = ThreadWaits();
    RunLoopUntil([&] { return done.load(); }, 60000);
    RunLoopUntil([&] { return decodedFrames >= sentFrames; }, 5000);
    const double cpu = ThreadCpu() - c0;
    const long waits = ThreadWaits() - waits0;
    const qint64 wall = t.elapsed();
    measuring = false;
    watched = true;
    writer.join();
    watcher.join();
    const double process = ProcessCpu() - p0 - writerCpu - watcherCpu;
    const double s1 = OtherProcessCpu(gServerPid);
    std::printf(
        "flood: %lld frames sent in %.1f s (every %d ms), %lld decoded; program thread %.2f s = "
        "%.1f %% of a core; whole program %.1f %%; longest event-loop stall %lld ms (its "
        "thread running without a break)",
        static_cast<long long>(sentFrames.load()), wall / 1000.0, gBatchMs,
        static_cast<long long>(decodedFrames), cpu, 100.0 * cpu / (wall / 1000.0),
        100.0 * process / (wall / 1000.0), static_cast<long long>(worst.load()));
    std::printf("; %.0f wake-ups a second", waits / (wall / 1000.0));
    if (s0 >= 0 && s1 >= 0) std::printf("; X server %.1f %%", 100.0 * (s1 - s0) / (wall / 1000.0));
    std::printf("\n");
}

// ------------------------------------------------- stop under a flood ---

// 保存电流 ticked and the curve page shown, a loopback gateway floods card
// 1's group 11 (a row of the log each) at `rate` frames a second, a counter
// in its first two words. Every 1.5 s a stop of every card is clicked, the
// 全部停止 button and F12 in turn, posted to the window from another thread
// as input from the window system comes; the gateway stamps each card's stop
// frame as it reads it. A sampler on the window's thread reads the counter
// its grid shows every 20 ms: the age of what the grid shows.
void BenchStopFlood(int rate) {
    TcpPeer tcp;
    std::thread acceptor([&] { tcp.Accept(); });
    Window win(false, true, "COM9", tcp.port);
    acceptor.join();
    Tmainfrm& w = *win.w;
    for (int c = 1; c <= 4; ++c) w.ui().CheckBox[static_cast<std::size_t>(c)]->setChecked(false);
    if (!w.ui().CheckBox[6]->isChecked()) w.ui().CheckBox[6]->click();  // 保存电流
    w.ui().PageControl1->setCurrentWidget(w.ui().TabSheet[5]);
    QTest::qWait(200);

    constexpr int kSeconds = 12;
    constexpr int kClicks = 6;
    const int perMs = rate / 1000;
    const auto t0 = Clock::now();
    auto since = [&](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - t0).count();
    };
    std::vector<double> sentAt(static_cast<std::size_t>(rate) * (kSeconds + 1), NAN);
    std::atomic<bool> done = false;
    std::atomic<qint64> sent = 0;
    std::thread writer([&] {
        // Card 1's Iq once, so that every group-11 frame makes a row.
        const std::uint8_t iq[8] = {1, 0x8F, 0, 0, 100, 0, 0, 0};
        WriteAll(tcp.conn, iq, 8);
        auto due = Clock::now();
        std::uint32_t n = 0;
        std::vector<std::uint8_t> buf(8 * static_cast<std::size_t>(perMs));
        for (int ms = 0; ms < kSeconds * 1000; ++ms) {
            const double at = since(Clock::now());
            for (int i = 0; i < perMs; ++i, ++n) {
                std::uint8_t* f = buf.data() + 8 * i;
                const std::uint32_t lo = n & 0x7FFF, hi = (n >> 15) & 0x7FFF;
                f[0] = 1;
                f[1] = 0x8B;
                f[2] = static_cast<std::uint8_t>(lo);
                f[3] = static_cast<std::uint8_t>(lo >> 8);
                f[4] = static_cast<std::uint8_t>(hi);
                f[5] = static_cast<std::uint8_t>(hi >> 8);
                f[6] = 100;
                f[7] = 0;
                if (n < sentAt.size()) sentAt[n] = at;
            }
            WriteAll(tcp.conn, buf.data(), buf.size());
            sent += perMs;
            due += 1ms;
            std::this_thread::sleep_until(due);
        }
        done = true;
    });
    // What the program sends: the stops' arrival, per card.
    std::mutex m;
    std::array<std::vector<double>, 5> stops;
    std::atomic<bool> reading = true;
    std::thread reader([&] {
        std::vector<std::uint8_t> pending;
        std::uint8_t b[4096];
        while (reading) {
            pollfd pfd{tcp.conn, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            const ssize_t n = ::read(tcp.conn, b, sizeof b);
            if (n <= 0) break;
            const double at = since(Clock::now());
            pending.insert(pending.end(), b, b + n);
            while (pending.size() >= 8) {
                if (pending[1] == 0x46 && pending[2] == 0x00 && pending[0] >= 1 &&
                    pending[0] <= 4) {
                    std::lock_guard<std::mutex> lock(m);
                    stops[pending[0]].push_back(at);
                }
                pending.erase(pending.begin(), pending.begin() + 8);
            }
        }
    });
    std::vector<double> clickAt;
    std::thread clicker([&] {
        for (int k = 0; k < kClicks; ++k) {
            std::this_thread::sleep_until(t0 + 2s + k * 1500ms);
            {
                std::lock_guard<std::mutex> lock(m);
                clickAt.push_back(since(Clock::now()));
            }
            if (k % 2 == 0) {
                QWidget* button = w.ui().qbtzbtn;
                const QPointF at(button->width() / 2.0, button->height() / 2.0);
                const QPointF global = button->mapToGlobal(at);
                QCoreApplication::postEvent(
                    button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                            Qt::LeftButton, Qt::NoModifier));
                QCoreApplication::postEvent(
                    button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                            Qt::NoButton, Qt::NoModifier));
            } else {
                QCoreApplication::postEvent(
                    &w, new QKeyEvent(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier));
                QCoreApplication::postEvent(
                    &w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F12, Qt::NoModifier));
            }
        }
    });
    // The age of what card 1's grid shows.
    QTableWidget* grid = w.LiveGrid(1);
    const int row0 = w.catalogue().ByAddress(1, 11, 0)->row;
    const int row1 = w.catalogue().ByAddress(1, 11, 1)->row;
    std::vector<double> ages;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&] {
        const double lo = qn::CellText(*grid, row0, qn::kColValue).toDouble() * 100;
        const double hi = qn::CellText(*grid, row1, qn::kColValue).toDouble() * 100;
        const auto n = static_cast<std::size_t>(std::lround(lo) + 32768 * std::lround(hi));
        if (n < sentAt.size() && !std::isnan(sentAt[n]) && since(Clock::now()) > 500)
            ages.push_back(since(Clock::now()) - sentAt[n]);
    });
    sampler.start(20);
    bool backlogShown = false;
    QObject::connect(w.networkLink(), &qn::Link::backlog, &sampler,
                     [&](qint64 age) { backlogShown = backlogShown || age > 0; });
    RunLoopUntil([&] { return done.load(); }, (kSeconds + 30) * 1000);
    sampler.stop();
    clicker.join();
    writer.join();
    QTest::qWait(500);
    reading = false;
    reader.join();

    std::vector<double> first;
    std::vector<double> every;
    {
        std::lock_guard<std::mutex> lock(m);
        for (const double click : clickAt) {
            double last = NAN;
            for (int c = 1; c <= 4; ++c) {
                const auto it = std::find_if(stops[c].begin(), stops[c].end(),
                                             [&](double t) { return t >= click; });
                const double lat = it == stops[c].end() ? INFINITY : *it - click;
                if (c == 1) first.push_back(lat);
                last = c == 1 ? lat : std::max(last, lat);
            }
            every.push_back(last);
        }
    }
    std::printf(
        "stop under a flood of %d frames/s (保存电流 ticked, curve page shown), %d clicks "
        "(button and F12 in turn): card 1's stop median %.0f ms, worst %.0f ms; every card's "
        "stop median %.0f ms, worst %.0f ms; grid's value age median %.0f ms, worst %.0f ms "
        "(%zu samples); backlog %s\n",
        rate, kClicks, Percentile(first, 0.5), Percentile(first, 1.0), Percentile(every, 0.5),
        Percentile(every, 1.0), Percentile(ages, 0.5), Percentile(ages, 1.0), ages.size(),
        backlogShown ? "shown" : "never shown");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString what = QStringLiteral("all");
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == "--sim" && i + 1 < argc) {
            gSim = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--batch-ms" && i + 1 < argc) {
            gBatchMs = std::clamp(QString::fromLocal8Bit(argv[++i]).toInt(), 1, 100);
        } else if (a == "--bare") {
            gBare = true;
        } else if (a == "--server-pid" && i + 1 < argc) {
            gServerPid = QString::fromLocal8Bit(argv[++i]).toLong();
        } else {
            what = a;
        }
    }
    const bool all = what == "all";
    if (all || what == "pause") BenchPause();
    if (all || what == "down") BenchDown();
    if (all || what == "latency") BenchLatency();
    if (all || what == "flood") BenchFlood();
    if (all || what == "stopflood") {
        BenchStopFlood(10000);
        BenchStopFlood(20000);
    }
    return 0;
}
