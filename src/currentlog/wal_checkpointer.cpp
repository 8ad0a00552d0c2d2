#include "currentlog/wal_checkpointer.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace qn {

namespace {

// A writer faster than the copies would keep them going for ever; the
// inserting connection's own fallback takes over then.
constexpr int kRounds = 4;

}  // namespace

WalCheckpointer::WalCheckpointer(QString path)
    : path_(std::move(path)),
      connection_(QStringLiteral("qnpmsm-log-checkpoint-") +
                  QUuid::createUuid().toString(QUuid::WithoutBraces)),
      context_(std::make_unique<QObject>()) {
    thread_.setObjectName(QStringLiteral("qnpmsm-log-checkpoint"));
    context_->moveToThread(&thread_);
    thread_.start(QThread::LowPriority);
}

WalCheckpointer::~WalCheckpointer() {
    thread_.quit();
    thread_.wait();
}

void WalCheckpointer::Request() {
    if (queued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            queued_.store(false);
            Run();
        },
        Qt::QueuedConnection);
}

void WalCheckpointer::Run() {
    // A connection per checkpoint: made, used and dropped on this thread,
    // so nothing of it is ever touched from another.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(path_);
        if (db.open()) {
            QSqlQuery q(db);
            // PASSIVE: copies what no reader still needs and never waits for
            // the writer, which goes on appending meanwhile. Rows that came
            // in during a copy are copied in another short round; once all
            // is copied, the next row starts the journal from its beginning.
            for (int round = 0; round < kRounds; ++round) {
                if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) || !q.next()) break;
                const int frames = q.value(1).toInt();
                const int copied = q.value(2).toInt();
                q.finish();
                done_.fetch_add(1);
                if (copied >= frames) break;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

}  // namespace qn
