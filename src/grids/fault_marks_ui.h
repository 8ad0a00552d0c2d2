#pragma once
// Faults at a glance in a live grid: the "故障码" row says what its code
// means in a tool tip and turns red while the code is not 0, and the
// "系统状态" row turns red while the card reports an error state. The cell
// texts stay as the grid writes them.

class QTableWidget;

namespace qn {

struct RecordUpdate;

// Marks the row of `update` in its card's live grid when it is the fault
// code or the system state; any other update leaves the grid alone. Call it
// after the update has been written into the grid.
void MarkFaultRow(QTableWidget& grid, const RecordUpdate& update);

// Whether a row of the grid is marked red now (for tests and pictures).
bool RowMarkedRed(const QTableWidget& grid, int row);

}  // namespace qn
