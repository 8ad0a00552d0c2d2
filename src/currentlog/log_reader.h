#pragma once
// The log read by another program than the one that writes it (the command
// line): one read of one snapshot, row by row, so a log of a million rows
// costs no more memory than a row; the newest rows alone for a tail. Only
// ever a reader: opened read-only and never as an unchanging file, because
// the window may be writing it, and a file read without its locks can show
// rows that are later rolled back. A writer's lock is waited out, for a
// bounded time, or reported. The damage check is the window's (SQLite's
// quick check), run inside the same read.
//
// It talks to SQLite directly, as the file check does: a row at a time
// without Qt SQL's copies, and a busy handler that can say it is waiting.

#include <QString>
#include <functional>
#include <optional>

#include "currentlog/log_file_check.h"
#include "currentlog/log_store.h"

struct sqlite3;

namespace qn {

class LogReader {
  public:
    enum class Status {
        kOk,
        kMissing,  // no such file
        kLocked,   // another program kept its write lock past the wait
        kFailed,   // not a log, unreadable, damaged beyond reading anything
    };

    explicit LogReader(QString path);
    ~LogReader();
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // Opens the file and starts one read: every later call sees the same
    // rows. Waits up to `lockWaitMs` for another program's write lock;
    // `waiting` runs once when the wait begins.
    Status Open(int lockWaitMs, const std::function<void()>& waiting = {});
    // Asked while a lock is waited out: true gives up the wait at once.
    void SetStop(std::function<bool()> stop) { stop_ = std::move(stop); }
    // Why Open or a read failed, in the operator's words with SQLite's after.
    const QString& errorText() const { return error_; }

    using Row = std::function<bool(const LogRecord&)>;  // false: stop
    // Every row, newest first, until `row` says stop. Rows on damaged pages
    // are passed over and the scan goes on past them (partial() says so).
    // False when nothing could be read at all, or when stopped.
    bool NewestFirst(const Row& row);
    // Rows on damaged pages were passed over by the last read.
    bool partial() const { return partial_; }

    // The window's damage check of the whole file, inside this read.
    LogCheck Check();

    // The sentence the window shows for a damaged log, and for rows that
    // could not be read.
    static QString DamagedText(const QString& problem);
    static QString PartialText(qint64 shown);

  private:
    bool Readable(qint64 below);
    QString Describe(int rc) const;

    QString path_;
    sqlite3* db_ = nullptr;
    bool inRead_ = false;
    bool partial_ = false;
    bool stopped_ = false;
    QString error_;
    int lockWaitMs_ = 0;
    std::function<void()> waiting_;
    std::function<bool()> stop_;
    bool saidWaiting_ = false;
    qint64 waitStart_ = 0;
    friend int LogReaderBusy(void* self, int count);
};

}  // namespace qn
