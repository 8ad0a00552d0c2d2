/*
 * Serves log rows held in memory to Qt views and keeps them in step with a store. Open fills
 * rows_, ToggleSort reorders them in place, and setData changes a cell there and remembers the
 * row's id in pendingId_. The store receives that edit only when PostPending runs, called directly
 * or by setData when another row is edited. Rows are tracked by id because sorting and deleting
 * change their positions. Open and Close both discard a pending edit, so PostPending has to come
 * first if the edit is to be kept.
 */
#include "currentlog/log_table_model.h"

#include <QCoreApplication>
#include <algorithm>

namespace qn {

namespace {

// Indexed by grid column, so the order must match Column and kLogColumnNames. QT_TRANSLATE_NOOP
// only marks a text for translation; headerData looks it up at run time under the same context.
const char* const kTitles[LogTableModel::kColumnCount] = {
    QT_TRANSLATE_NOOP("LogTableModel", "序号"),
    QT_TRANSLATE_NOOP("LogTableModel", "卡编号"),
    QT_TRANSLATE_NOOP("LogTableModel", "转速"),
    "IQ",
    "IU",
    "IV",
    QT_TRANSLATE_NOOP("LogTableModel", "时间")};

}  // namespace

LogTableModel::LogTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QString LogTableModel::Title(int column) {
    if (column < 0 || column >= kColumnCount) return {};
    return QString::fromUtf8(kTitles[column]);
}

QString LogTableModel::FieldName(int column) {
    if (column == kRecno) return QStringLiteral("RECNO");
    if (column > 0 && column < kColumnCount) {
        // The names start at the first text column, so grid column 1 reads entry 0.
        return QString::fromLatin1(kLogColumnNames[static_cast<std::size_t>(column - 1)]);
    }
    return {};
}

bool LogTableModel::Open() {
    std::optional<std::vector<LogRecord>> fetched;
    if (store_) fetched = store_->SelectNewestFirst();
    beginResetModel();
    rows_.clear();
    sort_.clear();
    pendingId_.reset();
    // A failed fetch still empties the grid: the old rows are gone and the model counts as closed.
    open_ = fetched.has_value();
    if (open_) {
        rows_.reserve(fetched->size());
        int n = 0;
        for (LogRecord& r : *fetched) {
            Row row;
            // Only the LogRecord part is moved in; fetched belongs to Row and is numbered from 0
            // in the order the store returned.
            static_cast<LogRecord&>(row) = std::move(r);
            row.fetched = n++;
            rows_.push_back(std::move(row));
        }
    }
    endResetModel();
    return open_;
}

void LogTableModel::Close() {
    beginResetModel();
    rows_.clear();
    sort_.clear();
    pendingId_.reset();
    open_ = false;
    endResetModel();
}

bool LogTableModel::ToggleSort(int column) {
    if (!open_ || column <= kRecno || column >= kColumnCount) return false;
    const QString field = FieldName(column);
    // The first click on a column gives "cardid ASC", the second finds that text and gives DESC,
    // the third gives ASC again. Another column's sort text never matches, so a new column starts
    // ascending.
    const bool ascending = sort_ != field + QStringLiteral(" ASC");
    sort_ = field + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    Sort(column - 1, ascending);
    return true;
}

void LogTableModel::Sort(int textColumn, bool ascending) {
    // Must come before persistentIndexList is read, since views and proxies may create persistent
    // indexes in answer to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<qint64> beforeIds;
    beforeIds.reserve(static_cast<std::size_t>(before.size()));
    // The ids are noted before the sort, because afterwards the old row numbers point at other
    // records.
    for (const QModelIndex& i : before) beforeIds.push_back(rows_[i.row()].id);

    const auto c = static_cast<std::size_t>(textColumn);
    // The column holds text: "100" comes before "20". Rows with the same
    // text keep the order they were fetched in.
    std::sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
        // Ties fall back to fetched in both directions. std::sort is not stable, so without this
        // rows with equal text could land in any order.
        const int cmp = a.text[c].compare(b.text[c]);
        if (cmp != 0) return ascending ? cmp < 0 : cmp > 0;
        return a.fetched < b.fetched;
    });

    QModelIndexList after;
    after.reserve(before.size());
    for (std::size_t k = 0; k < beforeIds.size(); ++k) {
        const auto it = std::find_if(rows_.begin(), rows_.end(),
                                     [&](const Row& r) { return r.id == beforeIds[k]; });
        // Entry k of after must answer entry k of before, with its column unchanged; selections
        // and the current cell follow their record this way.
        after.push_back(it == rows_.end() ? QModelIndex()
                                          : index(static_cast<int>(it - rows_.begin()),
                                                  before[static_cast<qsizetype>(k)].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool LogTableModel::PostPending() {
    if (!pendingId_) return true;
    const auto it =
        std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.id == *pendingId_; });
    // The edited row is no longer held, so there is nothing to write and this counts as success.
    if (it == rows_.end()) {
        pendingId_.reset();
        return true;
    }
    // On failure pendingId_ stays set, so the next call tries the same row again.
    if (!store_ || !store_->UpdateRow(*it)) {
        emit postFailed();
        return false;
    }
    pendingId_.reset();
    return true;
}

bool LogTableModel::DeleteRow(int row) {
    if (!open_ || row < 0 || row >= rowCount() || !store_) return false;
    const qint64 id = rows_[static_cast<std::size_t>(row)].id;
    // The store goes first: if it refuses, the grid keeps the row and still matches it.
    if (!store_->DeleteRow(id)) return false;
    if (pendingId_ == id) pendingId_.reset();
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    // Every later row moved up one place: its record number changed.
    if (row < rowCount()) emit dataChanged(index(row, kRecno), index(rowCount() - 1, kRecno));
    return true;
}

int LogTableModel::RowOf(qint64 id) const {
    const auto it =
        std::find_if(rows_.begin(), rows_.end(), [id](const Row& r) { return r.id == id; });
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

int LogTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so any valid parent reports none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // Both roles give the same text, so an editor opens with what the cell shows.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // The record number is the row's place in the order shown, from 1.
    if (index.column() == kRecno) return index.row() + 1;
    return rows_[static_cast<std::size_t>(index.row())]
        .text[static_cast<std::size_t>(index.column() - kFirstText)];
}

bool LogTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() < kFirstText ||
        index.column() >= kColumnCount || index.row() >= rowCount()) {
        return false;
    }
    Row& r = rows_[static_cast<std::size_t>(index.row())];
    QString& cell = r.text[static_cast<std::size_t>(index.column() - kFirstText)];
    const QString text = value.toString();
    // Unchanged text is accepted without marking the row, which avoids a needless write.
    if (text == cell) return true;
    // One row is edited at a time; another row's edit is written first, as
    // leaving a row does.
    if (pendingId_ && *pendingId_ != r.id && !PostPending()) return false;
    cell = text;
    pendingId_ = r.id;
    emit dataChanged(index, index);
    return true;
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // Row headers and other roles keep Qt's default.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section < 0 || section >= kColumnCount) return {};
    return QCoreApplication::translate("LogTableModel", kTitles[section]);
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The record number is worked out, not stored; the ID is not shown. A
    // log that is only read takes no edits.
    const bool writable = store_ && store_->writable();
    return index.column() == kRecno || !writable ? f : f | Qt::ItemIsEditable;
}

}  // namespace qn
