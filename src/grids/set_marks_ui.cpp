/*
 * Keeps a parameter cell's mark in its background colour alone: MarkValueCell paints it through
 * MarkColour, and ShownMark compares the cell's colour with the same table to get the mark back.
 * ShowSetStatus works apart from these and fills the status line.
 */
#include "grids/set_marks_ui.h"

#include <QLabel>
#include <QTableWidget>

#include "grids/grids_ui.h"

namespace qn {

// The colours must stay distinct, because ShownMark returns the first mark whose colour matches.
QColor MarkColour(CellMark mark) {
    switch (mark) {
        case CellMark::kPending:
            return {0xFF, 0xE0, 0x80};  // amber: typed or loaded, not on the card yet
        case CellMark::kAgrees:
            return {0xB8, 0xE8, 0xB0};  // green: the card holds what was sent
        case CellMark::kDiffers:
            return {0xFF, 0x60, 0x60};  // red: the card holds something else
        case CellMark::kNone:
            break;
    }
    return {};
}

void MarkValueCell(QTableWidget& grid, int row, CellMark mark, const QString& tip) {
    QTableWidgetItem* item = grid.item(row, kColValue);
    if (!item) return;
    const QColor colour = MarkColour(mark);
    if (colour.isValid()) {
        item->setBackground(colour);
    } else {
        // An invalid variant empties the role, so the cell takes the grid's own background and
        // ShownMark reads kNone.
        item->setData(Qt::BackgroundRole, QVariant());
    }
    item->setToolTip(tip);
}

CellMark ShownMark(const QTableWidget& grid, int row) {
    const QTableWidgetItem* item = grid.item(row, kColValue);
    if (!item) return CellMark::kNone;
    const QVariant bg = item->data(Qt::BackgroundRole);
    if (!bg.isValid()) return CellMark::kNone;
    const QColor colour = bg.value<QBrush>().color();
    for (const CellMark m : {CellMark::kPending, CellMark::kAgrees, CellMark::kDiffers}) {
        if (colour == MarkColour(m)) return m;
    }
    return CellMark::kNone;
}

void ShowSetStatus(QLabel& label, const QString& text, bool alarm, const QString& detail) {
    // The cut fits the label's width at this call; a later resize does not by itself cut the text
    // anew.
    label.setText(label.fontMetrics().elidedText(text, Qt::ElideMiddle, label.width()));
    label.setToolTip(detail.isEmpty() ? text : text + QLatin1Char('\n') + detail);
    QPalette p = label.palette();
    // The normal colour comes from the parent, as the label's own palette may still hold an
    // earlier alarm's red.
    p.setColor(QPalette::WindowText,
               alarm                  ? QColor(0xFF, 0x00, 0x00)
               : label.parentWidget() ? label.parentWidget()->palette().color(QPalette::WindowText)
                                      : QColor(Qt::black));
    label.setPalette(p);
}

}  // namespace qn
