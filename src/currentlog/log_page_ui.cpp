/*
 * Ties the log table's grid, its row buttons and the status widgets to one CurrentLog, which does
 * the reading and writing. A button click ends in MoveTo or in a delete that waits for an answer,
 * and the grid's current row is the only position kept. Changes come back as signals: leaving a
 * row writes its edit, resets and sorts refresh header and buttons, and statusChanged repaints the
 * status.
 */
#include "currentlog/log_page_ui.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include "currentlog/current_log.h"
#include "operator/prompter.h"

namespace qn {

namespace {

// Editors keep to the length each column is meant to hold.
class LogCellDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Counted from the first text column, which gives 0; a column left of it is negative and
        // gets no editor, so it cannot be edited in the grid.
        const int c = index.column() - LogTableModel::kFirstText;
        if (c < 0 || c >= kLogTextColumns) return nullptr;  // the record number
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setMaxLength(kLogColumnLengths[static_cast<std::size_t>(c)]);
        }
        return w;
    }
};

const QColor kFaultColour(0xC0, 0x00, 0x00);

}  // namespace

LogPageUi::LogPageUi(CurrentLog& log, QTableView& grid, QWidget& navigator, QLabel& status,
                     QCheckBox& saveBox, Prompter& prompter, QObject* parent)
    : QObject(parent),
      log_(log),
      grid_(grid),
      status_(status),
      saveBox_(saveBox),
      prompter_(prompter) {
    LogTableModel& model = log_.table();
    // The model goes in before the connections below: setting one gives the view a new selection
    // model, and a connection to the old one would miss the grid's moves.
    if (grid_.model() != &model) grid_.setModel(&model);
    // The view does not own its delegate; the grid, as parent, deletes it.
    grid_.setItemDelegate(new LogCellDelegate(&grid_));
    grid_.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_.setSelectionMode(QAbstractItemView::SingleSelection);
    grid_.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid_.horizontalHeader()->setSectionsClickable(true);

    first_ = navigator.findChild<QToolButton*>(QStringLiteral("nbFirst"));
    prior_ = navigator.findChild<QToolButton*>(QStringLiteral("nbPrior"));
    next_ = navigator.findChild<QToolButton*>(QStringLiteral("nbNext"));
    last_ = navigator.findChild<QToolButton*>(QStringLiteral("nbLast"));
    delete_ = navigator.findChild<QToolButton*>(QStringLiteral("nbDelete"));
    const std::pair<QToolButton*, void (LogPageUi::*)()> buttons[] = {
        {first_, &LogPageUi::First}, {prior_, &LogPageUi::Prior},   {next_, &LogPageUi::Next},
        {last_, &LogPageUi::Last},   {delete_, &LogPageUi::Delete},
    };
    for (const auto& [button, action] : buttons) {
        if (button) connect(button, &QToolButton::clicked, this, action);
    }

    // Leaving a row writes its edit back, whatever moved the current row.
    connect(grid_.selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                // Compared by row, so moving between cells of one row leaves its edit pending.
                // With no earlier current row, before.row() is -1 and LeaveRow is called too.
                if (now.row() != before.row()) log_.LeaveRow();
                UpdateNavigator();
            });
    // Fresh rows start on the first, as a data set does when it opens.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        grid_.horizontalHeader()->setSortIndicatorShown(false);
        // The view has already dropped its current cell: its own slot for modelReset was connected
        // earlier, by setModel, and runs first.
        if (log_.table().rowCount() > 0) MoveTo(0);
        UpdateNavigator();
    });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateNavigator(); });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] {
        const QString sort = log_.table().sortText();
        QHeaderView* h = grid_.horizontalHeader();
        h->setSortIndicatorShown(!sort.isEmpty());
        if (!sort.isEmpty()) {
            for (int c = 0; c < LogTableModel::kColumnCount; ++c) {
                // The added space makes the whole field name match, not just its beginning: "speed
                // DESC" fits only the column named speed, which then shows descending.
                if (sort.startsWith(LogTableModel::FieldName(c) + QLatin1Char(' '))) {
                    h->setSortIndicator(c, sort.endsWith(QLatin1String("DESC"))
                                               ? Qt::DescendingOrder
                                               : Qt::AscendingOrder);
                }
            }
        }
        UpdateNavigator();
    });
    connect(&log_, &CurrentLog::statusChanged, this, &LogPageUi::ShowStatus);

    status_.setWordWrap(true);
    ShowStatus();
    UpdateNavigator();
}

int LogPageUi::CurrentRow() const {
    const QModelIndex i = grid_.currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Callers may pass a row outside the table: with 10 rows, Prior on row 0 asks for -1 and gets 0,
// Next on row 9 asks for 10 and gets 9. An empty table returns first, since clamp needs an upper
// bound not below 0.
void LogPageUi::MoveTo(int row) {
    const int rows = log_.table().rowCount();
    if (rows == 0) return;
    row = std::clamp(row, 0, rows - 1);
    const int column = std::max(grid_.currentIndex().column(), 0);
    grid_.setCurrentIndex(log_.table().index(row, column));
    grid_.scrollTo(grid_.currentIndex());
}

void LogPageUi::First() {
    MoveTo(0);
}

void LogPageUi::Prior() {
    MoveTo(CurrentRow() - 1);
}

void LogPageUi::Next() {
    MoveTo(CurrentRow() + 1);
}

void LogPageUi::Last() {
    MoveTo(log_.table().rowCount() - 1);
}

void LogPageUi::Delete() {
    const int row = CurrentRow();
    if (row < 0 || !log_.table().isOpen()) return;
    const qint64 id = log_.table().record(row).id;
    // The question does not block the window; rows may come, go and be
    // sorted anew while it is open.
    prompter_.AskThen(QCoreApplication::translate("LogPage", kAskDeleteLogRow), this,
                      [this, id](bool yes) {
                          if (!yes) return;
                          // The row that was asked about, wherever it is now,
                          // and nothing if it has gone.
                          const int now = log_.table().RowOf(id);
                          // Asked again, because the table may have closed while the question
                          // stood.
                          if (now < 0 || !log_.table().isOpen()) return;
                          log_.DeleteRow(now);
                          // The following row has moved up into this place. After deleting the
                          // last of 10 rows, now is 9 and MoveTo clamps it to 8.
                          if (log_.table().rowCount() > 0) MoveTo(now);
                      });
}

// With rows but none current, row is -1: First, Prior and Delete are off, while Next stays on and
// leads to row 0.
void LogPageUi::UpdateNavigator() {
    const int rows = log_.table().rowCount();
    const int row = CurrentRow();
    if (first_) first_->setEnabled(rows > 0 && row > 0);
    if (prior_) prior_->setEnabled(rows > 0 && row > 0);
    if (next_) next_->setEnabled(rows > 0 && row < rows - 1);
    if (last_) last_->setEnabled(rows > 0 && row < rows - 1);
    if (delete_) delete_->setEnabled(rows > 0 && row >= 0 && log_.store().writable());
}

void LogPageUi::ShowStatus() {
    const QString text = log_.StatusText();
    status_.setText(text);
    status_.setToolTip(text);
    // The box the operator ticks to log says so too, wherever the page is.
    saveBox_.setToolTip(text.isEmpty() ? QString() : text);
    // Red while something is wrong; a check under way or writing resumed is
    // news, not a fault.
    const bool fault = log_.faulty();
    for (QWidget* w : {static_cast<QWidget*>(&saveBox_), static_cast<QWidget*>(&status_)}) {
        QPalette p = w->palette();
        // The ordinary colour comes from the parent, since the widget's own palette may still hold
        // the red set here last time.
        const QPalette normal = w->parentWidget() ? w->parentWidget()->palette() : QPalette();
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
            p.setColor(role, fault ? kFaultColour : normal.color(role));
        w->setPalette(p);
    }
    // Whether the store can be written may have changed with the status, and the delete button
    // depends on it.
    UpdateNavigator();
}

}  // namespace qn
