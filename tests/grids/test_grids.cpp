// The eight variable grids: what they show right after start, their sizes,
// the edit rule under real clicks and keys, and decoded values landing in
// the right cells.

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <array>
#include <functional>
#include <ostream>
#include <string>

#include "files/utf8.h"
#include "grids/grids_ui.h"
#include "link/frames.h"
#include "support/window_fixture.h"

// Texts in failure messages as text, not as 16-bit code units.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qn;
using namespace qn::test;

namespace {

QStringList Row(const QTableWidget& g, int row) {
    QStringList cells;
    for (int col = 0; col < 4; ++col) cells << CellText(g, row, col);
    return cells;
}

QStringList Cells(const char* a, const char* b, const char* c, const char* d) {
    return {U(a), U(b), U(c), U(d)};
}

using Grids = WindowFixture;

// The cell editor open in the grid, if any.
QLineEdit* OpenEditor(QTableWidget& g) {
    auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return e && g.viewport()->isAncestorOf(e) ? e : nullptr;
}

// The column of the cell editor open in the grid; -1 when none is.
int EditorColumn(const QTableWidget& g) {
    for (int r = 0; r < g.rowCount(); ++r)
        for (int c = 0; c < g.columnCount(); ++c)
            if (g.indexWidget(g.model()->index(r, c))) return c;
    return -1;
}

// Where a key goes: the open editor, or else the grid.
QWidget* KeyTarget(QTableWidget& g) {
    for (int r = 0; r < g.rowCount(); ++r)
        for (int c = 0; c < g.columnCount(); ++c)
            if (QWidget* e = g.indexWidget(g.model()->index(r, c))) return e;
    return &g;
}

}  // namespace

TEST_F(Grids, RightAfterStartEveryValueNeverHeardIsADash) {
    struct Case {
        char sep;
        int kind;
        int row;
        QStringList cells;
    };
    const Case cases[] = {
        {'.', kParameter, 0, Cells("序号", "参数", "值", "单位")},
        {'.', kParameter, 1, Cells("1", "版本", "—", "")},
        {'.', kParameter, 6, Cells("6", "限制电流", "—", "A<25")},
        {'.', kParameter, 12, Cells("12", "控制参数", "—", "R/M")},
        {'.', kParameter, 16, Cells("16", "IQ比例常数", "—", "<6")},
        {'.', kParameter, 18, Cells("18", "IQ时间常数", "—", "3-30")},
        {'.', kParameter, 21, Cells("21", "速度时间常数", "—", "8-30")},
        {'.', kLive, 0, Cells("序号", "变量", "值", "单位")},
        {'.', kLive, 1, Cells("1", "系统状态", "—", "")},
        {'.', kLive, 7, Cells("7", "母线电压", "—", "V")},
        {'.', kLive, 22, Cells("22", "外部电流", "—", "mA")},
        {',', kParameter, 6, Cells("6", "限制电流", "—", "A<25")},
        {',', kParameter, 16, Cells("16", "IQ比例常数", "—", "<6")},
        {',', kLive, 7, Cells("7", "母线电压", "—", "V")},
    };
    for (char sep : {'.', ','}) {
        auto w = MakeWindow(sep);
        for (int card = 1; card <= 4; ++card) {
            for (const Case& c : cases) {
                if (c.sep != sep) continue;
                SCOPED_TRACE(testing::Message() << "sep '" << sep << "' card " << card << " kind "
                                                << c.kind << " row " << c.row);
                const QTableWidget* g =
                    c.kind == kLive ? w->LiveGrid(card) : w->ParameterGrid(card);
                EXPECT_EQ(Row(*g, c.row), c.cells);
            }
            // Column 0 counts 1 to N from the top, and the grids end there.
            for (auto [grid, n] :
                 {std::pair{w->LiveGrid(card), 22}, {w->ParameterGrid(card), 21}}) {
                ASSERT_EQ(grid->rowCount(), n + 1);
                ASSERT_EQ(grid->columnCount(), 4);
                for (int row = 1; row <= n; ++row) {
                    EXPECT_EQ(CellText(*grid, row, 0), QString::number(row));
                }
            }
        }
    }
}

TEST_F(Grids, FixedSizesShowEveryRowWithoutScrolling) {
    auto w = MakeWindow();
    w->show();
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        QTableWidget* g = w->ui().StringGrid[n];
        w->ui().PageControl1->setCurrentIndex(n <= 4 ? 0 : 1);
        QApplication::processEvents();
        EXPECT_EQ(g->size(), QSize(kGridWidth, n <= 4 ? kLiveGridHeight : kParameterGridHeight));
        EXPECT_EQ(g->horizontalHeader()->isVisible(), false) << "the title row is row 0";
        EXPECT_EQ(g->verticalHeader()->isVisible(), false);
        const int widths[] = {32, 96, 64, 48};
        for (int col = 0; col < 4; ++col) EXPECT_EQ(g->columnWidth(col), widths[col]);
        for (int row = 0; row < g->rowCount(); ++row) EXPECT_EQ(g->rowHeight(row), 20) << row;
        EXPECT_FALSE(g->verticalScrollBar()->isVisible());
        EXPECT_FALSE(g->horizontalScrollBar()->isVisible());
        EXPECT_EQ(g->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(g->horizontalScrollBar()->maximum(), 0);
        // The title row is selectable like any other.
        EXPECT_TRUE(g->item(0, 2)->flags() & Qt::ItemIsSelectable);
    }
}

// Clicking a cell decides whether typing edits it: the value column yes,
// the others no, in every grid and in the title row too.
TEST_F(Grids, OnlyTheValueColumnTakesTyping) {
    struct Case {
        int grid, row, col;
        bool editable;
    };
    // Live values and title rows take no typing either: only a card writes them.
    const Case cases[] = {
        {1, 5, 2, false},  {1, 5, 1, false},  {1, 5, 0, false}, {1, 5, 3, false},
        {8, 12, 2, true},  {8, 12, 3, false}, {5, 0, 2, false}, {5, 0, 1, false},
        {3, 22, 2, false}, {6, 21, 0, false}, {6, 4, 2, true},
    };
    auto w = MakeWindow();
    w->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "StringGrid" << c.grid << " row " << c.row << " col " << c.col);
        QTableWidget& g = *w->ui().StringGrid[c.grid];
        w->ui().PageControl1->setCurrentIndex(c.grid <= 4 ? 0 : 1);
        QApplication::processEvents();
        // Start from the opposite setting, so that the click has to change it.
        g.setEditTriggers(c.col == 2 ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::AnyKeyPressed);
        g.setCurrentCell(c.row == 1 ? 2 : 1, c.col == 2 ? 1 : 2);
        const QString before = CellText(g, c.row, c.col);

        const QRect r = g.visualItemRect(g.item(c.row, c.col));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_EQ(g.currentRow(), c.row) << "the selection goes ahead";
        EXPECT_EQ(g.currentColumn(), c.col);
        EXPECT_EQ(GridEditing(g), c.col == 2) << "the edit rule follows the column";

        QTest::keyClicks(&g, "4");
        if (QLineEdit* e = OpenEditor(g)) QTest::keyClicks(e, "2");
        if (c.editable) {
            // Every keystroke is the cell's text at once, editor still open.
            ASSERT_TRUE(OpenEditor(g));
            EXPECT_EQ(CellText(g, c.row, c.col), QLatin1String("42"));
            QTest::keyClick(OpenEditor(g), Qt::Key_Escape);
            EXPECT_EQ(CellText(g, c.row, c.col), before) << "Escape puts the cell back";
        } else {
            EXPECT_FALSE(OpenEditor(g));
            EXPECT_EQ(CellText(g, c.row, c.col), before);
        }
    }
}

TEST_F(Grids, MovingWithTheKeysAppliesTheSameRule) {
    auto w = MakeWindow();
    w->show();
    QTableWidget& g = *w->ui().StringGrid[6];
    w->ui().PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    g.setFocus();
    g.setCurrentCell(4, 2);
    EXPECT_TRUE(GridEditing(g));
    QTest::keyClick(&g, Qt::Key_Right);
    EXPECT_EQ(g.currentColumn(), 3);
    EXPECT_FALSE(GridEditing(g));
    QTest::keyClick(&g, Qt::Key_Left);
    EXPECT_TRUE(GridEditing(g));
    QTest::keyClick(&g, Qt::Key_Down);  // another row, same column: stays on
    EXPECT_TRUE(GridEditing(g));
    bool canSelect = false;
    w->StringGrid1SelectCell(&g, 1, 3, canSelect);
    EXPECT_TRUE(canSelect);
    EXPECT_FALSE(GridEditing(g));
}

// Every way the operator can move or start editing, with an editor open or
// not: only the value column ever gets an editor, and captions, numbers and
// units stay as they are whatever is typed afterwards.
TEST_F(Grids, NoKeyOrClickOpensAnEditorOutsideTheValueColumn) {
    using Act = std::function<void(QTableWidget&, int row)>;
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [k, m](QTableWidget& g, int) { QTest::keyClick(KeyTarget(g), k, m); };
    };
    auto doubleClick = [](int col) {
        return [col](QTableWidget& g, int row) {
            // As the mouse makes it: press, release, then the second press
            // that comes as a double click, release.
            const QPoint at = g.visualItemRect(g.item(row, col)).center();
            QTest::mousePress(g.viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, at);
        };
    };
    auto type = [](QTableWidget& g, int) { QTest::keyClicks(KeyTarget(g), "7"); };
    struct Case {
        const char* what;
        int startCol;
        bool startInEditor;  // an editor open in the start cell (column 2)
        Act act;
        int col;      // current column afterwards
        bool editor;  // an editor open afterwards
    };
    const Case cases[] = {
        {"Tab in an open editor", 2, true, key(Qt::Key_Tab), 3, false},
        {"Shift+Tab in an open editor", 2, true, key(Qt::Key_Backtab, Qt::ShiftModifier), 1, false},
        {"Tab twice", 2, true,
         [key](QTableWidget& g, int row) {
             key(Qt::Key_Tab)(g, row);
             key(Qt::Key_Tab)(g, row);
         },
         0, false},
        {"Return in an open editor", 2, true, key(Qt::Key_Return), 2, false},
        {"Right arrow from the value", 2, false, key(Qt::Key_Right), 3, false},
        {"Left arrow from the value", 2, false, key(Qt::Key_Left), 1, false},
        {"Left arrow onto the value", 3, false, key(Qt::Key_Left), 2, false},
        {"Down arrow in the units", 3, false, key(Qt::Key_Down), 3, false},
        {"double click on a caption", 2, false, doubleClick(1), 1, false},
        {"double click on a number", 2, false, doubleClick(0), 0, false},
        {"double click on a unit", 2, false, doubleClick(3), 3, false},
        {"double click on a value", 1, false, doubleClick(2), 2, true},
        {"typing on a unit", 3, false, type, 3, false},
        {"typing on a caption", 1, false, type, 1, false},
        {"typing on a value", 2, false, type, 2, true},
        {"F2 on a caption", 1, false, key(Qt::Key_F2), 1, false},
    };
    auto w = MakeWindow();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Two parameter grids: a live grid opens no editor at all.
    for (int n : {6, 7}) {
        QTableWidget& g = *w->ui().StringGrid[n];
        w->ui().PageControl1->setCurrentIndex(n <= 4 ? 0 : 1);
        QApplication::processEvents();
        const int row = 5;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "StringGrid" << n << ": " << c.what);
            QStringList fixed;
            for (int r = 0; r < g.rowCount(); ++r)
                for (int col : {0, 1, 3}) fixed << CellText(g, r, col);

            g.setFocus();
            g.setCurrentCell(row, c.startCol);
            if (c.startInEditor) {
                QTest::keyClick(&g, Qt::Key_F2);
                ASSERT_EQ(EditorColumn(g), 2);
            }
            c.act(g, row);
            QApplication::processEvents();
            EXPECT_EQ(g.currentColumn(), c.col);
            const int rowNow = g.currentRow();
            EXPECT_EQ(EditorColumn(g), c.editor ? 2 : -1);
            EXPECT_EQ(GridEditing(g), c.col == 2) << "the edit rule follows the current cell";

            // Whatever the operator types now lands in the value column or
            // nowhere, and moves nothing: "a" would find the unit "A" below.
            for (char ch : {'a', '9'}) QTest::keyClick(KeyTarget(g), ch);
            EXPECT_EQ(g.currentRow(), rowNow);
            EXPECT_EQ(g.currentColumn(), c.col);
            if (QWidget* e = KeyTarget(g); e != &g) QTest::keyClick(e, Qt::Key_Return);
            QApplication::processEvents();
            QStringList after;
            for (int r = 0; r < g.rowCount(); ++r)
                for (int col : {0, 1, 3}) after << CellText(g, r, col);
            EXPECT_EQ(after, fixed);
        }
    }
}

// Typing at once after a click, as an operator does: the text lands in the
// clicked row of the value column, and no other cell of the grid changes.
// A click on the cell that is already current arms an edit that waits out
// the double-click time; keys typed meanwhile must not go to a search that
// jumps to another row (which put "500" into 版本 and "000" into IQ时间常数).
TEST_F(Grids, KeysTypedRightAfterAClickLandInTheClickedRow) {
    using Click = std::function<void(QTableWidget&, int row)>;
    auto at = [](QTableWidget& g, int row) { return g.visualItemRect(g.item(row, 2)).center(); };
    const Click clickNew = [at](QTableWidget& g, int row) {
        g.setCurrentCell(row == 3 ? 4 : 3, 2);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, at(g, row));
    };
    const Click clickCurrent = [at](QTableWidget& g, int row) {
        g.setCurrentCell(row, 2);
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, at(g, row));
    };
    const Click doubleClick = [at](QTableWidget& g, int row) {
        g.setCurrentCell(row == 3 ? 4 : 3, 2);
        QTest::mousePress(g.viewport(), Qt::LeftButton, {}, at(g, row));
        QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, at(g, row));
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, at(g, row));
        QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, at(g, row));
    };
    struct Case {
        const char* name;
        int grid, row;
        Click click;
        const char* typed;
        const char* after;  // the clicked cell afterwards
    };
    const Case cases[] = {
        {"1500 on card 4's 控制参数, a new cell", 8, 12, clickNew, "1500", "1500"},
        {"1500 on card 4's 控制参数, clicked again", 8, 12, clickCurrent, "1500", "1500"},
        {"1500 on card 4's 控制参数, double click", 8, 12, doubleClick, "1500", "1500"},
        {"3000 on 初始角度, a new cell", 5, 8, clickNew, "3000", "3000"},
        {"3000 on 初始角度, clicked again", 5, 8, clickCurrent, "3000", "3000"},
        {"3000 on 初始角度, double click", 5, 8, doubleClick, "3000", "3000"},
        {"a live value takes nothing, clicked again", 2, 5, clickCurrent, "77", "9"},
        {"版本 takes nothing, a new cell", 6, 1, clickNew, "500MOT", "—"},
        {"版本 takes nothing, clicked again", 6, 1, clickCurrent, "500MOT", "—"},
        {"版本 takes nothing, double click", 6, 1, doubleClick, "500MOT", "—"},
    };
    auto w = MakeWindow();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTableWidget& g = *w->ui().StringGrid[c.grid];
        w->ui().PageControl1->setCurrentIndex(c.grid <= 4 ? 0 : 1);
        QApplication::processEvents();
        g.setFocus();
        // Start from a value that differs from what is typed.
        if (c.row != 1) g.item(c.row, 2)->setText(QStringLiteral("9"));
        QStringList before;
        for (int r = 0; r < g.rowCount(); ++r) before << Row(g, r);

        c.click(g, c.row);
        // At once, key by key to whatever has the keyboard, as typing goes.
        for (const char ch : std::string(c.typed)) QTest::keyClick(QApplication::focusWidget(), ch);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();

        EXPECT_EQ(g.currentRow(), c.row);
        EXPECT_EQ(CellText(g, c.row, 2), U(c.after));
        QStringList after;
        for (int r = 0; r < g.rowCount(); ++r) after << Row(g, r);
        for (int i = 0; i < before.size(); ++i) {
            if (i / 4 == c.row && i % 4 == 2) continue;
            EXPECT_EQ(after[i], before[i]) << "row " << i / 4 << ", column " << i % 4;
        }
        // Whatever the double-click time armed has run out without effect.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        EXPECT_EQ(EditorColumn(g), -1);
    }
}

TEST_F(Grids, TheVersionCellNeverOpensAnEditor) {
    auto w = MakeWindow();
    w->show();
    for (int card = 1; card <= 4; ++card) {
        SCOPED_TRACE(card);
        QTableWidget& g = *w->ParameterGrid(card);
        w->ui().PageControl1->setCurrentIndex(1);
        QApplication::processEvents();
        EXPECT_FALSE(g.item(1, 2)->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(g.item(2, 2)->flags() & Qt::ItemIsEditable) << "卡编号 keeps its write";
        g.setFocus();
        g.setCurrentCell(1, 2);
        for (Qt::Key k : {Qt::Key_F2, Qt::Key_Return, Qt::Key_Space, Qt::Key_5})
            QTest::keyClick(&g, k);
        EXPECT_EQ(EditorColumn(g), -1);
        EXPECT_EQ(CellText(g, 1, 2), kNeverHeard);
        // Reports of the card still show.
        const std::vector<std::uint8_t> ver = {
            static_cast<std::uint8_t>(card), 0x85, '2', '0', '2', 'M', 'O', 'T'};
        w->ApplyRecordUpdates(DecodeFrames(w->catalogue(), ver, w->decimalSeparator()));
        EXPECT_EQ(CellText(g, 1, 2), QLatin1String("202"));
    }
}

TEST_F(Grids, EditingTypesIntoTheMiddleOfAValue) {
    auto w = MakeWindow();
    w->show();
    QTableWidget& g = *w->ui().StringGrid[5];
    w->ui().PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    g.item(12, 2)->setText(QStringLiteral("1500"));  // as the card reported it
    g.setFocus();
    g.setCurrentCell(12, 2);
    QTest::keyClick(&g, Qt::Key_F2);
    QLineEdit* editor = OpenEditor(g);
    ASSERT_TRUE(editor);
    editor->setCursorPosition(1);
    QTest::keyClicks(editor, "23");
    // Committing each keystroke must not throw the cursor to the end.
    EXPECT_EQ(CellText(g, 12, 2), QLatin1String("123500"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(CellText(g, 12, 2), QLatin1String("123500"));
}

TEST_F(Grids, DecodedValuesLandInTheGridOfTheirCardAndKind) {
    auto w = MakeWindow();
    const std::vector<std::uint8_t> bytes = {
        0x02, 0x8B, 0x60, 0x09, 0x00, 0x00, 0x00, 0x00,  // card 2, group 11: busvol 2400
        0x03, 0x85, '2',  '0',  '2',  'X',  'Y',  'Z',   // card 3, group 5: version text
        0x01, 0x80, 0x11, 0x01, 0x10, 0x00, 0x00, 0x00,  // card 1, group 0: mode 1, 16
    };
    const auto updates = DecodeFrames(w->catalogue(), bytes, w->decimalSeparator());
    w->ApplyRecordUpdates(updates);

    EXPECT_EQ(Row(*w->LiveGrid(2), 7), Cells("7", "母线电压", "24.00", "V"));
    EXPECT_EQ(Row(*w->ParameterGrid(3), 1), Cells("1", "版本", "202", "XYZ"));
    // Mode 1 gives the control parameter its own unit.
    EXPECT_EQ(CellText(*w->ParameterGrid(1), 11, 2), QLatin1String("1"));
    EXPECT_NE(CellText(*w->ParameterGrid(1), 12, 3), QLatin1String("R/M"));
    // Nothing else moved.
    for (int card : {1, 3, 4}) EXPECT_EQ(CellText(*w->LiveGrid(card), 7, 2), kNeverHeard);
    for (int card : {1, 2, 4}) EXPECT_EQ(CellText(*w->ParameterGrid(card), 1, 2), kNeverHeard);
    EXPECT_EQ(CellText(*w->LiveGrid(3), 1, 2), kNeverHeard);

    // Texts come as GBK bytes; control bytes show as '?', nothing shifts.
    const std::vector<std::uint8_t> gbk = {0x01, 0x86, 0xB0, 0xE6, 0x00, 0x01, 0x7F, 0x20};
    w->ApplyRecordUpdates(DecodeFrames(w->catalogue(), gbk, w->decimalSeparator()));
    EXPECT_EQ(Row(*w->LiveGrid(1), 1), Cells("1", "系统状态", "版", "?? "));
}

TEST(GridFunctions, SetupLeavesOnlyTheTitleRowAndFillSkipsWhatItCannotPlace) {
    Catalogue cat;
    cat.RegisterVariable("a", 10, 0, 0, dtByte, "甲", "5", "V", 1, 1, kLive);
    cat.RegisterVariable("odd", 10, 1, 1, dtByte, "乙", "5", "V", 1, 2, 3);  // no such kind
    cat.RegisterVariable("p", 2, 0, 0, dtByte, "丙", "7", "A", 10, 1, kParameter);
    QTableWidget live, param;
    DesignGrid(live);
    DesignGrid(param);
    live.setRowCount(9);
    SetupGrid(live, kLiveGridType);
    SetupGrid(param, kParameterGridType);
    EXPECT_EQ(live.rowCount(), 1);
    IndexList index = cat.AddressIndex(1);
    index.insert(index.begin(), {"9-9", nullptr});  // an entry without a record
    FillGrids(cat, 1, index, live, param, '.');
    EXPECT_EQ(live.rowCount(), 2);
    EXPECT_EQ(param.rowCount(), 2);
    // Nothing heard yet: a dash, never the catalogue's own default, which
    // would read as what the card holds.
    EXPECT_EQ(Row(live, 1), Cells("1", "甲", "—", "V"));
    EXPECT_EQ(Row(param, 1), Cells("1", "丙", "—", "A"));
    EXPECT_EQ(Row(param, 0), Cells("序号", "参数", "值", "单位"));
}

// The grids draw their cells themselves, for speed; the picture must be
// the style's own, pixel for pixel: plain and selected cells, the focus
// frame of the current cell, a fault row's colours, a text too wide for its
// cell elided (a cut number would read as another), Chinese and empty cells.
TEST(GridFunctions, CellsLookAsTheStyleDrawsThem) {
    struct Case {
        const char* name;
        const char* value;
        bool selected;
        bool fault;
        bool focused = false;  // the grid has the focus, its current cell unselected
    };
    const Case cases[] = {
        {"a short number", "1500", false, false},
        {"a negative number", "-0.10", false, false},
        {"a selected cell", "24.00", true, false},
        {"a fault row", "7", false, true},
        {"too wide: elided", "-12345678901234567890", false, false},
        {"a number just too wide", "-1234567.8", false, false},
        {"too wide and selected", "123456789012345678901234", true, false},
        {"Chinese", "运行中运行中运行中", false, false},
        {"empty", "", false, false},
        {"the focused current cell", "1500", false, false, true},
        {"the focused current cell of a fault row", "7", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<QImage, 2> shots;
        for (int styleOwn = 0; styleOwn < 2; ++styleOwn) {
            QTableWidget grid;
            DesignGrid(grid);
            grid.setRowCount(2);
            QStyledItemDelegate plain;
            if (styleOwn) grid.setItemDelegate(&plain);
            for (int col = 0; col < 4; ++col) {
                auto* item = new QTableWidgetItem(col == kColValue ? U(c.value) : U("速度"));
                if (c.fault) {
                    item->setForeground(QColor(0xC0, 0, 0));
                    item->setBackground(QColor(0xFF, 0xE0, 0xE0));
                }
                grid.setItem(1, col, item);
            }
            if (c.selected) grid.setCurrentCell(1, kColValue);
            grid.resize(300, 120);
            grid.show();
            if (c.focused) {
                grid.setCurrentCell(1, kColValue, QItemSelectionModel::NoUpdate);
                grid.activateWindow();
                grid.setFocus();
                EXPECT_TRUE(QTest::qWaitFor([&] { return grid.hasFocus(); }));
            }
            QApplication::processEvents();
            shots[static_cast<std::size_t>(styleOwn)] = grid.grab().toImage();
            grid.setItemDelegate(nullptr);
        }
        ASSERT_FALSE(shots[0].isNull());
        EXPECT_TRUE(shots[0] == shots[1]);
    }
}
