#include "currentlog/log_file_check.h"

#include <sqlite3.h>

#include <QMetaObject>
#include <QUrl>
#include <mutex>

namespace qn {

struct LogFileCheck::Job {
    std::mutex mutex;
    sqlite3* db = nullptr;  // while a check reads, so that Stop can interrupt it
    bool stopped = false;
    Done done;
};

namespace {

// At most this many problems are listed; one is enough to stop writing.
constexpr int kMaxProblems = 20;

LogCheck Failed(int code, const char* words) {
    LogCheck c;
    c.result = LogCheck::Result::kFailed;
    c.code = code & 0xFF;
    if (words && *words) c.problems << QString::fromUtf8(words);
    return c;
}

LogCheck CheckOnce(const QString& path, bool immutable, LogFileCheck::Job* job) {
    QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + "?mode=ro";
    if (immutable) uri += "&immutable=1";
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        LogCheck c = Failed(rc, db ? sqlite3_errmsg(db) : nullptr);
        sqlite3_close(db);
        return c;
    }
    if (job) {
        const std::lock_guard<std::mutex> lock(job->mutex);
        if (job->stopped) {
            sqlite3_close(db);
            return Failed(SQLITE_INTERRUPT, nullptr);
        }
        job->db = db;
    }
    // Another program's write lock: reported as such at once, not waited out.
    sqlite3_busy_timeout(db, 20);

    LogCheck c;
    QStringList lines;
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(20)", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // A row may hold several problems, one a line.
            if (text && lines.size() < kMaxProblems)
                lines << QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
    }
    const int primary = rc & 0xFF;
    if (primary == SQLITE_DONE) {
        if (lines == QStringList{QStringLiteral("ok")}) {
            c.result = LogCheck::Result::kSound;
        } else {
            c.result = LogCheck::Result::kDamaged;
            // The line naming the database says nothing about the damage.
            for (const QString& l : lines)
                if (!l.startsWith(QLatin1String("*** "))) c.problems << l;
            if (c.problems.isEmpty()) c.problems = lines;
        }
    } else if (primary == SQLITE_CORRUPT) {
        // Damage that stops the check itself (the schema's page, say).
        c.result = LogCheck::Result::kDamaged;
        c.problems << QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        c = Failed(rc, sqlite3_errmsg(db));
    }
    sqlite3_finalize(st);
    if (job) {
        const std::lock_guard<std::mutex> lock(job->mutex);
        job->db = nullptr;
    }
    sqlite3_close(db);
    return c;
}

LogCheck CheckWith(const QString& path, bool immutable, LogFileCheck::Job* job) {
    if (immutable) {
        LogCheck c = CheckOnce(path, true, job);
        c.immutable = true;
        return c;
    }
    LogCheck c = CheckOnce(path, false, job);
    // A WAL log in a read-only place: it can be read only as it stands,
    // without making the journal's index beside it.
    if (c.result == LogCheck::Result::kFailed &&
        (c.code == SQLITE_READONLY || c.code == SQLITE_CANTOPEN)) {
        LogCheck again = CheckOnce(path, true, job);
        if (again.result != LogCheck::Result::kFailed) {
            again.immutable = true;
            return again;
        }
    }
    return c;
}

}  // namespace

LogFileCheck::LogFileCheck(QObject* parent) : QObject(parent) {}

LogFileCheck::~LogFileCheck() {
    Stop();
}

LogCheck LogFileCheck::Run(const QString& path, bool immutable) {
    return CheckWith(path, immutable, nullptr);
}

void LogFileCheck::Stop() {
    if (job_) {
        const std::lock_guard<std::mutex> lock(job_->mutex);
        job_->stopped = true;
        if (job_->db) sqlite3_interrupt(job_->db);
    }
    if (thread_.joinable()) thread_.join();
    job_.reset();
}

void LogFileCheck::Start(const QString& path, bool immutable, Done done) {
    Stop();
    auto job = std::make_shared<Job>();
    job->done = std::move(done);
    job_ = job;
    thread_ = std::thread([this, job, path, immutable] {
        const LogCheck result = CheckWith(path, immutable, job.get());
        // Posted while this object is alive: Stop joins the thread before
        // the object goes, and a posted call dies with its object.
        QMetaObject::invokeMethod(
            this,
            [this, job, result] {
                if (job != job_) return;  // a newer check took its place
                thread_.join();           // it has posted this and is ending
                job_.reset();
                if (job->done) job->done(result);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace qn
