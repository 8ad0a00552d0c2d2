#include "currentlog/log_store.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <algorithm>

#include "currentlog/wal_checkpointer.h"
#include "files/utf8.h"

namespace qn {

namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(LogStore)
};

// Should the checkpoints beside fall behind (rows coming faster than they
// copy), the inserting connection copies the journal itself once it holds
// this many pages, as SQLite does by default.
constexpr int kFallbackCheckpointPages = 1000;

const char* const kCreate =
    "CREATE TABLE IF NOT EXISTS qncur ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "cardid VARCHAR(16), speed VARCHAR(16), IQ VARCHAR(16), IU VARCHAR(16), IV VARCHAR(16), "
    "dtim VARCHAR(64))";
const char* const kInsert =
    "insert into qncur(cardid,speed,iq,iu,iv,dtim) values(:cardid,:speed,:iq,:iu,:iv,:dtim)";
const char* const kSelect =
    "select ID, cardid, speed, IQ, IU, IV, dtim from qncur order by ID desc";
// The rows above an ID, oldest first, and the first of them alone: the reads
// that find their way round a damaged page.
const char* const kSelectFrom =
    "select ID, cardid, speed, IQ, IU, IV, dtim from qncur where ID > :after order by ID";
const char* const kProbeFrom = "select ID from qncur where ID > :after order by ID limit 1";
const char* const kUpdate =
    "update qncur set cardid=:cardid, speed=:speed, IQ=:iq, IU=:iu, IV=:iv, dtim=:dtim "
    "where ID=:id";

// An empty text is stored as an empty text, never as NULL: a null QString
// binds as NULL.
QVariant Text(const QString& s) {
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s);
}

// Journal settings go into PRAGMA text, so only known words pass.
bool KnownWord(const QString& w, std::initializer_list<const char*> words) {
    for (const char* k : words) {
        if (w.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

}  // namespace

int LogErrorCode(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xFF;  // the primary result code
    return ok ? code : 0;
}

QString DescribeLogError(int code, const QString& detail) {
    QString why;
    switch (code) {
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            why = Text::tr("数据库文件被其他程序锁定");
            break;
        case 11:  // SQLITE_CORRUPT
        case 26:  // SQLITE_NOTADB
            why = Text::tr("数据库文件已损坏或不是数据库");
            break;
        case 14:  // SQLITE_CANTOPEN
            why = Text::tr("无法打开数据库文件");
            break;
        case 3:   // SQLITE_PERM
        case 8:   // SQLITE_READONLY
        case 23:  // SQLITE_AUTH
            why = Text::tr("数据库文件不能写入");
            break;
        case 13:  // SQLITE_FULL
            why = Text::tr("磁盘已满");
            break;
        case 10:  // SQLITE_IOERR
            why = Text::tr("读写数据库文件出错");
            break;
        case 1:  // SQLITE_ERROR: a missing table or column, among others
            why = Text::tr("数据库中的表 qncur 不合用");
            break;
        default:
            why = Text::tr("数据库出错");
            break;
    }
    return detail.isEmpty() ? why : Text::tr("%1（%2）").arg(why, detail);
}

QString DescribeLogError(const QSqlError& e) {
    QString detail = e.databaseText();
    if (detail.isEmpty()) detail = e.driverText();
    const int code = LogErrorCode(e);
    return DescribeLogError(code == 0 ? -1 : code, detail);
}

LogStore::LogStore(QString path, LogDurability durability)
    : path_(std::move(path)),
      durability_(std::move(durability)),
      connection_(QStringLiteral("qnpmsm-log-") +
                  QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

LogStore::~LogStore() {
    Close();
}

void LogStore::Close() {
    open_ = false;
    readOnly_ = false;
    checkpointer_.reset();
    insert_.reset();  // no query may outlive its connection
    if (QSqlDatabase::contains(connection_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool LogStore::Fail(const QSqlError& e) {
    error_ = DescribeLogError(e);
    errorCode_ = LogErrorCode(e);
    return false;
}

bool LogStore::FailClosed() {
    error_ = Text::tr("数据库未打开");
    errorCode_ = 0;
    return false;
}

bool LogStore::FailReadOnly() {
    error_ = Text::tr("数据库只能读取，不能写入");
    errorCode_ = 8;  // SQLITE_READONLY
    return false;
}

bool LogStore::Exec(QSqlQuery& q) {
    if (q.exec()) return true;
    Fail(q.lastError());
    q.finish();
    return false;
}

bool LogStore::Open() {
    Close();
    if (!KnownWord(durability_.journalMode, {"DELETE", "TRUNCATE", "PERSIST", "WAL"}) ||
        !KnownWord(durability_.synchronous, {"OFF", "NORMAL", "FULL", "EXTRA"})) {
        error_ = Text::tr("数据库设置无效");
        return false;
    }
    if (!OpenConnection(path_,
                        QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(durability_.busyTimeoutMs)))
        return false;
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        bool ok = true;
        // The first statements read the file: a locked, damaged or foreign
        // file shows here rather than at the first row. The journal mode,
        // which rewrites the file's header, changes only a file that passed.
        const QString statements[] = {
            QStringLiteral("PRAGMA synchronous=%1").arg(durability_.synchronous),
            QString::fromLatin1(kCreate),
            QString::fromLatin1(kSelect),
            QStringLiteral("PRAGMA journal_mode=%1").arg(durability_.journalMode),
        };
        bool wal = false;
        for (const QString& text : statements) {
            if (!ok) break;
            QSqlQuery q(db);
            q.setForwardOnly(true);
            ok = q.exec(text);
            if (!ok) Fail(q.lastError());
            if (ok && text.startsWith(QLatin1String("PRAGMA journal_mode")) && q.next()) {
                wal = q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
            }
        }
        if (ok && wal) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("PRAGMA journal_size_limit=%1")
                            .arg(std::max<qint64>(0, durability_.journalSizeLimit)));
            if (!ok) Fail(q.lastError());
        }
        if (ok && wal && durability_.checkpointEveryRows > 0) {
            QSqlQuery q(db);
            ok = q.exec(
                QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(kFallbackCheckpointPages));
            if (!ok) Fail(q.lastError());
            if (ok) checkpointer_ = std::make_unique<WalCheckpointer>(path_);
        }
        if (ok) {
            // Preparing the insert checks every column it names.
            insert_ = std::make_unique<QSqlQuery>(db);
            ok = insert_->prepare(QString::fromLatin1(kInsert));
            if (!ok) Fail(insert_->lastError());
        }
        if (!ok) {
            checkpointer_.reset();
            insert_.reset();
            db.close();
        }
        open_ = ok;
    }
    if (!open_) {
        QSqlDatabase::removeDatabase(connection_);
        return false;
    }
    error_.clear();
    errorCode_ = 0;
    return true;
}

bool LogStore::OpenConnection(const QString& name, const QString& options) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid()) {
        error_ = Text::tr("缺少 SQLite 数据库驱动");
        errorCode_ = 0;
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        return false;
    }
    db.setDatabaseName(name);
    db.setConnectOptions(options);
    if (db.open()) return true;
    Fail(db.lastError());
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
    return false;
}

bool LogStore::OpenReadOnly(bool immutable) {
    Close();
    // A URI, so that SQLite is told to read only and, if need be, to take the
    // file as unchanging instead of making the journal's index beside it.
    QString uri =
        QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
    if (immutable) uri += QStringLiteral("&immutable=1");
    if (!OpenConnection(uri, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;"
                                            "QSQLITE_BUSY_TIMEOUT=%1")
                                 .arg(durability_.busyTimeoutMs)))
        return false;
    {
        // The log's table and columns must be there; the rows are read later.
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        q.setForwardOnly(true);
        if (!q.prepare(QString::fromLatin1(kSelect))) {
            Fail(q.lastError());
            q = QSqlQuery();
            Close();
            return false;
        }
    }
    open_ = true;
    readOnly_ = true;
    error_.clear();
    errorCode_ = 0;
    return true;
}

bool LogStore::InsertCurrentRecord(const QString& cardid, const QString& speed, const QString& iq,
                                   const QString& iu, const QString& iv, const QString& dtim) {
    if (!open_) return FailClosed();
    if (readOnly_) return FailReadOnly();
    QSqlQuery& q = *insert_;
    q.bindValue(QStringLiteral(":cardid"), Text(cardid));
    q.bindValue(QStringLiteral(":speed"), Text(speed));
    q.bindValue(QStringLiteral(":iq"), Text(iq));
    q.bindValue(QStringLiteral(":iu"), Text(iu));
    q.bindValue(QStringLiteral(":iv"), Text(iv));
    q.bindValue(QStringLiteral(":dtim"), Text(dtim));
    // No transaction around it: the statement commits on its own, so the row
    // is in the file when this returns.
    const bool ok = Exec(q);
    q.finish();
    if (ok && checkpointer_) {
        if (++sinceCheckpoint_ >= durability_.checkpointEveryRows) {
            sinceCheckpoint_ = 0;
            // Copies beside the inserts that a flood keeps outrunning never
            // reach the journal's end, so it can never start again from its
            // beginning and only grows. Past its size limit the writer takes
            // over (see CompleteCheckpoint).
            overLimit_ = QFileInfo(path_ + QStringLiteral("-wal")).size() >
                         std::max<qint64>(durability_.journalSizeLimit, 0);
            if (!overLimit_) checkpointer_->Request();
        }
        if (overLimit_ && CompleteCheckpoint()) overLimit_ = false;
    }
    return ok;
}

bool LogStore::CompleteCheckpoint() {
    // Between two of its own rows nothing else writes, so the writer's copy
    // reaches the journal's end (little is left: the copies beside did the
    // bulk); the next row then starts the journal afresh, cut to its limit.
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) || !q.next()) return false;
    const bool busy = q.value(0).toInt() != 0;
    const int frames = q.value(1).toInt();
    const int copied = q.value(2).toInt();
    q.finish();
    // Busy: a copy beside is under way; the next row tries again.
    return !busy && copied >= frames;
}

int LogStore::checkpoints() const {
    return checkpointer_ ? checkpointer_->done() : 0;
}

bool LogStore::DeleteAll() {
    if (!open_) return FailClosed();
    if (readOnly_) return FailReadOnly();
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.prepare(QStringLiteral("delete from qncur"))) return Fail(q.lastError());
    return Exec(q);
}

bool LogStore::DeleteRow(qint64 id) {
    if (!open_) return FailClosed();
    if (readOnly_) return FailReadOnly();
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.prepare(QStringLiteral("delete from qncur where ID=:id"))) return Fail(q.lastError());
    q.bindValue(QStringLiteral(":id"), id);
    return Exec(q);
}

bool LogStore::UpdateRow(const LogRecord& r) {
    if (!open_) return FailClosed();
    if (readOnly_) return FailReadOnly();
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.prepare(QString::fromLatin1(kUpdate))) return Fail(q.lastError());
    const char* const names[] = {":cardid", ":speed", ":iq", ":iu", ":iv", ":dtim"};
    for (int c = 0; c < kLogTextColumns; ++c) {
        q.bindValue(QString::fromLatin1(names[c]), Text(r.text[static_cast<std::size_t>(c)]));
    }
    q.bindValue(QStringLiteral(":id"), r.id);
    return Exec(q);
}

std::optional<std::vector<LogRecord>> LogStore::SelectNewestFirst() {
    partial_ = false;
    if (!open_) {
        FailClosed();
        return std::nullopt;
    }
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(kSelectFrom))) {
        Fail(q.lastError());
        return std::nullopt;
    }
    QSqlQuery probe(db);
    probe.setForwardOnly(true);
    if (!probe.prepare(QString::fromLatin1(kProbeFrom))) {
        Fail(probe.lastError());
        return std::nullopt;
    }
    // True when a scan from just above `after` reads its first row, or finds
    // there is none, without meeting a damaged page.
    auto readableFrom = [&probe](qint64 after) {
        probe.bindValue(QStringLiteral(":after"), after);
        const bool ok = probe.exec() && (probe.next() || !probe.lastError().isValid());
        probe.finish();
        return ok;
    };

    // Oldest first by ID, then turned round. A scan that meets a damaged page
    // stops there; the next readable place above it is found by seeking ever
    // further (the table's tree leads past a damaged leaf) and then as near
    // as a halving search gets, and the scan goes on from there. So only the
    // rows on damaged pages are missing.
    std::vector<LogRecord> rows;
    qint64 after = 0;
    std::optional<QSqlError> firstError;
    for (;;) {
        q.bindValue(QStringLiteral(":after"), after);
        bool ok = q.exec();
        while (ok && q.next()) {
            LogRecord r;
            r.id = q.value(0).toLongLong();
            for (int c = 0; c < kLogTextColumns; ++c) {
                r.text[static_cast<std::size_t>(c)] = q.value(c + 1).toString();
            }
            after = r.id;
            rows.push_back(std::move(r));
        }
        if (ok && !q.lastError().isValid()) break;
        if (!firstError) firstError = q.lastError();
        q.finish();
        partial_ = true;
        // `after` is the last row read; the row above it is unreadable.
        constexpr qint64 kFarthest = qint64(1) << 62;
        qint64 bad = after, step = 1;
        while (step < kFarthest && !readableFrom(after + step)) {
            bad = after + step;
            step *= 2;
        }
        if (step >= kFarthest) break;  // nothing above can be reached
        qint64 good = after + step;
        while (good - bad > 1) {
            const qint64 mid = bad + (good - bad) / 2;
            (readableFrom(mid) ? good : bad) = mid;
        }
        after = good;
    }
    q.finish();
    if (rows.empty() && firstError) {
        Fail(*firstError);
        return std::nullopt;
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace qn
