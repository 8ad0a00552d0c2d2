// Start to exit of `qnpmsm-cli live 1` against qnpmsm-sim over loopback TCP:
// the time a script waits for one card's live values (goal: under 150 ms).
//
//   bench_cli_live [runs]   (default 30)
//
// Each run is the whole program as a script starts it: exec, connect, the
// request, all eight live frames, the table, exit. Prints every run's wall
// time, then the median, the fastest and the slowest.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    QProcess sim;
    sim.start(QStringLiteral(QNPMSM_SIM), {QStringLiteral("--tcp"), QStringLiteral("0")});
    QByteArray ready;
    while (!ready.contains('\n') && sim.waitForReadyRead(10000))
        ready += sim.readAllStandardOutput();
    const auto port =
        QRegularExpression(QStringLiteral("tcp=127\\.0\\.0\\.1:(\\d+)")).match(QString(ready));
    if (!port.hasMatch()) {
        std::fprintf(stderr, "bench_cli_live: qnpmsm-sim did not report ready\n");
        return 1;
    }
    const QStringList args = {QStringLiteral("--tcp"),
                              QStringLiteral("127.0.0.1:") + port.captured(1),
                              QStringLiteral("live"), QStringLiteral("1")};

    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QProcess cli;
        QElapsedTimer clock;
        clock.start();
        cli.start(QStringLiteral(QNPMSM_CLI), args);
        if (!cli.waitForFinished(10000) || cli.exitCode() != 0) {
            std::fprintf(stderr, "bench_cli_live: run %d failed: %s\n", i + 1,
                         cli.readAllStandardError().constData());
            return 1;
        }
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        std::printf("run %2d: %6.1f ms\n", i + 1, ms.back());
    }
    sim.terminate();
    sim.waitForFinished(5000);

    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2
                              ? sorted[sorted.size() / 2]
                              : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    std::printf(
        "qnpmsm-cli live 1, start to exit, %d runs: median %.1f ms, fastest %.1f ms, "
        "slowest %.1f ms (goal: under 150 ms)\n",
        runs, median, sorted.front(), sorted.back());
    return 0;
}
