#include "currentlog/row_writer.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <algorithm>

#include "currentlog/current_log.h"

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <chrono>
#include <optional>
#include <vector>

namespace qn {

namespace {

constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

}  // namespace

RowWriter::RowWriter(QString path, LogDurability durability, int maxKept, Changed changed)
    : path_(std::move(path)),
      durability_(std::move(durability)),
      maxKept_(static_cast<std::size_t>(std::max(1, maxKept))),
      changed_(std::move(changed)) {
    thread_ = std::thread([this] { Run(); });
}

RowWriter::~RowWriter() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool RowWriter::Take(LogRowText row, qint64 ms) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (state_.damaged) {
            ++state_.discarded;
            return false;
        }
        if (rows_.size() >= maxKept_) {
            ++state_.dropped;
            return false;
        }
        rows_.push_back({std::move(row), ms});
        state_.kept = static_cast<qint64>(rows_.size());
        // Only a sleeping writer needs the wake-up call (a system call);
        // a busy one finds the row when its commit ends.
        wake = std::exchange(idle_, false);
    }
    if (wake) wake_.notify_one();
    return true;
}

bool RowWriter::Flush(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return rows_.empty() || state_.damaged;
    }) && !state_.damaged;
}

RowWriter::State RowWriter::state() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void RowWriter::Run() {
#ifdef Q_OS_LINUX
    // On a busy machine the window's thread comes first: the writer takes
    // a whole batch when it runs, the window one row at a time.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
#endif
    LogDurability d = durability_;
    // The journal is copied back by the commits themselves (see
    // LogStore::InsertRows): on this thread a checkpoint holds up nothing
    // but the next commit, and rows wait in memory meanwhile.
    d.checkpointEveryRows = 0;
    // Off the window's thread, a lock may be waited out a little longer.
    d.busyTimeoutMs = std::max(d.busyTimeoutMs, 200);
    std::optional<LogStore> store;
    store.emplace(path_, d);
    for (;;) {
        std::size_t n = 0;
        bool stopping = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            idle_ = true;
            wake_.wait(lock, [this] { return stop_ || !rows_.empty(); });
            idle_ = false;
            if (rows_.empty() || state_.damaged) break;
            stopping = stop_;
            n = std::min<std::size_t>(rows_.size(), kBatchRows);
        }
        if (Commit(*store, n)) continue;
        // Failed: the rows stay and are tried again after a pause; at the
        // end, one try is all they get.
        if (stopping) break;
        std::unique_lock<std::mutex> lock(mutex_);
        if (state_.damaged) break;
        wake_.wait_for(lock, std::chrono::milliseconds(kRetryMs), [this] { return stop_; });
    }
    store.reset();  // its connection is this thread's
}

bool RowWriter::Commit(LogStore& store, std::size_t n) {
    std::vector<LogRowText> batch;
    std::vector<qint64> stamps;
    batch.reserve(n);
    stamps.reserve(n);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < n; ++i) {
            batch.push_back(rows_[i].text);
            stamps.push_back(rows_[i].ms);
        }
    }
    // The time texts, made here rather than on the window's thread (the
    // local time's zone rules are the costly part of a row).
    for (std::size_t i = 0; i < n; ++i) {
        QString& dtim = batch[i][kLogDtim];
        if (dtim.isEmpty())
            dtim = QString::fromStdString(
                FormatLogTime(ToLocalTime(QDateTime::fromMSecsSinceEpoch(stamps[i]))));
    }
    bool ok = store.isOpen() || store.Open();
    if (ok) ok = store.InsertRows(batch);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ok) {
            rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(n));
            state_.committed += static_cast<qint64>(n);
            ++state_.commits;
            state_.failing = false;
            state_.error.clear();
            state_.errorCode = 0;
        } else {
            state_.failing = true;
            state_.error = store.errorText();
            state_.errorCode = store.errorCode();
            if (state_.errorCode == kSqliteCorrupt || state_.errorCode == kSqliteNotADb) {
                // Damage: nothing more goes into the file; what was kept is lost.
                state_.damaged = true;
                state_.discarded += static_cast<qint64>(rows_.size());
                rows_.clear();
            } else if (!store.writable()) {
                store.Close();  // opened anew at the next try
            }
        }
        state_.kept = static_cast<qint64>(rows_.size());
    }
    done_.notify_all();
    if (changed_) changed_();
    return ok;
}

}  // namespace qn
