#pragma once
// The log database: one SQLite file with the table qncur, reached through Qt
// SQL on a connection of its own. Every statement is parameterised: no text
// from a card or the operator ever becomes part of SQL.

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace qn {

// The database file's name, without extension, beside the executable.
inline constexpr const char* kLogFileName = "qnpmsmadmindb";

// The text columns of qncur, in the order the grid shows them.
inline constexpr int kLogTextColumns = 6;
enum LogColumn { kLogCardid, kLogSpeed, kLogIq, kLogIu, kLogIv, kLogDtim };
inline constexpr std::array<const char*, kLogTextColumns> kLogColumnNames = {
    "cardid", "speed", "IQ", "IU", "IV", "dtim"};
// Longest text a column is meant to hold (the editor keeps to it).
inline constexpr std::array<int, kLogTextColumns> kLogColumnLengths = {16, 16, 16, 16, 16, 64};

// One row's six texts, in column order.
using LogRowText = std::array<QString, kLogTextColumns>;

struct LogRecord {
    qint64 id = 0;
    LogRowText text;
};

// The format of the log file this program writes (SQLite's user_version).
// A file of a later format is only read: this program may not know what
// the newer one expects of its rows.
inline constexpr int kLogFormat = 1;

// How hard each commit is pressed to disk. The default presses every commit
// to disk before it returns: a row counted as written survives a kill of the
// program and a power cut alike, and the file stays sound.
struct LogDurability {
    QString journalMode = QStringLiteral("WAL");
    QString synchronous = QStringLiteral("FULL");
    // The longest a statement waits for another program's lock; it runs on
    // the window's thread, so it must stay short.
    int busyTimeoutMs = 20;
    // In WAL mode, copy the journal back into the file on a thread of its
    // own after this many rows, rather than in the insert that fills it;
    // 0 leaves it to the inserts.
    int checkpointEveryRows = 200;
    // In WAL mode, the journal file is cut back to this size whenever it
    // starts again from its beginning, so a flood of rows leaves no large
    // file behind.
    qint64 journalSizeLimit = 4 * 1024 * 1024;
};

class WalCheckpointer;

class LogStore {
  public:
    // `path`: the database file. Nothing is opened yet.
    explicit LogStore(QString path, LogDurability durability = {});
    ~LogStore();
    LogStore(const LogStore&) = delete;
    LogStore& operator=(const LogStore&) = delete;

    // Opens the file, making it and the table when missing. False when the
    // file cannot be opened, read or written as this log (errorText says
    // why); the store is closed then. An open store is closed first.
    bool Open();
    // Opens the file only to read its rows: a damaged log, or one in a place
    // that cannot be written. Nothing is ever written through it, not even
    // the journal mode. `immutable`: the file is read as it stands, without
    // its journal, for a WAL log where not even the journal's index can be
    // made (a read-only folder).
    bool OpenReadOnly(bool immutable = false);
    void Close();
    // Rows can be read.
    bool isOpen() const { return open_; }
    // Rows can be written.
    bool writable() const { return open_ && !readOnly_; }
    const LogDurability& durability() const { return durability_; }
    const QString& path() const { return path_; }

    // One row; committed when it returns true.
    bool InsertCurrentRecord(const QString& cardid, const QString& speed, const QString& iq,
                             const QString& iu, const QString& iv, const QString& dtim);
    // Rows in one commit (one flush to disk for all of them): all of them
    // are in the file when it returns true, none when false. In WAL mode the
    // journal is then copied back and cut whenever it has passed a quarter
    // of its size limit, so it stays within the limit at any rate of rows.
    bool InsertRows(const std::vector<LogRowText>& rows);
    bool DeleteAll();
    bool DeleteRow(qint64 id);
    // Writes the record's six texts into the row with its ID.
    bool UpdateRow(const LogRecord& record);
    // Every row, newest first. In a damaged file the rows on damaged pages
    // are skipped and the others still come back (lastReadPartial says so);
    // nullopt only when nothing at all could be read.
    std::optional<std::vector<LogRecord>> SelectNewestFirst();
    bool lastReadPartial() const { return partial_; }

    // Checkpoints made so far, beside the inserts and by InsertRows.
    int checkpoints() const;

    // The last failure, in the operator's words, with the database's own
    // words after it, and SQLite's primary result code (0 when the failure
    // was none of SQLite's).
    const QString& errorText() const { return error_; }
    int errorCode() const { return errorCode_; }

  private:
    bool Fail(const QSqlError& e);
    bool FailClosed();
    bool FailReadOnly();
    bool Exec(QSqlQuery& q);
    bool OpenConnection(const QString& name, const QString& options);
    bool CompleteCheckpoint();
    bool BindAndInsert(const LogRowText& row);
    void BoundJournal();
    bool Refuse(const QString& why, int code);
    // True: a new or empty file; false: the log's own table is there;
    // nullopt: refused or unreadable (error_ says which).
    std::optional<bool> Inspect(QSqlDatabase& db);

    QString path_;
    LogDurability durability_;
    QString connection_;  // unique per store: several may live at once
    bool open_ = false;
    bool readOnly_ = false;
    bool partial_ = false;
    std::unique_ptr<QSqlQuery> insert_;  // prepared once: the hot path
    std::unique_ptr<WalCheckpointer> checkpointer_;
    int sinceCheckpoint_ = 0;
    bool overLimit_ = false;  // the journal outgrew its limit: the writer copies
    bool wal_ = false;
    int truncations_ = 0;
    QString error_;
    int errorCode_ = 0;
};

// errorCode() of a file refused before anything was written into it: one
// of a later format (it can still be read), one that is not this log's.
inline constexpr int kLogLaterFormat = -2;
inline constexpr int kLogForeign = -3;

// The primary SQLite result code of a failure, 0 when it is none of SQLite's.
int LogErrorCode(const QSqlError& e);
// The reason of a database failure as the operator reads it.
QString DescribeLogError(const QSqlError& e);
// The same from SQLite's result code and its own words.
QString DescribeLogError(int code, const QString& detail);

}  // namespace qn
