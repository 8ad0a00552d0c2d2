#pragma once
// The current log as the window uses it: the capture rules, the database and
// the rows of the page, and an honest account of what could not be written.
// No widget here; the page's widgets are bound in log_page_ui.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

#include "currentlog/capture_rules.h"
#include "currentlog/log_store.h"
#include "currentlog/log_table_model.h"

namespace qn {

class CurrentLog final : public QObject {
    Q_OBJECT

  public:
    using Clock = std::function<QDateTime()>;

    // `folder`: where the database file lives. Nothing is opened yet.
    explicit CurrentLog(const QString& folder, QObject* parent = nullptr,
                        LogDurability durability = {});
    ~CurrentLog() override;

    // The local time each row is stamped with; the system clock unless set.
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // Opens the database, making the file and its table when missing. A
    // failure is kept and shown in the status, never thrown.
    bool OpenLogDatabase();

    // "保存电流" clicked: its ticked state.
    void SetLogging(bool ticked) { rules_.SetLogging(ticked); }
    // One decoded record, with the text its grid cell now shows.
    void CaptureLogValue(int card, int group, int subindex, const QString& text);
    // One row stamped with the clock's time. A failure counts the row as
    // not written and shows in the status; nobody is asked.
    bool InsertCurrentRecord(const QString& cardid, const QString& speed, const QString& iq,
                             const QString& iu, const QString& iv);

    // --- the page ---
    LogTableModel& table() { return table_; }
    // "显示数据": fetches the rows again. With no usable database it tries to
    // open it once more first.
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

    // --- status ---
    bool usable() const { return store_.isOpen(); }
    const CaptureRules& rules() const { return rules_; }
    const LogStore& store() const { return store_; }
    // Rows that were due but could not be written, this run.
    qint64 unwritten() const { return unwritten_; }
    // Empty while all is well; otherwise why the log is not being kept,
    // and how many rows were lost.
    QString StatusText() const;
    // True when StatusText is a fault the operator must see.
    bool faulty() const { return !usable() || unwritten_ > 0 || !pageError_.isEmpty(); }

  signals:
    void statusChanged();

  private:
    void PageFailed(const QString& what);

    CaptureRules rules_;
    LogStore store_;
    LogTableModel table_;
    Clock clock_;
    QString openError_;   // why the database is not open
    QString writeError_;  // why the last row could not be written
    QString pageError_;   // why the last action on the page failed
    qint64 unwritten_ = 0;
};

// The local time as the log stamps it.
LocalTime ToLocalTime(const QDateTime& t);

}  // namespace qn
