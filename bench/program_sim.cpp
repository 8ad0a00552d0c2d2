// The whole program (the real window, offscreen unless QT_QPA_PLATFORM says
// otherwise) on a simulated clock, connected over loopback TCP to a gateway
// in this process that answers as the cards would:
//
//   program_sim hour [hours]      the four cards' "自动刷新" ticked: each
//                                 live request answered with the card's
//                                 next recorded reply (motors running), the
//                                 curve page shown with all 32 curves over
//                                 its widest window, the log taking card 1's
//                                 values: resident memory and the allocator's
//                                 bytes in use every ten simulated minutes,
//                                 and the growth after the first ten
//                                 (default 1 hour)
//   program_sim flood [seconds] [batch-ms] [page]
//                                 the gateway sends 10,000 live report
//                                 frames a second for the four cards (as
//                                 bench_link's flood), unasked, a batch every
//                                 batch-ms (default 10 s, 1 ms), the live page
//                                 shown (or page 1 to 5): the processor time
//                                 per simulated second
//
// Simulated time passes as fast as the program can take it: an hour in a
// minute or two. Every clock the toolkit, the standard library and the
// program read goes through clock_gettime or gettimeofday, which are
// replaced here by ones that show the simulated time alone; the toolkit's
// timers fire on it as they would in real time, and the log's rows bear the
// simulated times. Nothing sleeps: the figures are the program's own work
// (the gateway's is small beside it), and they repeat from run to run, also
// under valgrind --tool=callgrind (to collect only the simulated stretch:
// --collect-atstart=no --toggle-collect='*RunSimulated*').

#include <dlfcn.h>
#include <malloc.h>
#include <sys/time.h>
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "app/mainu.h"
#include "curves/curve_page.h"
#include "link/frames.h"
#include "link/network_link.h"
#include "live_frames.h"
#include "load_support.h"
#include "recorded_replies.h"

namespace {

std::atomic<std::int64_t> gAheadNs{0};

void Advance(std::int64_t ms) {
    gAheadNs += ms * 1000000;
}

long HeapKb() {
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

// The simulated stretch on its own, for callgrind's --toggle-collect.
__attribute__((noinline)) void RunSimulated(const std::function<void()>& run) {
    run();
}

// The cards' end of the loopback link: one connection; answers each live
// request with the card's next recorded reply when answering, writes what
// it is given.
class Gateway {
  public:
    bool answering = false;

    Gateway() : replies_(qn::bench::RecordReplies(400)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            peer_ = server_.nextPendingConnection();
            QObject::connect(peer_, &QTcpSocket::readyRead, [this] { Answer(); });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    bool connected() const { return peer_ != nullptr; }
    void Write(const std::vector<std::uint8_t>& bytes) {
        peer_->write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<qint64>(bytes.size()));
        peer_->flush();
    }

  private:
    void Answer() {
        pending_ += peer_->readAll();
        while (pending_.size() >= 8) {
            const auto* f = reinterpret_cast<const std::uint8_t*>(pending_.constData());
            const int card = f[0];
            if (answering && card >= 1 && card <= 4 && f[1] == qn::fc::kRead &&
                f[2] == qn::kReadLive) {
                std::size_t& k = next_[static_cast<std::size_t>(card - 1)];
                Write(replies_[(4 * k + static_cast<std::size_t>(card - 1)) % replies_.size()]);
                ++k;
            }
            pending_.remove(0, 8);
        }
    }
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
    QByteArray pending_;
    std::vector<std::vector<std::uint8_t>> replies_;
    std::array<std::size_t, 4> next_{};
};

int Hour(Tmainfrm& w, Gateway& gateway, double hours) {
    gateway.answering = true;
    for (int card = 1; card <= 4; ++card)
        w.ui().CheckBox[static_cast<std::size_t>(card)]->setChecked(true);
    qn::CurvePage& page = w.curvePage();
    w.ui().PageControl1->setCurrentWidget(w.ui().TabSheet[5]);
    QApplication::processEvents();
    if (!page.isVisible()) {
        std::fprintf(stderr, "program_sim: the curve page is not shown\n");
        return 1;
    }
    for (int card = 1; card <= 4; ++card) page.cardBox[card]->setChecked(true);
    for (QCheckBox* b : page.variableBox) b->setChecked(true);
    page.SetWindowSeconds(600);  // the widest window: the most points per redraw
    constexpr std::int64_t kStepMs = 10;
    const std::int64_t endMs = static_cast<std::int64_t>(hours * 3600 * 1000);
    const long rss0 = qn::bench::RssKb();
    const long heap0 = HeapKb();
    long rss10 = 0;
    long heap10 = 0;
    const double cpu0 = qn::bench::CpuSeconds();
    RunSimulated([&] {
        for (std::int64_t now = 0; now < endMs; now += kStepMs) {
            Advance(kStepMs);
            // Timers due (a request among them), the gateway's answer, the
            // program's reading of it and the paint it asked for.
            QApplication::processEvents();
            QApplication::processEvents();
            if (now / 600000 != (now + kStepMs) / 600000) {
                const long rss = qn::bench::RssKb();
                const long heap = HeapKb();
                std::printf("%4lld min: resident %ld kB, heap in use %ld kB, redraws %d\n",
                            static_cast<long long>((now + kStepMs) / 60000), rss, heap,
                            page.redrawCount());
                std::fflush(stdout);
                if (rss10 == 0) {
                    rss10 = rss;
                    heap10 = heap;
                }
            }
        }
    });
    const long rss1 = qn::bench::RssKb();
    const long heap1 = HeapKb();
    std::printf(
        "program, %.2f h simulated in %.0f s of processor time, 4 cards refreshed, curve page "
        "shown, 32 curves over 600 s, %d redraws: resident %ld kB at start, %ld kB after 10 "
        "min, %ld kB at the end: growth after 10 min %ld kB (heap in use %ld -> %ld -> %ld kB: "
        "%+ld kB)\n",
        hours, qn::bench::CpuSeconds() - cpu0, page.redrawCount(), rss0, rss10, rss1, rss1 - rss10,
        heap0, heap10, heap1, heap1 - heap10);
    return 0;
}

int Flood(Tmainfrm& w, Gateway& gateway, int seconds, int batchMs, int pageIndex) {
    w.ui().PageControl1->setCurrentWidget(w.ui().TabSheet[static_cast<std::size_t>(pageIndex)]);
    QApplication::processEvents();
    constexpr int kRate = 10000;
    const int perBatch = kRate / 1000 * batchMs;
    std::uint32_t n = 0;
    const double cpu0 = qn::bench::CpuSeconds();
    const long heap0 = HeapKb();
    RunSimulated([&] {
        for (int ms = 0; ms < seconds * 1000; ms += batchMs) {
            Advance(batchMs);
            gateway.Write(qn::bench::FloodFrames(n, perBatch));
            n += static_cast<std::uint32_t>(perBatch);
            QApplication::processEvents();
        }
    });
    const double cpu = qn::bench::CpuSeconds() - cpu0;
    std::printf(
        "flood: %u frames in %d simulated s (every %d ms), page %d shown: processor %.3f s = "
        "%.2f %% of a core in real time; heap in use %+ld kB\n",
        n, seconds, batchMs, pageIndex, cpu, 100.0 * cpu / seconds, HeapKb() - heap0);
    return 0;
}

}  // namespace

// Every clock of the process but the processor-time ones stands still but
// for the simulated time: its first reading plus gAheadNs. The program's
// view of time is the simulation's alone, however slowly it runs (under
// valgrind, say).
extern "C" int clock_gettime(clockid_t id, timespec* ts) {
    using Real = int (*)(clockid_t, timespec*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    if (id == CLOCK_PROCESS_CPUTIME_ID || id == CLOCK_THREAD_CPUTIME_ID || id < 0 || id >= 16)
        return real(id, ts);
    static std::array<std::atomic<std::int64_t>, 16> first{};
    std::int64_t base = first[static_cast<std::size_t>(id)].load();
    if (base == 0) {
        const int rc = real(id, ts);
        if (rc != 0) return rc;
        std::int64_t now = std::int64_t{ts->tv_sec} * 1000000000 + ts->tv_nsec;
        first[static_cast<std::size_t>(id)].compare_exchange_strong(base, now);
        base = first[static_cast<std::size_t>(id)].load();
    }
    const std::int64_t ns = base + gAheadNs.load();
    ts->tv_sec = static_cast<time_t>(ns / 1000000000);
    ts->tv_nsec = static_cast<long>(ns % 1000000000);
    return 0;
}

// The wall clock (QDateTime reads it this way), the same.
extern "C" int gettimeofday(timeval* tv, void*) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = static_cast<suseconds_t>(ts.tv_nsec / 1000);
    return 0;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString mode = args.value(1);
    auto number = [&](int i, double otherwise) {
        bool ok = false;
        const double v = args.value(i).toDouble(&ok);
        return ok ? v : otherwise;
    };
    const double hours = number(2, 1.0);
    const int seconds = static_cast<int>(number(2, 10));
    const int batchMs = static_cast<int>(number(3, 1));
    const int pageIndex = static_cast<int>(number(4, 1));
    const bool hourOk = mode == QStringLiteral("hour") && hours > 0;
    const bool floodOk = mode == QStringLiteral("flood") && seconds > 0 && batchMs >= 1 &&
                         batchMs <= 100 && pageIndex >= 1 && pageIndex <= 5;
    if (!hourOk && !floodOk) {
        std::fprintf(stderr,
                     "usage: program_sim hour [hours] | flood [seconds] [batch-ms] [page 1-5]\n");
        return 2;
    }

    QTemporaryDir dir;
    Gateway gateway;
    const QString ini = dir.filePath(QStringLiteral("qnpmsm.ini"));
    // The network link selected, to the gateway on 127.0.0.1.
    if (!qn::bench::WriteLoopbackIni(ini, gateway.port())) return 1;

    Tmainfrm::Options o;
    o.settingsPath = ini;
    o.decimalSeparator = '.';
    o.prompter = std::make_unique<qn::bench::PrintingPrompter>();
    o.logFolder = dir.path();
    Tmainfrm w(std::move(o));
    w.show();
    // The first showing selects the first page and connects, from the event
    // loop; the connection needs no timer, so the frozen clock does not hold it.
    for (int waited = 0; !(gateway.connected() && w.networkLink()->isOpen()); ++waited) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (waited > 5000) {
            std::fprintf(stderr, "program_sim: the window did not connect\n");
            return 1;
        }
    }
    return mode == QStringLiteral("hour") ? Hour(w, gateway, hours)
                                          : Flood(w, gateway, seconds, batchMs, pageIndex);
}
