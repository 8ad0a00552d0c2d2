#pragma once
// How the parameter sets show in the window: the colour and tool tip of a
// parameter grid's value cell, and the status line under the grid.

#include <QColor>
#include <QString>

#include "paramset/pending_rule.h"

class QLabel;
class QTableWidget;

namespace qn {

// The background of a marked value cell; invalid for kNone.
QColor MarkColour(CellMark mark);

// Colours the value cell of `row` and sets its tool tip; kNone clears both.
void MarkValueCell(QTableWidget& grid, int row, CellMark mark, const QString& tip);

// The mark a value cell shows, read back from its colour.
CellMark ShownMark(const QTableWidget& grid, int row);

// One line, cut to the label's width with its whole text and `detail` in
// the tool tip; red when it alarms.
void ShowSetStatus(QLabel& label, const QString& text, bool alarm, const QString& detail);

}  // namespace qn
