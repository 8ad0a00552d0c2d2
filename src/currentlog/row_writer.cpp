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
        if (incoming_.size() + inFlight_ >= maxKept_) {
            ++state_.dropped;
            return false;
        }
        incoming_.push_back({std::move(row), ms});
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
        return (incoming_.empty() && inFlight_ == 0) || state_.damaged;
    }) && !state_.damaged;
}

RowWriter::State RowWriter::state() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    State s = state_;
    s.kept = static_cast<qint64>(incoming_.size() + inFlight_);
    return s;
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
    std::vector<Pending> mine;  // taken over from incoming_, oldest first
    for (;;) {
        bool stopping = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (mine.empty()) {
                idle_ = true;
                wake_.wait(lock, [this] { return stop_ || !incoming_.empty(); });
                idle_ = false;
            }
            if (state_.damaged || (mine.empty() && incoming_.empty())) break;
            if (mine.empty()) {
                mine.swap(incoming_);
            } else {
                // After a failed commit: the kept rows first, then the new.
                mine.insert(mine.end(), std::make_move_iterator(incoming_.begin()),
                            std::make_move_iterator(incoming_.end()));
                incoming_.clear();
            }
            inFlight_ = mine.size();
            stopping = stop_;
        }
        std::size_t done = 0;
        bool ok = true;
        while (ok && done < mine.size()) {
            const std::size_t n = std::min<std::size_t>(mine.size() - done, kBatchRows);
            ok = Commit(*store, mine, done, n);
            if (ok) done += n;
        }
        mine.erase(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(done));
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (state_.damaged) mine.clear();
            inFlight_ = mine.size();
        }
        done_.notify_all();
        if (ok) continue;
        // Failed: the rows stay and are tried again after a pause; at the
        // end, one try is all they get.
        if (stopping) break;
        std::unique_lock<std::mutex> lock(mutex_);
        if (state_.damaged) break;
        wake_.wait_for(lock, std::chrono::milliseconds(kRetryMs), [this] { return stop_; });
    }
    store.reset();  // its connection is this thread's
}

bool RowWriter::Commit(LogStore& store, const std::vector<Pending>& rows, std::size_t first,
                       std::size_t n) {
    // The time texts are made here rather than on the window's thread (the
    // local time's zone rules are the costly part of a row).
    std::vector<LogRowText> batch;
    batch.reserve(n);
    for (std::size_t i = first; i < first + n; ++i) {
        batch.push_back(rows[i].text);
        QString& dtim = batch.back()[kLogDtim];
        if (dtim.isEmpty())
            dtim = QString::fromStdString(
                FormatLogTime(ToLocalTime(QDateTime::fromMSecsSinceEpoch(rows[i].ms))));
    }
    bool ok = store.isOpen() || store.Open();
    if (ok) ok = store.InsertRows(batch);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ok) {
            state_.committed += static_cast<qint64>(n);
            ++state_.commits;
            state_.failing = false;
            state_.error.clear();
            state_.errorCode = 0;
            inFlight_ -= std::min(inFlight_, n);
        } else {
            state_.failing = true;
            state_.error = store.errorText();
            state_.errorCode = store.errorCode();
            if (state_.errorCode == kSqliteCorrupt || state_.errorCode == kSqliteNotADb) {
                // Damage: nothing more goes into the file; what was kept is lost.
                state_.damaged = true;
                state_.discarded += static_cast<qint64>(incoming_.size() + inFlight_);
                incoming_.clear();
                inFlight_ = 0;
            } else if (!store.writable()) {
                store.Close();  // opened anew at the next try
            }
        }
    }
    done_.notify_all();
    if (changed_) changed_();
    return ok;
}

}  // namespace qn
