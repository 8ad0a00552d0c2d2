#pragma once
// Copies the log's write-ahead journal back into the database file on a
// thread of its own. The copy ends in a flush to disk that can take tens of
// milliseconds on a busy disk; done by the inserting connection it would
// hold the window's thread for that long, every few hundred rows. Here it
// runs beside the window on a connection of its own, which SQLite keeps
// apart from the writer: a passive checkpoint never blocks an insert.

#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

class QObject;

namespace qn {

class WalCheckpointer {
  public:
    // `path`: the database file, already in WAL mode.
    explicit WalCheckpointer(QString path);
    // Waits for a checkpoint under way to end.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Asks for one checkpoint soon; asks made while one waits are one ask.
    void Request();
    // Checkpoints run so far (for tests and measurements).
    int done() const { return done_.load(); }

  private:
    void Run();  // on the thread

    QString path_;
    QString connection_;
    QThread thread_;
    std::unique_ptr<QObject> context_;  // lives on thread_: queued calls run there
    std::atomic<bool> queued_{false};
    std::atomic<int> done_{0};
};

}  // namespace qn
