// Start to exit of `qnpmsm-cli live 1` against qnpmsm-sim over loopback TCP:
// the time a script waits for one card's live values (goal: under 150 ms).
//
//   bench_cli_live [runs]        (default 30)
//   bench_cli_live log [rows]    (default 1000000)
//
// Each run is the whole program as a script starts it: exec, connect, the
// request, all eight live frames, the table, exit. Prints every run's wall
// time, then the median, the fastest and the slowest.
//
// `log`: a log of `rows` rows in a folder of its own (the window's WAL file,
// made by SQLite), then `log tail -n 3` and `log export` of it under
// /usr/bin/time -v: wall time and peak memory of each (goals: tail under
// 100 ms, export memory flat, whatever the rows).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Wall time and peak memory of the program's run as /usr/bin/time -v tells them.
int TimeCli(const QString& program, const QStringList& args, const char* what) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("/usr/bin/time"), QStringList{"-v", program} + args);
    if (!p.waitForFinished(600000)) return 1;
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const auto wall =
        QRegularExpression(QStringLiteral("Elapsed \\(wall clock\\) time.*: (\\S+)")).match(err);
    const auto rss =
        QRegularExpression(QStringLiteral("Maximum resident set size.*: (\\d+)")).match(err);
    const auto code = QRegularExpression(QStringLiteral("Exit status: (\\d+)")).match(err);
    std::printf("%-22s exit %s, wall %s, peak memory %.1f MB\n", what,
                code.captured(1).toUtf8().constData(), wall.captured(1).toUtf8().constData(),
                rss.captured(1).toDouble() / 1024.0);
    return code.captured(1) == QLatin1String("0") ? 0 : 1;
}

int LogBench(qint64 rows) {
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("qnpmsm-cli"));
    if (!QFile::copy(QStringLiteral(QNPMSM_CLI), program)) return 1;
    // The window's table and journal, rows as the window writes them.
    const QString sql =
        QStringLiteral(
            "PRAGMA journal_mode=WAL;"
            "CREATE TABLE qncur (ID INTEGER PRIMARY KEY AUTOINCREMENT, cardid VARCHAR(16), "
            "speed VARCHAR(16), IQ VARCHAR(16), IU VARCHAR(16), IV VARCHAR(16), dtim VARCHAR(64));"
            "INSERT INTO qncur(cardid,speed,IQ,IU,IV,dtim) "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ROWS) "
            "SELECT 1 + i % 4, 1500 - i % 7, '1.25', '0.50', '-0.75', "
            "'2026-12-18 08:' || printf('%02d:%02d.%03d', i / 60000 % 60, i / 1000 % 60, i % 1000) "
            "FROM n;")
            .replace(QStringLiteral("ROWS"), QString::number(rows));
    QProcess make;
    make.start(QStringLiteral("sqlite3"), {home.filePath(QStringLiteral("qnpmsmadmindb")), sql});
    if (!make.waitForFinished(600000) || make.exitCode() != 0) {
        std::fprintf(stderr, "bench_cli_live: sqlite3 could not make the log: %s\n",
                     make.readAllStandardError().constData());
        return 1;
    }
    std::printf(
        "a log of %lld rows, %.1f MB\n", static_cast<long long>(rows),
        static_cast<double>(QFileInfo(home.filePath(QStringLiteral("qnpmsmadmindb"))).size()) /
            1e6);
    int failed = 0;
    for (int i = 0; i < 3; ++i)
        failed += TimeCli(program, {"log", "tail", "-n", "3"}, "log tail -n 3");
    for (int i = 0; i < 2; ++i)
        failed += TimeCli(program, {"log", "export", home.filePath(QStringLiteral("log.csv"))},
                          "log export");
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "log")
        return LogBench(argc > 2 ? std::max<qint64>(1, std::atoll(argv[2])) : 1000000);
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
