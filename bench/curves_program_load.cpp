// Processor time and resident memory of the whole program with the curve
// page shown, all four cards refreshed automatically and all eight variables
// of all four cards plotted, against qnpmsm-sim over loopback TCP with the
// four motors running.
//
//   curves_program_load [seconds]     (default 60)
//
// Runs the real window (offscreen unless QT_QPA_PLATFORM says otherwise) and
// prints, over the run after a 10 s start: processor time as a share of one
// core, the curve page's redraws, and resident memory at the start and the
// end of the run (with the peak in between).

#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/mainu.h"
#include "app/qnapplication.h"
#include "curves/curve_page.h"
#include "load_support.h"
#include "operator/prompter.h"

using namespace qn::bench;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qn::QnApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: curves_program_load [seconds]\n");
        return 2;
    }

    QTemporaryDir dir;
    QProcess sim;
    const int port = qn::bench::StartSimOverTcp(sim);
    const QString ini = dir.filePath(QStringLiteral("qnpmsm.ini"));
    if (port == 0 || !qn::bench::WriteLoopbackIni(ini, port)) return 1;

    Tmainfrm::Options o;
    o.settingsPath = ini;
    o.prompter = std::make_unique<qn::bench::PrintingPrompter>();
    o.logFolder = dir.path();
    Tmainfrm w(std::move(o));
    for (int n = 1; n <= 4; ++n) w.ui().CheckBox[static_cast<std::size_t>(n)]->setChecked(true);
    qn::CurvePage& page = w.curvePage();
    page.Build();  // its controls before its first showing
    for (int card = 1; card <= 4; ++card) page.cardBox[card]->setChecked(true);
    for (QCheckBox* b : page.variableBox) b->setChecked(true);
    w.show();  // the first showing connects to the gateway
    if (!QTest::qWaitFor(
            [&] { return w.ui().iptstxt->text() == QString::fromUtf8("网络已经连接"); }, 10000)) {
        std::fprintf(stderr, "the window did not connect\n");
        return 1;
    }
    // The four motors run, so every curve moves.
    for (int start : {5, 9, 13, 17}) w.ui().Button[static_cast<std::size_t>(start)]->click();
    w.ui().PageControl1->setCurrentWidget(w.ui().TabSheet[5]);
    QTest::qWait(10000);

    const long rss0 = RssKb();
    long peak = rss0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, RssKb()); });
    sampler.start(10000);
    const int redraws0 = page.redrawCount();
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    const long rss1 = RssKb();

    std::printf(
        "program, curve page shown, 4 cards refreshed, 32 curves, %.1f s: processor time %.3f s "
        "= %.2f %% of one core; %d redraws; resident %ld kB at start, %ld kB at the end (peak "
        "%ld kB), growth %ld kB; rings %zu kB\n",
        wall, cpu, 100.0 * cpu / wall, page.redrawCount() - redraws0, rss0, rss1,
        std::max(peak, rss1), rss1 - rss0, page.store().bytes() / 1024);
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
