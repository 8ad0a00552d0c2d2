#pragma once
// Whether the log file is sound, found out before anything is written into
// it. SQLite's quick check reads every page of the file: about 0.4 s for a
// log of a million rows with the file in memory, seconds from a cold disk,
// so it runs on a thread of its own and tells the result on its owner's
// thread. It only reads. It stops at once when a new check is started or its
// owner goes away, so closing the program never waits for it.
//
// It talks to SQLite directly rather than through Qt SQL, whose connections
// cannot be interrupted from another thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>

namespace qn {

struct LogCheck {
    enum class Result { kSound, kDamaged, kFailed };
    Result result = Result::kFailed;
    // kFailed: SQLite's primary result code (5 locked, 26 not a database, ...).
    int code = 0;
    // kDamaged: the problems found, first first; kFailed: SQLite's own words.
    QStringList problems;
    // The file could be read only as an unchanging one, without its journal:
    // a WAL log in a place where the journal's index cannot be made.
    bool immutable = false;
};

class LogFileCheck final : public QObject {
  public:
    explicit LogFileCheck(QObject* parent = nullptr);
    ~LogFileCheck() override;
    LogFileCheck(const LogFileCheck&) = delete;
    LogFileCheck& operator=(const LogFileCheck&) = delete;

    using Done = std::function<void(const LogCheck&)>;
    // Checks `path` beside this thread; `done` runs later on this object's
    // thread, unless a newer Start or the end of this object came first. A
    // check under way is stopped. `immutable`: read the file only as it
    // stands, making nothing beside it (a place marked read-only).
    void Start(const QString& path, bool immutable, Done done);
    bool running() const { return thread_.joinable(); }

    // The check itself, on the calling thread.
    static LogCheck Run(const QString& path, bool immutable = false);

    struct Job;  // what the thread shares with its owner

  private:
    void Stop();

    std::shared_ptr<Job> job_;
    std::thread thread_;
};

}  // namespace qn
