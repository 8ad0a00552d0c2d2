#pragma once
// The log database: one SQLite file with the table qncur, reached through Qt
// SQL on a connection of its own. Every statement is parameterised: no text
// from a card or the operator ever becomes part of SQL.

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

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

struct LogRecord {
    qint64 id = 0;
    std::array<QString, kLogTextColumns> text;
};

// How hard each commit is pressed to disk. The default survives a crash or
// kill of the program with every returned insert kept and the file sound;
// only a crash of the whole machine may lose the last rows (never the file).
struct LogDurability {
    QString journalMode = QStringLiteral("WAL");
    QString synchronous = QStringLiteral("NORMAL");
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
    bool DeleteAll();
    bool DeleteRow(qint64 id);
    // Writes the record's six texts into the row with its ID.
    bool UpdateRow(const LogRecord& record);
    // Every row, newest first. In a damaged file the rows on damaged pages
    // are skipped and the others still come back (lastReadPartial says so);
    // nullopt only when nothing at all could be read.
    std::optional<std::vector<LogRecord>> SelectNewestFirst();
    bool lastReadPartial() const { return partial_; }

    // Checkpoints made beside the inserts so far.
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
    QString error_;
    int errorCode_ = 0;
};

// The primary SQLite result code of a failure, 0 when it is none of SQLite's.
int LogErrorCode(const QSqlError& e);
// The reason of a database failure as the operator reads it.
QString DescribeLogError(const QSqlError& e);
// The same from SQLite's result code and its own words.
QString DescribeLogError(int code, const QString& detail);

}  // namespace qn
