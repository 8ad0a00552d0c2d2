// The log's write-ahead journal under a long flood of rows: rows are handed
// to the log from the event loop as fast as it turns (or at a given rate),
// as the window does while decoding, and the log's writer commits them as
// fast as it can, each commit pressed to disk. Every 10 ms the size of the
// journal file is sampled.
//
//   log_wal_flood [seconds=60] [rows per second=0: as fast as possible] [folder]
//
// Prints rows handed over and committed per second, rows dropped past the
// bound of rows kept, the largest and the last journal size and the
// database's size. The folder defaults to a temporary one on the same disk
// as the system's temp.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "currentlog/current_log.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rate = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
    std::unique_ptr<QTemporaryDir> temp;
    QString folder;
    if (argc > 3) {
        folder = QString::fromLocal8Bit(argv[3]);
    } else {
        temp = std::make_unique<QTemporaryDir>();
        folder = temp->path();
    }
    qn::CurrentLog log(folder);
    if (!log.OpenLogDatabase()) {
        std::fprintf(stderr, "log: %s\n", qPrintable(log.StatusText()));
        return 1;
    }
    const QString db = QDir(folder).filePath(QString::fromLatin1(qn::kLogFileName));
    const QString wal = db + QStringLiteral("-wal");

    QElapsedTimer clock;
    qint64 rows = 0, largest = 0;
    QTimer work;
    work.setTimerType(Qt::PreciseTimer);
    // As fast as possible: a batch per turn of the loop, as a flood of frames
    // hands the decoder several reports per read.
    // At a given rate: every millisecond its share (above 1,000 rows/s), or
    // a row every so many milliseconds.
    const int batch = rate == 0 ? 8 : std::max(1, rate / 1000);
    work.setInterval(rate == 0 ? 0 : std::max(1, 1000 / rate));
    QObject::connect(&work, &QTimer::timeout, &app, [&] {
        for (int i = 0; i < batch; ++i) {
            const QString t = QString::number(rows);
            log.InsertCurrentRecord(QStringLiteral("1"), t, QStringLiteral("1.25"),
                                    QStringLiteral("-0.50"), QStringLiteral("0.75"));
            ++rows;
        }
    });
    QTimer sample;
    sample.setInterval(10);
    QObject::connect(&sample, &QTimer::timeout, &app, [&] {
        largest = std::max(largest, QFileInfo(wal).size());
        if (clock.elapsed() >= seconds * 1000LL) app.quit();
    });
    QTimer progress;
    progress.setInterval(10000);
    QObject::connect(&progress, &QTimer::timeout, &app, [&] {
        std::printf("%5.0f s: %lld rows, journal %.2f MB (largest %.2f MB)\n",
                    static_cast<double>(clock.elapsed()) / 1000.0, rows,
                    static_cast<double>(QFileInfo(wal).size()) / 1e6,
                    static_cast<double>(largest) / 1e6);
        std::fflush(stdout);
    });
    clock.start();
    work.start();
    sample.start();
    progress.start();
    app.exec();

    const double s = static_cast<double>(clock.elapsed()) / 1000.0;
    log.Flush(60000);
    const qn::RowWriter::State w = log.writerState();
    std::printf(
        "rows handed over %lld in %.1f s (%.0f rows/s), committed %lld (%.0f rows/s), "
        "dropped %lld\n"
        "journal: largest %.2f MB, at the end %.2f MB (limit %.2f MB)\n"
        "database %.2f MB\n",
        rows, s, static_cast<double>(rows) / s, w.committed, static_cast<double>(w.committed) / s,
        log.unwritten(), static_cast<double>(largest) / 1e6,
        static_cast<double>(QFileInfo(wal).size()) / 1e6,
        static_cast<double>(log.store().durability().journalSizeLimit) / 1e6,
        static_cast<double>(QFileInfo(db).size()) / 1e6);
    return 0;
}
