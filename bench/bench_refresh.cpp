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
#include "app/prompter.h"
#include "app/qnapplication.h"

namespace {

// No box may stop the run: messages are counted and printed.
class CountingPrompter final : public qn::Prompter {
  public:
    void Tell(const QString& text) override {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    }
    bool Ask(const QString& text) override {
        Tell(text);
        return false;
    }
};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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
    sim.setProgram(QStringLiteral(QNPMSM_SIM));
    sim.setArguments({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--log"), log});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    QByteArray ready;
    while (!ready.contains('\n') && sim.waitForReadyRead(10000)) ready += sim.readAll();
    const auto m = QRegularExpression(QStringLiteral("tcp=127\\.0\\.0\\.1:(\\d+)"))
                       .match(QString::fromUtf8(ready));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "qnpmsm-sim did not come up: %s\n", ready.constData());
        return 1;
    }

    const QString ini = dir.filePath(QStringLiteral("qnpmsm.ini"));
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QStringLiteral("[ipset]\nsvrip=127.0.0.1\nsvrprt=%1\n[conselect]\nusecom=0\nuseip=1\n")
                .arg(m.captured(1))
                .toUtf8());
    f.close();

    Tmainfrm::Options o;
    o.settingsPath = ini;
    o.prompter = std::make_unique<CountingPrompter>();
    Tmainfrm w(std::move(o));
    for (int n = 1; n <= 4; ++n) w.CheckBox[static_cast<std::size_t>(n)]->setChecked(true);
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
