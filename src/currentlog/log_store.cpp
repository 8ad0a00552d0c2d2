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

bool LogStore::Refuse(const QString& why, int code) {
    error_ = why;
    errorCode_ = code;
    return false;
}

// What the file holds, read before anything is written into it: a file that
// is not this log's (another program's tables, a qncur this program cannot
// fill, a later format) is refused and left exactly as it was, the journal
// mode included. Nothing but a new or empty file gets the table made.
std::optional<bool> LogStore::Inspect(QSqlDatabase& db) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        Fail(q.lastError());
        return std::nullopt;
    }
    const int format = q.value(0).toInt();
    q.finish();
    if (!q.exec(QStringLiteral("select type, name from sqlite_master "
                               "where name not like 'sqlite\\_%' escape '\\'"))) {
        Fail(q.lastError());
        return std::nullopt;
    }
    bool others = false;
    std::optional<QString> ours;  // the type of the object named qncur
    while (q.next()) {
        const QString type = q.value(0).toString();
        const QString name = q.value(1).toString();
        if (name.compare(QLatin1String("qncur"), Qt::CaseInsensitive) == 0) {
            ours = type;
        } else if (type == QLatin1String("table") || type == QLatin1String("view")) {
            others = true;
        }
    }
    if (q.lastError().isValid()) {
        Fail(q.lastError());
        return std::nullopt;
    }
    q.finish();
    if (!ours) {
        if (others) {
            Refuse(Text::tr("数据库文件属于其他程序（没有表 qncur），未作任何改动"), kLogForeign);
            return std::nullopt;
        }
        // New or empty: the table is made (a format number alone is no
        // other program's data).
        return true;
    }
    if (*ours != QLatin1String("table")) {
        Refuse(Text::tr("数据库中的表 qncur 不合用（qncur 不是表），未作任何改动"), kLogForeign);
        return std::nullopt;
    }
    // The log of a later program: its rows are shown, nothing is written.
    if (format > kLogFormat) {
        Refuse(Text::tr("数据库文件由较新版本的程序建立（格式 %1），本程序只能查看").arg(format),
               kLogLaterFormat);
        return std::nullopt;
    }
    // A column this program does not fill that must not be empty would fail
    // every row: refused now, before the file is changed.
    if (!q.exec(QStringLiteral("select name, \"notnull\", dflt_value is null, pk "
                               "from pragma_table_info('qncur')"))) {
        Fail(q.lastError());
        return std::nullopt;
    }
    while (q.next()) {
        const QString column = q.value(0).toString();
        const bool filled =
            std::any_of(kLogColumnNames.begin(), kLogColumnNames.end(), [&](const char* n) {
                return column.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
            });
        if (!filled && q.value(1).toInt() != 0 && q.value(2).toBool() && q.value(3).toInt() == 0) {
            Refuse(Text::tr("数据库中的表 qncur 不合用（列 %1 不能为空，本程序不填写它），"
                            "未作任何改动")
                       .arg(column),
                   kLogForeign);
            return std::nullopt;
        }
    }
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
    wal_ = false;
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        // Everything is read before anything is written: a locked, damaged or
        // foreign file shows here and is left as it was.
        const std::optional<bool> fresh = Inspect(db);
        bool ok = fresh.has_value();
        // Preparing the insert checks every column it names.
        std::vector<QString> statements = {
            QStringLiteral("PRAGMA synchronous=%1").arg(durability_.synchronous)};
        if (ok && *fresh) statements.push_back(QString::fromLatin1(kCreate));
        if (ok) {
            statements.push_back(QString::fromLatin1(kSelect));
            QSqlQuery probe(db);
            if (!*fresh && !probe.prepare(QString::fromLatin1(kInsert))) {
                Fail(probe.lastError());
                ok = false;
            }
        }
        if (ok) {
            statements.push_back(QStringLiteral("PRAGMA user_version=%1").arg(kLogFormat));
            statements.push_back(
                QStringLiteral("PRAGMA journal_mode=%1").arg(durability_.journalMode));
        }
        for (const QString& text : statements) {
            if (!ok) break;
            QSqlQuery q(db);
            q.setForwardOnly(true);
            ok = q.exec(text);
            if (!ok) Fail(q.lastError());
            if (ok && text.startsWith(QLatin1String("PRAGMA journal_mode")) && q.next()) {
                wal_ =
                    q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
            }
        }
        const bool wal = wal_;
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

bool LogStore::BindAndInsert(const LogRowText& row) {
    QSqlQuery& q = *insert_;
    const char* const names[] = {":cardid", ":speed", ":iq", ":iu", ":iv", ":dtim"};
    for (int c = 0; c < kLogTextColumns; ++c)
        q.bindValue(QString::fromLatin1(names[c]), Text(row[static_cast<std::size_t>(c)]));
    const bool ok = Exec(q);
    q.finish();
    return ok;
}

bool LogStore::InsertCurrentRecord(const QString& cardid, const QString& speed, const QString& iq,
                                   const QString& iu, const QString& iv, const QString& dtim) {
    if (!open_) return FailClosed();
    if (readOnly_) return FailReadOnly();
    // No transaction around it: the statement commits on its own, so the row
    // is in the file when this returns.
    const bool ok = BindAndInsert({cardid, speed, iq, iu, iv, dtim});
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

bool LogStore::InsertRows(const std::vector<LogRowText>& rows) {
    if (!open_) return FailClosed();
    if (readOnly_) return FailReadOnly();
    if (rows.empty()) return true;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    {
        // IMMEDIATE: the write lock is taken (or waited for) at once, not
        // half-way through the rows.
        QSqlQuery begin(db);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) return Fail(begin.lastError());
    }
    bool ok = true;
    for (const LogRowText& row : rows) {
        if (!(ok = BindAndInsert(row))) break;
    }
    QSqlQuery end(db);
    if (ok && !end.exec(QStringLiteral("COMMIT"))) ok = Fail(end.lastError());
    if (!ok) {
        // What failed is kept in error_; the rollback's own result adds nothing.
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    BoundJournal();
    return true;
}

void LogStore::BoundJournal() {
    if (!wal_) return;
    // Between two commits of its own nothing else of ours writes: a
    // checkpoint here copies the whole journal back and cuts it to nothing,
    // so the journal never passes a quarter of its limit plus one commit,
    // however fast rows come. A reader may hold it up; the next commit
    // tries again.
    const qint64 limit = std::max<qint64>(durability_.journalSizeLimit, 0);
    if (QFileInfo(path_ + QStringLiteral("-wal")).size() <= limit / 4) return;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) ++truncations_;
    q.finish();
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
    return (checkpointer_ ? checkpointer_->done() : 0) + truncations_;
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
