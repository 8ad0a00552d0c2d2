#include "currentlog/log_reader.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <chrono>
#include <limits>
#include <thread>

namespace qn {
namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

const char* const kNewest =
    "select ID, cardid, speed, IQ, IU, IV, dtim from qncur where ID < ?1 order by ID desc";
const char* const kProbe = "select ID from qncur where ID < ?1 order by ID desc limit 1";

qint64 SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A statement that finalizes itself.
struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

}  // namespace

// SQLite asks this while another program holds a lock the read needs: wait
// in short steps, say so once, give up at the bound.
int LogReaderBusy(void* self, int count) {
    auto* r = static_cast<LogReader*>(self);
    if (count == 0) r->waitStart_ = SteadyMs();
    if (SteadyMs() - r->waitStart_ >= r->lockWaitMs_) return 0;
    if (r->stop_ && r->stop_()) return 0;
    if (!r->saidWaiting_) {
        r->saidWaiting_ = true;
        if (r->waiting_) r->waiting_();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(count < 10 ? 5 : 25));
    return 1;
}

LogReader::LogReader(QString path) : path_(std::move(path)) {}

LogReader::~LogReader() {
    if (db_) {
        if (inRead_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
}

QString LogReader::Describe(int rc) const {
    const QString words =
        db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    return DescribeLogError(rc & 0xFF, words);
}

LogReader::Status LogReader::Open(int lockWaitMs, const std::function<void()>& waiting) {
    lockWaitMs_ = lockWaitMs;
    waiting_ = waiting;
    if (!QFileInfo::exists(path_)) {
        error_ = U("没有记录数据库：") + path_;
        return Status::kMissing;
    }
    // Read-only, with the file's locks and journal: never immutable=1.
    const QByteArray uri =
        QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded).toUtf8() + "?mode=ro";
    int rc =
        sqlite3_open_v2(uri.constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        error_ = U("无法打开记录数据库：") + Describe(rc);
        return Status::kFailed;
    }
    sqlite3_busy_handler(db_, &LogReaderBusy, this);
    // More of the damage SQLite can see on the pages it reads.
    sqlite3_exec(db_, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
    // One read: the shared lock is taken by the first statement and held to
    // the end, so the rows, the check and the count are of one moment.
    rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        inRead_ = true;
        Statement s;
        rc = sqlite3_prepare_v2(db_, "select count(*) from sqlite_schema where name='qncur'", -1,
                                &s.st, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s.st);
        if (rc == SQLITE_ROW) {
            if (sqlite3_column_int(s.st, 0) == 1) return Status::kOk;
            error_ = U("无法读取记录数据库：") + DescribeLogError(1, U("no table qncur"));
            return Status::kFailed;
        }
    }
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
        error_ = U("记录数据库被其他程序锁定，等待 %1 秒后仍未释放，没有读取任何记录")
                     .arg(lockWaitMs_ / 1000.0);
        return Status::kLocked;
    }
    error_ = U("无法读取记录数据库：") + Describe(rc);
    return Status::kFailed;
}

bool LogReader::Readable(qint64 below) {
    Statement s;
    if (sqlite3_prepare_v2(db_, kProbe, -1, &s.st, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_int64(s.st, 1, below);
    const int rc = sqlite3_step(s.st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool LogReader::NewestFirst(const Row& row) {
    partial_ = false;
    if (!db_ || !inRead_) return false;
    // Newest first by ID. A scan that meets a damaged page stops there; the
    // next readable place below it is found by seeking ever further (the
    // table's tree leads past a damaged leaf), then as near as a halving
    // search gets, and the scan goes on from there: only the rows on damaged
    // pages are missing.
    qint64 before = std::numeric_limits<qint64>::max();
    bool any = false;
    int firstError = SQLITE_OK;
    for (;;) {
        Statement s;
        int rc = sqlite3_prepare_v2(db_, kNewest, -1, &s.st, nullptr);
        if (rc != SQLITE_OK) {
            error_ = U("无法读取记录数据库：") + Describe(rc);
            return false;
        }
        sqlite3_bind_int64(s.st, 1, before);
        while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
            LogRecord r;
            r.id = sqlite3_column_int64(s.st, 0);
            for (int c = 0; c < kLogTextColumns; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.st, c + 1));
                const int bytes = sqlite3_column_bytes(s.st, c + 1);
                r.text[static_cast<std::size_t>(c)] =
                    text ? QString::fromUtf8(text, bytes) : QString();
            }
            before = r.id;
            any = true;
            if (!row(r)) return false;
        }
        if (rc == SQLITE_DONE) break;
        if (firstError == SQLITE_OK) {
            firstError = rc;
            error_ = U("无法读取记录数据库：") + Describe(rc);
        }
        // A lock or a failure of the disk is not damage: nothing to skip.
        if ((rc & 0xFF) != SQLITE_CORRUPT && (rc & 0xFF) != SQLITE_NOTADB) return false;
        partial_ = true;
        qint64 bad = before, step = 1, good = -1;
        for (;;) {
            const qint64 x = before - step < 1 || step > (qint64(1) << 62) ? 1 : before - step;
            if (Readable(x)) {
                good = x;
                break;
            }
            bad = x;
            if (x == 1) break;
            step *= 2;
        }
        if (good < 0) break;  // nothing below can be reached
        while (bad - good > 1) {
            const qint64 mid = good + (bad - good) / 2;
            (Readable(mid) ? good : bad) = mid;
        }
        before = good;
    }
    return any || firstError == SQLITE_OK;
}

LogCheck LogReader::Check() {
    LogCheck c;
    if (!db_ || !inRead_) return c;
    Statement s;
    QStringList lines;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check(20)", -1, &s.st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.st, 0));
            if (text) lines << QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
    }
    const int primary = rc & 0xFF;
    if (primary == SQLITE_DONE) {
        if (lines == QStringList{QStringLiteral("ok")}) {
            c.result = LogCheck::Result::kSound;
            return c;
        }
        c.result = LogCheck::Result::kDamaged;
        // The line naming the database says nothing about the damage.
        for (const QString& l : lines)
            if (!l.startsWith(QLatin1String("*** "))) c.problems << l;
        if (c.problems.isEmpty()) c.problems = lines;
    } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        c.result = LogCheck::Result::kDamaged;
        c.problems << QString::fromUtf8(sqlite3_errmsg(db_));
    } else {
        c.result = LogCheck::Result::kFailed;
        c.code = primary;
        c.problems << QString::fromUtf8(sqlite3_errmsg(db_));
    }
    return c;
}

QString LogReader::DamagedText(const QString& problem) {
    return U("记录数据库已损坏（%1）").arg(problem);
}

QString LogReader::PartialText(qint64 shown) {
    return U("有损坏的记录无法读出，只输出了能读出的 %1 行").arg(shown);
}

}  // namespace qn
