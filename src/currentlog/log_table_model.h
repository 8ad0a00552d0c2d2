#pragma once
// The rows of the log as the page shows them: a copy of the table fetched
// newest first, the record number of each row in the current order, a sort
// by one column's text that reorders the fetched rows without asking the
// database again, and edits that are written back when their row is left.

#include <QAbstractTableModel>
#include <QString>
#include <optional>
#include <vector>

#include "currentlog/log_store.h"

namespace qn {

class LogTableModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    // Grid columns: the record number, then the six texts of qncur.
    enum Column { kRecno = 0, kFirstText = 1 };
    static constexpr int kColumnCount = 1 + kLogTextColumns;
    // The field behind each grid column ("RECNO", "cardid", ...).
    static QString FieldName(int column);
    // The column's title as written (Chinese), as the exported file keeps
    // it in every language; the grid shows it translated.
    static QString Title(int column);

    explicit LogTableModel(QObject* parent = nullptr);

    // The store the rows come from and go back to; may be null (nothing opens).
    void SetStore(LogStore* store) { store_ = store; }

    // Fetches every row again, newest first; drops the sort. False when the
    // store cannot (its errorText says why): the data then stays closed.
    bool Open();
    // Empties the grid (nothing is written; see PostPending).
    void Close();
    bool isOpen() const { return open_; }

    // The sort of the rows now shown: "" for the order fetched, else the
    // field and " ASC" or " DESC".
    const QString& sortText() const { return sort_; }
    // A click on a column's title: ascending first, then it toggles; the
    // record-number column does not sort. False when nothing changed.
    bool ToggleSort(int column);

    // Writes the edited row, if any, back to the store. False when that
    // failed: the edit stays pending and shown.
    bool PostPending();
    bool hasPending() const { return pendingId_.has_value(); }

    // Deletes the row shown at `row` from the store and the grid.
    bool DeleteRow(int row);

    const LogRecord& record(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    // The row now showing the record with `id`, or -1.
    int RowOf(qint64 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // An edit could not be written back; the store's errorText says why.
    void postFailed();

  private:
    struct Row : LogRecord {
        int fetched = 0;  // place in the fetched order: ties keep it
    };
    void Sort(int textColumn, bool ascending);

    LogStore* store_ = nullptr;
    bool open_ = false;
    std::vector<Row> rows_;
    QString sort_;
    std::optional<qint64> pendingId_;  // the row with an edit not yet written
};

}  // namespace qn
