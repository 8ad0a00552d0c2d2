// A program that only writes log rows, for the tests that kill it:
//   log_writer <folder> <rows>   writes that many rows, says "done", then waits
//   log_writer <folder> forever  writes rows until killed
// After each row's insert has returned it prints the row's number, so the
// test knows which rows the program had been told were written.
//   log_writer <folder> client   another program's client: opens the log
//                                read-write, adds one row, closes, ends
//   log_writer <folder> flood    the window's log under a flood: 20 rows a
//                                millisecond handed to the log's writer, and
//                                every 10 ms "committed N", the rows its
//                                writer has committed so far; until killed
//   log_writer <folder> status   opens the window's log, waits for its check,
//                                writes one row and prints the status

#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "currentlog/current_log.h"
#include "currentlog/log_store.h"

namespace {

int Client(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db,
                                "select count(*) from qncur;"
                                "insert into qncur(cardid, speed) values('outside', 'x');",
                                nullptr, nullptr, &error);
    if (rc != SQLITE_OK) std::fprintf(stderr, "exec: %s\n", error ? error : "?");
    sqlite3_free(error);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

int Flood(QCoreApplication& app, const QString& folder) {
    qn::CurrentLog log(folder);
    if (!log.OpenLogDatabase()) {
        std::fprintf(stderr, "open: %s\n", qPrintable(log.StatusText()));
        return 1;
    }
    long n = 0;
    QTimer rows;
    rows.setTimerType(Qt::PreciseTimer);
    QObject::connect(&rows, &QTimer::timeout, &app, [&] {
        for (int i = 0; i < 20; ++i) {
            const QString text = QString::number(++n);
            log.InsertCurrentRecord(QStringLiteral("1"), text, text, text, text);
        }
    });
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        const qn::RowWriter::State w = log.writerState();
        std::printf("committed %lld dropped %lld\n", w.committed, log.unwritten());
        std::fflush(stdout);
    });
    rows.start(1);
    report.start(10);
    return app.exec();
}

int Status(QCoreApplication& app, const QString& folder) {
    qn::CurrentLog log(folder);
    log.OpenLogDatabase();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (log.checking()) return;
        log.InsertCurrentRecord(QStringLiteral("1"), QStringLiteral("status"), {}, {}, {});
        log.Flush(5000);
        std::printf("%s\n", qPrintable(log.StatusText()));
        app.quit();
    });
    poll.start(10);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: log_writer <folder> <rows>|forever|client|flood|status\n");
        return 2;
    }
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(qn::kLogFileName);
    if (std::strcmp(argv[2], "client") == 0) return Client(path);
    if (std::strcmp(argv[2], "flood") == 0) return Flood(app, QString::fromLocal8Bit(argv[1]));
    if (std::strcmp(argv[2], "status") == 0) return Status(app, QString::fromLocal8Bit(argv[1]));
    qn::LogStore store(path);
    if (!store.Open()) {
        std::fprintf(stderr, "open: %s\n", qPrintable(store.errorText()));
        return 1;
    }
    const bool endless = std::strcmp(argv[2], "forever") == 0;
    const long rows = endless ? -1 : std::atol(argv[2]);
    for (long n = 1; endless || n <= rows; ++n) {
        const QString text = QString::number(n);
        if (!store.InsertCurrentRecord(QStringLiteral("1"), text, text, text, text, text)) {
            std::fprintf(stderr, "insert %ld: %s\n", n, qPrintable(store.errorText()));
            return 1;
        }
        std::printf("%ld\n", n);
        std::fflush(stdout);
    }
    std::printf("done\n");
    std::fflush(stdout);
    // Stay with the database open, as a running program does, until killed.
    for (;;) pause();
}
