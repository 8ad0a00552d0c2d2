// The curve page on its own under the load of four cards refreshed
// automatically with all eight variables plotted, fed with decoded replies
// of the simulated cards (no link, no window around it).
//
//   curve_page_load cpu [seconds]   real time (default 60): processor time of
//                                   the process as a share of one core
//   curve_page_load memory [hours] [ms]
//                                   simulated time (default 1 h): resident
//                                   memory every ten minutes, redrawing every
//                                   simulated second with the 10-minute
//                                   window; each card answers every `ms`
//                                   (default 3320, the four-card refresh;
//                                   830 is one card's rate, for all four)
//
// The replies come at the rate of the automatic refresh with four cards
// ticked: one card every 830 ms, each card every 3.3 s.

#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "catalogue/catalogue.h"
#include "curves/curve_page.h"
#include "link/frames.h"
#include "load_support.h"
#include "operator/prompter.h"
#include "recorded_replies.h"

using namespace qn::bench;

namespace {

void PlotEverything(qn::CurvePage& page) {
    for (int card = 1; card <= 4; ++card) page.cardBox[card]->setChecked(true);
    for (QCheckBox* b : page.variableBox) b->setChecked(true);
}

int Cpu(int seconds) {
    PrintingPrompter prompter;
    qn::CurvePage::Options o;
    qn::CurvePage page(prompter, std::move(o));
    page.resize(1040, 600);
    PlotEverything(page);
    page.show();
    qn::Catalogue cat = qn::Catalogue::Standard();
    const auto replies = RecordReplies(400);
    std::size_t next = 0;
    QTimer feed;
    feed.setInterval(830);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        page.Feed(qn::DecodeFrames(cat, replies[next], '.'));
        next = (next + 1) % replies.size();
    });
    // Past start-up (fonts, first layout) before measuring.
    QTimer::singleShot(2000, [&] { feed.start(); });
    QElapsedTimer wall;
    double cpu0 = 0;
    QTimer::singleShot(3000, [&] {
        cpu0 = CpuSeconds();
        wall.start();
        QTimer::singleShot(seconds * 1000, [&] { QApplication::quit(); });
    });
    QApplication::exec();
    const double cpu = CpuSeconds() - cpu0;
    const double real = static_cast<double>(wall.elapsed()) / 1000.0;
    std::printf(
        "curve page, 4 cards x 8 variables, %.1f s: cpu %.3f s = %.2f %% of one core, "
        "%d redraws\n",
        real, cpu, 100.0 * cpu / real, page.redrawCount());
    return 0;
}

int Memory(double hours, int everyMs) {
    PrintingPrompter prompter;
    std::int64_t now = 0;
    qn::CurvePage::Options o;
    o.clockMs = [&] { return now; };
    qn::CurvePage page(prompter, std::move(o));
    page.resize(1040, 600);
    PlotEverything(page);
    page.SetWindowSeconds(600);  // the widest window: the most points per redraw
    page.show();
    QApplication::processEvents();
    qn::Catalogue cat = qn::Catalogue::Standard();
    const auto replies = RecordReplies(400);
    const long start = RssKb();
    long afterTen = 0;
    std::size_t next = 0;
    const std::int64_t end = static_cast<std::int64_t>(hours * 3600 * 1000);
    // A reply every everyMs / 4 in turn: each card every everyMs.
    const std::int64_t stepMs = everyMs / 4;
    for (std::int64_t lastDraw = 0; now < end; now += stepMs) {
        page.Feed(qn::DecodeFrames(cat, replies[next], '.'));
        next = (next + 1) % replies.size();
        if (now - lastDraw >= 1000) {
            page.RedrawNow();
            QApplication::processEvents();
            lastDraw = now;
        }
        if (afterTen == 0 && now >= 10 * 60 * 1000) afterTen = RssKb();
        if (now % (10 * 60000) < stepMs)
            std::printf("%lld s: resident %ld kB, rings %zu kB\n",
                        static_cast<long long>(now / 1000), RssKb(), page.store().bytes() / 1024);
    }
    const long last = RssKb();
    std::printf(
        "curve page, %.2f h simulated, each card every %d ms, 32 curves, rings %zu kB: "
        "resident %ld kB at start, %ld kB after 10 min, %ld kB at the end; growth %ld kB "
        "from start, %ld kB after the window filled; %d redraws\n",
        hours, everyMs, page.store().bytes() / 1024, start, afterTen, last, last - start,
        last - afterTen, page.redrawCount());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QStringLiteral("cpu"))
        return Cpu(argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 60);
    if (mode == QStringLiteral("memory"))
        return Memory(argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.0,
                      argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 3320);
    std::fprintf(stderr, "usage: curve_page_load cpu [seconds] | memory [hours] [ms per card]\n");
    return 2;
}
