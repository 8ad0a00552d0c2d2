// The curves, the fault colours, the answer indicators and the log's CSV
// export in the real window, offscreen, fed through the window's own
// decoding of received bytes (no link: nothing is connected here).

#include <gtest/gtest.h>

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "app/link_health_view.h"
#include "app/mainu.h"
#include "currentlog/current_log.h"
#include "curves/curve_page.h"
#include "files/utf8.h"
#include "grids/fault_marks_ui.h"
#include "grids/grids_ui.h"
#include "link/frame_decoder.h"
#include "link/frames.h"
#include "support/loopback.h"
#include "support/window_fixture.h"

using namespace qn;
using namespace qn::test;

namespace {

QByteArray Frame(std::initializer_list<int> bytes) {
    QByteArray f;
    for (int b : bytes) f.append(static_cast<char>(b));
    return f;
}

struct WindowExtras : WindowFixture {
    std::unique_ptr<Tmainfrm> w;
    QStringList chosenTitles;
    QString chosen;

    void SetUp() override {
        // No link is opened at the first showing: nothing behind these windows.
        WriteIni(NoLinkIni());
    }
    void TearDown() override {
        if (w) w->close();
        w.reset();
    }
    void Open() {
        Tmainfrm::Options o;
        o.settingsPath = IniPath();
        o.decimalSeparator = '.';
        o.prompter = std::make_unique<RecordingPrompter>(prompts);
        o.logFolder = dir.path();
        o.choosePath = AnswerAtOnce([this](const QString& title, const QString&, const QString&) {
            chosenTitles << title;
            return chosen;
        });
        w = std::make_unique<Tmainfrm>(std::move(o));
        w->show();
        QApplication::processEvents();
    }
    QByteArray ReadFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace

TEST_F(WindowExtras, TheCurvePageIsTheFifthPageAndTakesEveryDecoding) {
    Open();
    ASSERT_EQ(w->ui().PageControl1->count(), 5);
    EXPECT_EQ(w->ui().PageControl1->tabText(4), U("实时曲线"));
    EXPECT_EQ(w->ui().PageControl1->widget(4), w->ui().TabSheet[5]);
    EXPECT_EQ(w->ui().TabSheet[5]->objectName(), QStringLiteral("TabSheet5"));
    EXPECT_EQ(w->curvePage().parentWidget(), w->ui().TabSheet[5]) << "the curve page fills it";
    EXPECT_EQ(w->ui().PageControl1->currentWidget(), w->ui().TabSheet[1])
        << "the program starts on 实时数据";

    // Speed 1500 and Iq 2.40 of card 1, and speed 800 of card 3, in one read.
    w->decoder().Decode(Frame({1, 0x90, 0, 0, 0xDC, 0x05, 1, 0}) +
                        Frame({1, 0x8F, 0, 0, 0xF0, 0x00, 0, 0}) +
                        Frame({3, 0x90, 0, 0, 0x20, 0x03, 1, 0}));
    const CurvePage& page = w->curvePage();
    ASSERT_EQ(page.store().ring(1, 0).size(), 1u);
    EXPECT_EQ(page.store().ring(1, 0).newest().value, 1500);
    EXPECT_EQ(page.store().ring(1, 1).newest().value, 2.4);
    EXPECT_EQ(page.store().ring(3, 0).newest().value, 800);
    // The grids got the same values.
    EXPECT_EQ(CellText(*w->LiveGrid(1), 5, kColValue), QStringLiteral("1500"));

    // Hidden behind 实时数据, the page has not drawn; shown, it draws them.
    EXPECT_EQ(page.redrawCount(), 0);
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[5]);
    // Its height and left edge are the sheet's; no wider than the screen
    // shows, so that the right-hand (speed) axis stays with the chart.
    const QRect sheet = w->ui().TabSheet[5]->rect();
    EXPECT_EQ(page.geometry().topLeft(), sheet.topLeft());
    EXPECT_EQ(page.height(), sheet.height());
    EXPECT_LE(page.width(), sheet.width());
    const auto* scroll = w->findChild<QScrollArea*>(QStringLiteral("clientScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_LE(page.mapTo(scroll->viewport(), QPoint(page.width(), 0)).x(),
              scroll->viewport()->width());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.redrawCount() >= 1; }, 2000));
    const QList<QPointF> speed = page.series(1, 0)->points();
    ASSERT_EQ(speed.size(), 1);
    EXPECT_EQ(speed.front().y(), 1500);
}

// The page's controls and chart are made on its first showing; the rings
// take every value from the start, so the first picture holds what came
// before, gaps and a window chosen meanwhile included.
TEST_F(WindowExtras, TheCurvePageIsBuiltOnItsFirstShowingWithEverythingDecodedBefore) {
    Open();
    CurvePage& page = w->curvePage();
    EXPECT_FALSE(page.built());
    EXPECT_EQ(page.chartView, nullptr);
    EXPECT_EQ(page.series(1, 0), nullptr);

    // Card 1's speed 1500, a gap, then 1600; the ten-second window chosen.
    w->decoder().Decode(Frame({1, 0x90, 0, 0, 0xDC, 0x05, 1, 0}));
    QTest::qWait(2 * kSlotMs);  // a slot of the ring apart
    page.Break(1);
    QTest::qWait(2 * kSlotMs);
    w->decoder().Decode(Frame({1, 0x90, 0, 0, 0x40, 0x06, 1, 0}));
    page.SetWindowSeconds(10);
    ASSERT_EQ(page.store().ring(1, 0).size(), 2u);
    EXPECT_FALSE(page.built()) << "decoding and settings alone build nothing";

    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[5]);
    ASSERT_TRUE(page.built());
    EXPECT_TRUE(page.chartView->isVisible()) << "its controls show with it, not a moment later";
    EXPECT_TRUE(page.cardBox[1]->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.redrawCount() >= 1; }, 2000));
    EXPECT_EQ(page.windowBox->currentText(), U("10 秒"));
    const QList<QLineSeries*> parts = page.stretches(1, 0);
    ASSERT_EQ(parts.size(), 2) << "drawn on both sides of the gap, never across it";
    EXPECT_EQ(parts[0]->points().back().y(), 1500);
    EXPECT_EQ(parts[1]->points().back().y(), 1600);
    EXPECT_TRUE(page.shown(1, 0));
    EXPECT_FALSE(page.shown(2, 0)) << "card 1 alone is ticked at start";

    // Its controls take the keys right after the tabs, as if made at start.
    QTabBar* tabs = w->ui().PageControl1->tabBar();
    QApplication::setActiveWindow(w.get());
    tabs->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->hasFocus(); }, 1000));
    QTest::keyClick(tabs, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page.cardBox[1]);
}

TEST_F(WindowExtras, FaultCodeAndErrorStateColourTheLiveGridRowsOfTheirCard) {
    Open();
    QTableWidget& card2 = *w->LiveGrid(2);
    QTableWidget& card1 = *w->LiveGrid(1);
    // Card 2 trips: fault 7 and the state ERROR.
    w->decoder().Decode(Frame({2, 0x8A, 0, 7, 0, 0, 0x52, 0x03}) +
                        Frame({2, 0x86, 'E', 'R', 'R', 'O', 'R', ' '}));
    EXPECT_EQ(CellText(card2, 2, kColValue), QStringLiteral("7"));
    EXPECT_EQ(card2.item(2, kColValue)->toolTip(), U("故障码 7：温度保护"));
    EXPECT_TRUE(RowMarkedRed(card2, 2));
    EXPECT_EQ(CellText(card2, 1, kColValue), QStringLiteral("ERR"));
    EXPECT_TRUE(RowMarkedRed(card2, 1));
    EXPECT_FALSE(RowMarkedRed(card1, 1));
    EXPECT_FALSE(RowMarkedRed(card1, 2));

    // Started again: code 0 and RUNING clear both rows.
    w->decoder().Decode(Frame({2, 0x8A, 0, 0, 0, 0, 0x0A, 0x01}) +
                        Frame({2, 0x86, 'R', 'U', 'N', 'I', 'N', 'G'}));
    EXPECT_FALSE(RowMarkedRed(card2, 2));
    EXPECT_FALSE(RowMarkedRed(card2, 1));
    EXPECT_EQ(card2.item(2, kColValue)->toolTip(), U("故障码 0：正常"));
}

// With no link up nothing the grids show is what a card holds now: every
// indicator says so in red and every live grid is grey, also for a card whose
// frame came in meanwhile (from a port that is open but not selected).
TEST_F(WindowExtras, WithNoLinkEveryIndicatorReadsLinkDownAndTheLiveGridsAreGrey) {
    Open();
    for (int card = 1; card <= 4; ++card) {
        SCOPED_TRACE(card);
        ASSERT_TRUE(w->ui().ydtxt[card]);
        EXPECT_EQ(w->ui().ydtxt[card]->objectName(), QStringLiteral("ydtxt%1").arg(card));
        EXPECT_EQ(w->ui().ydtxt[card]->text(), U("链路断开\n从未应答"));
        EXPECT_EQ(w->ui().ydtxt[card]->toolTip(), U("链路断开（从未应答）"));
        EXPECT_EQ(w->ui().ydtxt[card]->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
        EXPECT_TRUE(ShownStale(*w->LiveGrid(card)));
        // Never read from the card: the program's defaults, grey too.
        EXPECT_TRUE(ShownStale(*w->ParameterGrid(card)));
        // Ticked or not, no link is up: no card is being refreshed.
        EXPECT_FALSE(w->CardRefreshed(card));
    }
    w->decoder().Decode(Frame({2, 0x90, 0, 0, 0xDC, 0x05, 1, 0}));
    w->linkHealth().Update();
    EXPECT_TRUE(w->ui().ydtxt[2]->text().startsWith(U("链路断开\n")));
    EXPECT_TRUE(w->ui().ydtxt[2]->text().endsWith(U("秒前应答")))
        << w->ui().ydtxt[2]->text().toStdString();
    EXPECT_TRUE(w->ui().ydtxt[2]->toolTip().startsWith(U("链路断开（上次应答 ")));
    EXPECT_TRUE(ShownStale(*w->LiveGrid(2)));
    // No answer without a link is not "无应答": nobody asked.
    QTest::qWait(3500);
    w->linkHealth().Update();
    EXPECT_FALSE(w->ui().ydtxt[2]->text().startsWith(U("无应答")));
    EXPECT_TRUE(prompts->told.isEmpty());
}

TEST_F(WindowExtras, LogExportHasEveryRowInThePagesOrderUnderTheGridTitles) {
    Open();
    CurrentLog& log = w->currentLog();
    ASSERT_TRUE(log.usable()) << log.StatusText().toStdString();
    int second = 0;
    log.SetClock(
        [&] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, second++, 42), Qt::LocalTime); });
    const QStringList speeds = {"1500", "20", "300"};
    for (const QString& sp : speeds)
        ASSERT_TRUE(log.InsertCurrentRecord(U("1"), sp, U("2.40"), U("-0.05"), U("1,97")));

    // The page shows them sorted by speed, descending (as text).
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[4]);
    QApplication::processEvents();
    emit w->ui().DBGrid1->horizontalHeader()->sectionClicked(2);
    emit w->ui().DBGrid1->horizontalHeader()->sectionClicked(2);
    ASSERT_EQ(log.table().sortText(), QStringLiteral("speed DESC"));
    // A row added after the page fetched its rows belongs in the file too.
    ASSERT_TRUE(log.InsertCurrentRecord(U("1"), U("9"), U("0.10"), U(""), U("")));

    chosen = dir.filePath(U("电流记录.csv"));
    QTest::mouseClick(w->ui().dccsvbtn, Qt::LeftButton);
    EXPECT_EQ(chosenTitles, QStringList{U("导出CSV")});
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("|")).toStdString();
    const QByteArray file = ReadFile(chosen);
    ASSERT_TRUE(file.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(file.mid(3)).split(U("\r\n"));
    const QStringList want = {
        U("序号,卡编号,转速,IQ,IU,IV,时间"),
        U("1,1,9,0.10,,,2024-03-05 14:07:03-042 "),
        U("2,1,300,2.40,-0.05,\"1,97\",2024-03-05 14:07:02-042 "),
        U("3,1,20,2.40,-0.05,\"1,97\",2024-03-05 14:07:01-042 "),
        U("4,1,1500,2.40,-0.05,\"1,97\",2024-03-05 14:07:00-042 "),
        QString(),
    };
    EXPECT_EQ(lines, want);
    // The page itself is left as it was.
    EXPECT_EQ(log.table().sortText(), QStringLiteral("speed DESC"));
    EXPECT_EQ(log.table().rowCount(), 3);
}

TEST_F(WindowExtras, LogExportWithoutADatabaseSaysWhy) {
    // A folder where the database cannot be made: a file stands in its place.
    QFile blocker(dir.filePath(U("sub")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Tmainfrm::Options o;
    o.settingsPath = IniPath();
    o.decimalSeparator = '.';
    o.prompter = std::make_unique<RecordingPrompter>(prompts);
    o.logFolder = dir.filePath(U("sub"));
    o.choosePath = AnswerAtOnce([this](const QString&, const QString&, const QString&) {
        return dir.filePath(U("x.csv"));
    });
    w = std::make_unique<Tmainfrm>(std::move(o));
    ASSERT_FALSE(w->currentLog().usable());
    w->ui().dccsvbtn->click();
    ASSERT_EQ(prompts->told.size(), 1);
    EXPECT_TRUE(prompts->told[0].startsWith(U("导出CSV失败：记录数据库不可用：")))
        << prompts->told[0].toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(U("x.csv"))));
}
