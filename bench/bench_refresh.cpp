// Processor time of the program while the automatic refresh asks all four
// cards for their live values, against qnpmsm-sim over loopback TCP.
//
//   bench_refresh [seconds]     (default 60)
//
// Runs the real window (offscreen unless QT_QPA_PLATFORM says otherwise)
// with all four "自动刷新" boxes ticked, and prints the process's user and
// system time over the run as a share of one core, with the number of
// live-value requests the cards received.

#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/mainu.h"
#include "app/qnapplication.h"
#include "load_support.h"
#include "operator/prompter.h"

using namespace qn::bench;

namespace {

int LiveRequests(const QString& log) {
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return static_cast<int>(f.readAll().count(" 88 08 00 00 00 00 00"));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qn::QnApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: bench_refresh [seconds]\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("frames.log"));
    QProcess sim;
    const int port = qn::bench::StartSimOverTcp(sim, {QStringLiteral("--log"), log});
    const QString ini = dir.filePath(QStringLiteral("qnpmsm.ini"));
    if (port == 0 || !qn::bench::WriteLoopbackIni(ini, port)) return 1;

    Tmainfrm::Options o;
    o.settingsPath = ini;
    o.logFolder = dir.path();  // the log and any snapshot stay in the run's folder
    o.prompter = std::make_unique<qn::bench::PrintingPrompter>();
    Tmainfrm w(std::move(o));
    for (int n = 1; n <= 4; ++n) w.ui().CheckBox[static_cast<std::size_t>(n)]->setChecked(true);
    w.show();  // the first showing connects to the gateway
    if (!QTest::qWaitFor([&] { return LiveRequests(log) > 0; }, 10000)) {
        std::fprintf(stderr, "no live-value request reached the simulator\n");
        return 1;
    }

    const int before = LiveRequests(log);
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    const int requests = LiveRequests(log) - before;

    std::printf(
        "refresh of 4 cards for %.1f s: %d live requests (%.2f/s), "
        "processor time %.3f s = %.2f %% of one core\n",
        wall, requests, requests / wall, cpu, 100.0 * cpu / wall);
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
