// A program that only writes log rows, for the tests that kill it:
//   log_writer <folder> <rows>   writes that many rows, says "done", then waits
//   log_writer <folder> forever  writes rows until killed
// After each row's insert has returned it prints the row's number, so the
// test knows which rows the program had been told were written.

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstring>

#include "currentlog/log_store.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: log_writer <folder> <rows>|forever\n");
        return 2;
    }
    qn::LogStore store(QDir(QString::fromLocal8Bit(argv[1])).filePath(qn::kLogFileName));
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
