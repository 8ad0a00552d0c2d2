#pragma once
// Writes the log's rows on a thread of its own. The window's thread only
// hands rows over (a lock and a move, a few microseconds); the commits, each
// pressed to disk, run here in batches: whatever came while the last commit
// ran goes into the next one. A flush to disk can take milliseconds on a
// busy disk, and a flood of frames brings thousands of rows a second; done
// on the window's thread that work once held a stop back for seconds.
//
// A commit that fails (another program's lock, a full disk) keeps its rows,
// and the writer tries again a little later; rows keep coming meanwhile and
// are kept too, up to a bound. Past it a row is dropped and counted, never
// silently.

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "currentlog/log_store.h"

namespace qn {

class RowWriter {
  public:
    // What the writer has done, as its owner reads it.
    struct State {
        qint64 committed = 0;  // rows in the file
        qint64 commits = 0;    // commits that put them there
        qint64 kept = 0;       // rows taken and not yet in the file
        qint64 dropped = 0;    // rows refused: the bound was reached
        qint64 discarded = 0;  // rows given up: the file was found damaged
        bool failing = false;  // the last commit failed; it is tried again
        bool damaged = false;  // nothing more goes into the file
        QString error;         // why the last commit failed
        int errorCode = 0;
    };
    // Called on the writer's thread whenever the state changed.
    using Changed = std::function<void()>;

    // A failed commit is tried again after this long.
    static constexpr int kRetryMs = 250;
    // Rows in one commit, at most.
    static constexpr int kBatchRows = 1000;

    // `path`: a log file already made by a LogStore. The writer opens its
    // own connection on its own thread. `maxKept`: rows held at most.
    RowWriter(QString path, LogDurability durability, int maxKept, Changed changed);
    // Writes what it holds (once more, if the file lets it) and ends.
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Takes a row for the file, stamped with `ms` (since the epoch) as
    // local time: the time text is made here, off the window's thread.
    // False when it was dropped (the bound).
    bool Take(LogRowText row, qint64 ms);
    // Waits until every row taken so far is in the file: true, or until
    // `timeoutMs` passed or the file turned out damaged: false.
    bool Flush(int timeoutMs);
    State state() const;

  private:
    struct Pending {
        LogRowText text;
        qint64 ms = 0;
    };
    void Run();
    // Commits `n` rows of `rows` from `first` on; the state tells the outcome.
    bool Commit(LogStore& store, const std::vector<Pending>& rows, std::size_t first,
                std::size_t n);

    const QString path_;
    const LogDurability durability_;
    const std::size_t maxKept_;
    const Changed changed_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // rows came, or the end
    std::condition_variable done_;  // rows went into the file
    // Taken and not yet picked up by the writer, oldest first. The writer
    // swaps the whole list out in one step, so the window's thread never
    // waits on it for longer than that (a writer that lost the processor
    // while holding the lock would hold the window up as long).
    std::vector<Pending> incoming_;
    std::size_t inFlight_ = 0;  // rows the writer holds, not yet committed
    State state_;
    bool idle_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace qn
