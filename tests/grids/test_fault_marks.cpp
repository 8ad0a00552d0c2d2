// Faults in the live grid: the "故障码" row's tool tip and red while not 0,
// the "系统状态" row red in the error state, the numbers left as they are;
// checked on a real grid, with frames from the simulated cards too.

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableWidget>

#include "catalogue/fault_legend.h"
#include "grids/fault_marks_ui.h"
#include "grids/grids_ui.h"
#include "link/frames.h"
#include "sim/cards.h"
#include "support/window_fixture.h"

using namespace qn;
using namespace qn::test;

namespace {

// Sends device frames through DecodeFrames into a real table and reads back cell texts, tool tips
// and red rows. LiveGrid joins the two: Receive writes each live update of card 1 and then marks
// its row. Marks stay on the grid between frames, so the table tests drive one grid through all
// their cases in order. Frames come from two small builders or from a simulated card answering a
// read request. The last test leaves the grid and searches the legend text of a whole window.
constexpr int kStateRow = 1;  // 系统状态
constexpr int kCodeRow = 2;   // 故障码

// A card's live grid as the window builds it, and the decoding into it.
struct LiveGrid {
    Catalogue cat = Catalogue::Standard();
    // Qt needs a QApplication before any widget is built, so a LiveGrid cannot be a static object.
    // The parameter grid is there because FillGrids fills both.
    QTableWidget grid, parameters;

    LiveGrid() {
        DesignGrid(grid);
        DesignGrid(parameters);
        SetupGrid(grid, kLiveGridType);
        SetupGrid(parameters, kParameterGridType);
        FillGrids(cat, 1, cat.AddressIndex(1), grid, parameters, '.');
    }
    void Receive(std::span<const std::uint8_t> bytes) {
        for (const RecordUpdate& u : DecodeFrames(cat, bytes, '.')) {
            // Decoding may yield updates for other cards or kinds of record, whose rows do not
            // belong to this grid.
            if (u.card != 1 || u.record->kind != kLive) continue;
            ApplyRecordUpdate(grid, u);
            MarkFaultRow(grid, u);
        }
    }
    // The explicit span selects the other overload; passing f as it is would call this one again
    // without end.
    void Receive(const DeviceFrame& f) { Receive(std::span<const std::uint8_t>(f)); }
    // The cell must already hold an item: QTableWidget returns null for one never set.
    QString Tip(int row, int col) const { return grid.item(row, col)->toolTip(); }
};

DeviceFrame Group10(std::uint8_t code) {
    return {1, 0x8A, 0, code, 0, 0, 0x09, 0x01};
}
// Reads six characters whatever the word's length, so shorter words are padded with blanks, as in
// "STOP  ".
DeviceFrame State(const char* six) {
    DeviceFrame f{1, 0x86};
    for (int i = 0; i < 6; ++i) f[2 + i] = static_cast<std::uint8_t>(six[i]);
    return f;
}

}  // namespace

TEST(FaultMarks, CodeRowTipAndRedFollowTheCode) {
    struct Case {
        std::uint8_t code;
        const char* tip;
        bool red;
    };
    // In this order on one grid: the marks must also clear.
    const Case cases[] = {
        {0, "故障码 0：正常", false},           {2, "故障码 2：U相过流保护", true},
        {17, "故障码 17：母线电压过高", true},  {0, "故障码 0：正常", false},
        {23, "故障码 23：未知故障码 23", true}, {5, "故障码 5：母线电流过流保护", true},
        {0, "故障码 0：正常", false},
    };
    LiveGrid g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        g.Receive(Group10(c.code));
        EXPECT_EQ(CellText(g.grid, kCodeRow, kColValue), QString::number(c.code));
        EXPECT_EQ(g.Tip(kCodeRow, kColValue), QString::fromUtf8(c.tip));
        EXPECT_EQ(g.Tip(kCodeRow, kColCaption), QString::fromUtf8(c.tip));
        EXPECT_EQ(RowMarkedRed(g.grid, kCodeRow), c.red);
        EXPECT_FALSE(RowMarkedRed(g.grid, kStateRow));
        // Starts just past kCodeRow, because the state and code rows are checked by name above;
        // keep it in step with those constants.
        for (int row = 3; row < g.grid.rowCount(); ++row) EXPECT_FALSE(RowMarkedRed(g.grid, row));
    }
}

TEST(FaultMarks, StateRowRedInTheErrorStateOnly) {
    struct Case {
        const char* six;
        bool red;
    };
    const Case cases[] = {
        {"RUNING", false}, {"ERROR ", true}, {"BRKING", false}, {"ERROR ", true}, {"STOP  ", false},
    };
    LiveGrid g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.six);
        g.Receive(State(c.six));
        // The grid shows the first three characters only, "ERR" for "ERROR ", while the mark still
        // has to recognise the state.
        EXPECT_EQ(CellText(g.grid, kStateRow, kColValue), QString::fromLatin1(c.six, 3));
        EXPECT_EQ(RowMarkedRed(g.grid, kStateRow), c.red);
        EXPECT_FALSE(RowMarkedRed(g.grid, kCodeRow));
    }
}

TEST(FaultMarks, ASimulatedCardThatTripsTurnsBothRowsRed) {
    sim::MotorParams motor;
    motor.supply = 12;  // half the rated 24 V: the bus is too low as soon as it runs
    motor.noise = 0;
    sim::CardRack rack(1, 1, motor);
    LiveGrid g;
    // The grid changes only through replies, so the card has to be read again after each change
    // worth checking.
    auto readLive = [&] {
        for (const DeviceFrame& f : rack.Handle(CommandFrame(1, fc::kRead, kReadLive, 0, 0, 0)))
            g.Receive(f);
    };
    // The low supply alone is no fault: the card at rest reports none, and trips only once
    // started.
    readLive();
    EXPECT_FALSE(RowMarkedRed(g.grid, kCodeRow));
    EXPECT_FALSE(RowMarkedRed(g.grid, kStateRow));

    rack.Handle(CommandFrame(1, fc::kRunStop, fc::kStart, 0, 0, 0));
    rack.Step(sim::kStepsPerSecond / 2);
    readLive();
    EXPECT_EQ(CellText(g.grid, kCodeRow, kColValue), QStringLiteral("16"));
    EXPECT_EQ(g.Tip(kCodeRow, kColValue), QString::fromUtf8("故障码 16：母线电压过低"));
    EXPECT_TRUE(RowMarkedRed(g.grid, kCodeRow));
    EXPECT_TRUE(RowMarkedRed(g.grid, kStateRow));
}

using FaultLegendOnPage = WindowFixture;

TEST_F(FaultLegendOnPage, EveryCodeStandsInTheParameterPageLegend) {
    auto w = MakeWindow();
    const QString legend = w->ui().Memo2->toPlainText();
    for (const FaultMeaning& m : FaultLegend()) {
        SCOPED_TRACE(m.code);
        // Blanks or the text's ends are required around an entry, so code 2 is not found inside
        // 12, nor a meaning inside a longer word. The check runs one way: an extra entry on the
        // page goes unnoticed.
        const QRegularExpression entry(
            QStringLiteral("(^|\\s)%1\\s+%2(\\s|$)").arg(m.code).arg(QString::fromUtf8(m.text)));
        EXPECT_TRUE(entry.match(legend).hasMatch());
    }
}
