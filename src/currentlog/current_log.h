#pragma once
// The current log as the window uses it: the capture rules, the database and
// the rows of the page, and an honest account of what could not be written.
// A damaged file is found before a row goes into it and is only read; a
// locked one is tried again by itself; a read-only one is shown. No widget
// here; the page's widgets are bound in log_page_ui.

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "catalogue/record_update.h"
#include "currentlog/capture_rules.h"
#include "currentlog/log_file_check.h"
#include "currentlog/log_store.h"
#include "currentlog/log_table_model.h"
#include "currentlog/row_writer.h"

namespace qn {

class CurrentLog final : public QObject {
    Q_OBJECT

  public:
    using Clock = std::function<QDateTime()>;

    // What the log can do with its file, as the status tells it.
    enum class State {
        kChecking,  // an existing file is being checked; rows wait in memory
        kWritable,
        kReadOnly,  // the rows can be shown, none written (a read-only place)
        kDamaged,   // what can be read is shown; nothing is written into it
        kUnusable,  // not opened (locked, not a database, ...): retried by itself
    };

    // An unusable database is tried again at the next row, at most this often.
    static constexpr int kRetryMs = 1000;
    // Rows held in memory, at most: while the file is checked, and while the
    // writer cannot write (a lock, a full disk) or falls behind. More are
    // dropped and counted.
    static constexpr int kMaxHeldRows = 10000;

    // `folder`: where the database file lives. Nothing is opened yet.
    explicit CurrentLog(const QString& folder, QObject* parent = nullptr,
                        LogDurability durability = {});
    ~CurrentLog() override;

    // The time a row is stamped with (as local time) when its frame's
    // arrival is not known; the system clock unless set.
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // Opens the database. A missing file is made with its table at once
    // (true when it could be). An existing file is first checked beside the
    // window's thread, since it may be large: the result comes later, and
    // rows due meanwhile are held until then. A failure is kept and shown in
    // the status, never thrown.
    bool OpenLogDatabase();

    // "保存电流" clicked: its ticked state.
    void SetLogging(bool ticked) { rules_.SetLogging(ticked); }
    // One decoded record, with the text its grid cell now shows.
    void CaptureLogValue(int card, int group, int subindex, const QString& text);
    // Every record of one decoding, in order. A row is stamped with the
    // time its frame arrived (the clock's time when that is not known).
    void Capture(const std::vector<RecordUpdate>& updates);
    // One row stamped with `when` (the clock's time when invalid). True when
    // it was taken for the file: the log's writer commits it soon, beside
    // the window's thread, or it is held until the file's check ends or the
    // file can be written again. A row that cannot be written is counted
    // and shows in the status; nobody is asked. An unusable database is
    // opened again first, at most once a second.
    bool InsertCurrentRecord(const QString& cardid, const QString& speed, const QString& iq,
                             const QString& iu, const QString& iv, const QDateTime& when = {});
    // Waits until every row taken so far is in the file (true), at most
    // `timeoutMs`; the status is brought up to date. Rows held during a
    // check are not waited for.
    bool Flush(int timeoutMs = 30000);

    // --- the page ---
    LogTableModel& table() { return table_; }
    // "显示数据": fetches the rows again. A database that cannot be written
    // is opened (and checked) once more first.
    void ShowData();
    // The page is entered: opens the rows if they are not open yet.
    void EnterPage();
    // "删除全部": deletes every row at once, then fetches again.
    void DeleteAll();
    // A click on a column title.
    void TitleClick(int column) { table_.ToggleSort(column); }
    // Deletes the row shown at `row`.
    bool DeleteRow(int row);
    // Writes a pending edit back (the row was left).
    void LeaveRow();
    // "导出CSV": every row of the table, read anew, in the page's order (its
    // sort, else newest first), under the grid's titles, with the record
    // numbers the page gives them; a CSV file for spreadsheets. Or why not.
    std::variant<QByteArray, QString> CsvFile();

    // --- status ---
    State state() const { return state_; }
    // Rows can be written now.
    bool usable() const { return state_ == State::kWritable && !checking_; }
    // A check of the file is under way.
    bool checking() const { return checking_; }
    const CaptureRules& rules() const { return rules_; }
    const LogStore& store() const { return store_; }
    // Rows that were due but could not be written, this run.
    qint64 unwritten() const { return unwritten_; }
    // The writer's account (rows committed, kept, dropped); zeros while
    // there is none.
    RowWriter::State writerState() const;
    // Empty while all is well; otherwise why the log is not being kept, how
    // many rows were lost, or that writing has resumed and how many rows the
    // break cost.
    QString StatusText() const;
    // True when StatusText is a fault the operator must see.
    bool faulty() const;

  signals:
    void statusChanged();

  private:
    struct Row {
        LogRowText text;  // its time text is made by the writer, from `ms`
        qint64 ms = 0;    // when its frame arrived (or was captured), since the epoch
    };
    // `quietly`: a retry; the status keeps saying what is wrong meanwhile.
    bool StartOpen(bool quietly);
    void Checked(const LogCheck& check);
    void OpenWritable();
    void OpenReadOnly(const QString& why, bool immutable);
    // `code`: the database error behind it, if any (a lock keeps rows).
    void Unusable(const QString& why, int code = 0);
    void Damaged(const QString& what, bool immutable);
    void Opened();  // after any of the four: held rows, the page's rows, the status
    bool Take(LogRowText text, qint64 ms);
    qint64 NowMs() const;
    bool Write(Row row);
    void Insert(const std::optional<CurrentRow>& row, std::int64_t arrivedMs);
    bool Lost(const QString& why);
    void StartWriter();
    void Settle();  // the writer's rows in the file before the page reads
    // The longest the page waits for the writer (a flood: a few commits).
    static constexpr int kSettleMs = 2000;
    void WriterChanged();  // on this thread, after the writer said so
    void OpenTable();
    void PageFailed(const QString& what);

    CaptureRules rules_;
    LogStore store_;  // the page's rows, on this thread
    std::unique_ptr<RowWriter> writer_;
    std::atomic<bool> writerPosted_{false};
    LogTableModel table_;
    LogFileCheck check_;
    Clock clock_;
    State state_ = State::kUnusable;
    bool checking_ = false;
    bool wantRows_ = false;  // the page asked for its rows
    QElapsedTimer lastAttempt_;
    std::vector<Row> held_;
    QString openError_;    // why the database is not open
    QString readOnlyWhy_;  // why it is only read
    QString damage_;       // what the check found
    QString writeError_;   // why the last row could not be written
    QString readNote_;     // rows the page could not read
    QString pageError_;    // why the last action on the page failed
    qint64 unwritten_ = 0;
    qint64 downLost_ = 0;            // rows lost since writing last worked
    std::optional<qint64> resumed_;  // rows the last break cost, once writing resumed
    bool writerFailing_ = false;     // the writer's last commit failed; it keeps its rows
    qint64 keptPeak_ = 0;            // most rows kept during the writer's break
    qint64 resumedKept_ = 0;         // rows kept during the last break, written since
    bool heldWhileDown_ = false;     // rows are held because the file could not be opened
    bool passing_ = false;           // unusable for a while only (a lock, a full disk)
    QTimer heldShown_;               // the count of rows held, shown a little later
    qint64 discardedSeen_ = 0;       // the writer's discarded rows, counted here
    qint64 committedAtLoss_ = 0;     // the writer's commits when a row was last lost
};

// Every row of an open store, read anew, in the order `sort` gives (a
// column's field name, " DESC" for descending; empty: newest first), under
// the page's titles with the page's record numbers, as a CSV file. Or why not.
std::variant<QByteArray, QString> LogCsv(LogStore& store, const QString& sort = {});

// The local time as the log stamps it.
LocalTime ToLocalTime(const QDateTime& t);

}  // namespace qn
