// The whole program through one simulated hour: four cards answering the
// automatic refresh (one live reply every 830 ms, each card every 3.3 s)
// with their motors running, the curve page shown with all 32 curves over its
// widest window, the log taking card 1's values. Resident memory and the
// allocator's bytes in use every ten simulated minutes, and the growth after
// the first ten.
//
//   program_hour [hours]          (default 1; offscreen unless
//                                  QT_QPA_PLATFORM says otherwise)
//
// The hour passes in a minute or two: this program's clock runs ahead of the
// real one. Every clock the toolkit, the standard library and the program
// read goes through clock_gettime or gettimeofday, which are replaced here by
// ones that add the simulated time passed; the toolkit's timers fire on it as
// they would over an hour, and the log's rows bear the simulated times. The replies go into the
// window's decoder as a link hands them over (no link, no simulator process).

#include <dlfcn.h>
#include <malloc.h>
#include <sys/time.h>
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/mainu.h"
#include "curves/curve_page.h"
#include "load_support.h"
#include "recorded_replies.h"

namespace {

std::atomic<std::int64_t> gAheadNs{0};

}  // namespace

// Every clock of the process but the processor-time ones runs gAheadNs ahead.
extern "C" int clock_gettime(clockid_t id, timespec* ts) {
    using Real = int (*)(clockid_t, timespec*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int rc = real(id, ts);
    if (rc != 0 || id == CLOCK_PROCESS_CPUTIME_ID || id == CLOCK_THREAD_CPUTIME_ID) return rc;
    const std::int64_t ns = std::int64_t{ts->tv_sec} * 1000000000 + ts->tv_nsec + gAheadNs.load();
    ts->tv_sec = static_cast<time_t>(ns / 1000000000);
    ts->tv_nsec = static_cast<long>(ns % 1000000000);
    return rc;
}

extern "C" int gettimeofday(timeval* tv, void* tz) {
    using Real = int (*)(timeval*, void*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "gettimeofday"));
    const int rc = real(tv, tz);
    if (rc != 0) return rc;
    const std::int64_t us =
        std::int64_t{tv->tv_sec} * 1000000 + tv->tv_usec + gAheadNs.load() / 1000;
    tv->tv_sec = static_cast<time_t>(us / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(us % 1000000);
    return rc;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double hours = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 1.0;
    if (hours <= 0) {
        std::fprintf(stderr, "usage: program_hour [hours]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("qnpmsm.ini"));
    // No link selected; the gateway, were one chosen, on this machine.
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write("[ipset]\nsvrip=127.0.0.1\nsvrprt=2000\n[conselect]\nusecom=0\nuseip=0\n") <= 0)
        return 1;
    f.close();

    Tmainfrm::Options o;
    o.settingsPath = ini;
    o.decimalSeparator = '.';
    o.prompter = std::make_unique<qn::bench::PrintingPrompter>();
    o.logFolder = dir.path();
    Tmainfrm w(std::move(o));
    qn::CurvePage& page = w.curvePage();
    for (int card = 1; card <= 4; ++card) page.cardBox[card]->setChecked(true);
    for (QCheckBox* b : page.variableBox) b->setChecked(true);
    page.SetWindowSeconds(600);  // the widest window: the most points per redraw
    w.show();
    // The first showing selects the first page, from the event loop.
    QApplication::processEvents();
    w.PageControl1->setCurrentWidget(w.TabSheet[5]);
    QApplication::processEvents();
    if (!page.isVisible()) {
        std::fprintf(stderr, "program_hour: the curve page is not shown\n");
        return 1;
    }

    const auto replies = qn::bench::RecordReplies(400);
    constexpr std::int64_t kStepMs = 830;
    const std::int64_t endMs = static_cast<std::int64_t>(hours * 3600 * 1000);
    auto heapKb = [] { return static_cast<long>(mallinfo2().uordblks / 1024); };
    const long rss0 = qn::bench::RssKb();
    const long heap0 = heapKb();
    long rss10 = 0;
    long heap10 = 0;
    const double cpu0 = qn::bench::CpuSeconds();
    std::size_t next = 0;
    for (std::int64_t now = 0; now < endMs; now += kStepMs) {
        gAheadNs += kStepMs * 1000000;
        const std::vector<std::uint8_t>& r = replies[next];
        w.DecodeFrames(
            QByteArray(reinterpret_cast<const char*>(r.data()), static_cast<qsizetype>(r.size())));
        next = (next + 1) % replies.size();
        // Timers due (the redraw among them), then the paint they asked for.
        QApplication::processEvents();
        QApplication::processEvents();
        if (now / 600000 != (now + kStepMs) / 600000) {
            const long rss = qn::bench::RssKb();
            const long heap = heapKb();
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
    const long rss1 = qn::bench::RssKb();
    const long heap1 = heapKb();
    std::printf(
        "program, %.2f h simulated in %.0f s of processor time, 4 cards every 3320 ms, curve "
        "page shown, 32 curves over 600 s, %d redraws: resident %ld kB at start, %ld kB after "
        "10 min, %ld kB at the end: growth after 10 min %ld kB (heap in use %ld -> %ld -> %ld "
        "kB: %+ld kB)\n",
        hours, qn::bench::CpuSeconds() - cpu0, page.redrawCount(), rss0, rss10, rss1, rss1 - rss10,
        heap0, heap10, heap1, heap1 - heap10);
    return 0;
}
