/*
 * Turns a decoded record of a live grid into row colour and, for the fault code, a tool tip,
 * picking the record by group and subindex. The mark is kept only in the grid's items, where
 * RowMarkedRed reads it back.
 */
#include "grids/fault_marks_ui.h"

#include <QBrush>
#include <QTableWidget>

#include "catalogue/fault_legend.h"
#include "catalogue/record_update.h"

namespace qn {

namespace {

const QColor kAlarm(0xE0, 0x20, 0x20);
const QColor kOnAlarm(Qt::white);

template <class F>
void ForRow(QTableWidget& grid, int row, F&& f) {
    if (row < 0 || row >= grid.rowCount()) return;
    for (int col = 0; col < grid.columnCount(); ++col) {
        QTableWidgetItem* item = grid.item(row, col);
        // An empty cell has no item to carry a colour or tip, so one is made here; the grid then
        // owns it.
        if (!item) {
            item = new QTableWidgetItem;
            grid.setItem(row, col, item);
        }
        f(*item);
    }
}

void SetRed(QTableWidget& grid, int row, bool red) {
    ForRow(grid, row, [red](QTableWidgetItem& item) {
        // Cleared roles fall back to the grid's own colours.
        item.setData(Qt::BackgroundRole, red ? QVariant(QBrush(kAlarm)) : QVariant());
        item.setData(Qt::ForegroundRole, red ? QVariant(QBrush(kOnAlarm)) : QVariant());
    });
}

}  // namespace

void MarkFaultRow(QTableWidget& grid, const RecordUpdate& update) {
    const TQNvarobj* rec = update.record;
    if (!rec || rec->kind != kLive) return;
    if (update.group == kFaultCodeGroup && update.subindex == kFaultCodeSubindex) {
        const auto code = FaultCode(update.text);
        const auto tip = FaultTip(update.text);
        // With no tip for the code the text is empty, which removes the tip of an earlier code.
        const QString text = tip ? QString::fromStdString(*tip) : QString();
        ForRow(grid, rec->row, [&](QTableWidgetItem& item) { item.setToolTip(text); });
        // When FaultCode yields no value the row loses its red, just as for code 0.
        SetRed(grid, rec->row, code && *code != 0);
    } else if (update.group == kStateGroup && update.subindex == kStateSubindex) {
        SetRed(grid, rec->row, IsErrorState(update.text));
    }
}

bool RowMarkedRed(const QTableWidget& grid, int row) {
    // Column 0 stands for the row, since SetRed colours every column.
    const QTableWidgetItem* item = grid.item(row, 0);
    return item && item->data(Qt::BackgroundRole).value<QBrush>().color() == kAlarm;
}

}  // namespace qn
