#pragma once
// The eight variable grids: set-up, first filling from the catalogue, the
// edit rule, and writing decoded values into the cells. Widget code; the
// values themselves come from the core's conversion.

#include <QString>
#include <QTableWidget>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "grids/typing_view.h"

namespace qn {

struct RecordUpdate;

inline constexpr int kLiveGridType = 1;
inline constexpr int kParameterGridType = 2;

// Grid columns.
inline constexpr int kColNumber = 0;
inline constexpr int kColCaption = 1;
inline constexpr int kColValue = 2;
inline constexpr int kColUnit = 3;

// The value of a cell whose card has not reported it yet.
inline const QString kNeverHeard =
    QString::fromUtf8(kNeverHeardText.data(), static_cast<qsizetype>(kNeverHeardText.size()));

// Design size of a grid, which fits all rows and columns without scrolling.
inline constexpr int kGridWidth = 254;
inline constexpr int kLiveGridHeight = 503;
inline constexpr int kParameterGridHeight = 472;
inline constexpr int kGridRowHeight = 20;

// The class of the eight grids: what is typed lands in the current cell.
using VariableGrid = TypingView<QTableWidget>;

// The settings that never change: four columns, lines, rectangle selection,
// font, no headers (the title row is row 0), cells that take typing at once.
void DesignGrid(QTableWidget& grid);

// Leaves only the title row, with the widths 32/96/64/48 and 20-pixel rows.
// `type` 1 titles column 1 "变量", 2 "参数".
void SetupGrid(QTableWidget& grid, int type);

// Adds one row per record of `index` (the card's AddressIndex) to the grid
// of its kind and writes number, caption, kNeverHeard and unit at the
// record's row. The value of a parameter that is never written (版本) is
// read-only.
void FillGrids(const Catalogue& cat, int card, const IndexList& index, QTableWidget& live,
               QTableWidget& parameters, char sep);

// The edit rule shared by all eight grids: the value column is editable,
// the others are not; the selection always goes ahead.
void StringGrid1SelectCell(QTableWidget& grid, int col, int row, bool& canSelect);

// Whether typing into the grid's current cell edits it.
bool GridEditing(const QTableWidget& grid);

// Writes one decoded record into its row: the value, and the unit when the
// update carries one.
void ApplyRecordUpdate(QTableWidget& grid, const RecordUpdate& update);
// Only the unit, when the update carries one: a parameter's value cell is
// written from its card's model.
void ApplyRecordUnit(QTableWidget& grid, const RecordUpdate& update);

// Shows the grid's values as stale (grey text: not what the card holds now)
// or as current. Rows marked red for a fault keep their colours.
void ShowStale(QTableWidget& grid, bool stale);
bool ShownStale(const QTableWidget& grid);

// The text of a cell; empty when the cell has none.
QString CellText(const QTableWidget& grid, int row, int col);

}  // namespace qn
