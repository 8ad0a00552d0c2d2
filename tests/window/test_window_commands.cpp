// The card buttons, the motor panel and the automatic refresh, clicked on
// the real window and received by qnpmsm-sim over loopback TCP: the frames
// the cards see, in their order and with their timing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <ostream>
#include <string>
#include <vector>

#include "app/mainu.h"
#include "catalogue/catalogue.h"
#include "commands/live_refresh.h"
#include "files/utf8.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "paramset/parameter_sets.h"
#include "support/loopback.h"
#include "support/sim_peer.h"
#include "support/window_fixture.h"

// Texts in failure messages as text, not as 16-bit code units.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qn;
using namespace qn::test;
using Strings = std::vector<std::string>;

namespace {

// The restore question, naming its card.
QString Ask(int card) {
    return U("卡%1：命令将删除修改的所有参数，恢复默认值！确定吗？").arg(card);
}
QStringList AskedForEveryCard() {
    return {Ask(1), Ask(2), Ask(3), Ask(4)};
}

struct CommandWindow : WindowFixture {
    SimPeer sim{{QStringLiteral("--pty")}};
    std::unique_ptr<Tmainfrm> w;

    void SetUp() override { ASSERT_TRUE(sim.up()) << "qnpmsm-sim did not start"; }

    void TearDown() override {
        if (w) w->close();
        w.reset();
    }

    // A loopback port where nothing listens.
    static int DeadPort() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
        const int port = probe.serverPort();
        probe.close();
        return port;
    }

    // The network link selected and pointed at `port` (the simulator's
    // unless told).
    void WriteLinkIni(int port = 0) { WriteLoopbackIni(port ? port : sim.port()); }

    // A window connected to the simulator by its first showing; the
    // automatic refresh of card 1 off unless asked for.
    void Open(bool refreshCard1 = false) {
        WriteLinkIni();
        w = MakeWindow();
        w->ui().CheckBox[1]->setChecked(refreshCard1);
        w->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10000))
            << w->ui().iptstxt->text().toStdString();
        // The connect action ends a turn after the link is up: it selects
        // the network and saves the settings then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadIni().contains("[comset]"); }, 5000));
    }

    // As the operator clicks: on the button's own page.
    void Click(int n) {
        QPushButton* b = w->ui().Button[static_cast<std::size_t>(n)];
        for (int p = 1; p <= 4; ++p) {
            QWidget* page = w->ui().TabSheet[static_cast<std::size_t>(p)];
            if (page->isAncestorOf(b)) w->ui().PageControl1->setCurrentWidget(page);
        }
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // "刷新全部" of every card, until each has reported every group: a
    // group is written only once the card's own values are known.
    void ReadCards() {
        for (int button : {4, 8, 12, 16}) Click(button);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int card = 1; card <= 4; ++card)
                    if (!w->parameterSets().AllRead(card)) return false;
                return true;
            },
            10000));
    }

    // The status line (no box) says the card's changes went out.
    bool SentChanges(int card, int ms = 5000) {
        return QTest::qWaitFor(
            [&] { return w->ui().zttxt->text().contains(U("卡%1 数据修改命令已发送").arg(card)); },
            ms);
    }

    void SetCell(int card, int row, const char* text) {
        QTableWidget* grid = w->ParameterGrid(card);
        ASSERT_TRUE(grid->item(row, 2));
        grid->item(row, 2)->setText(U(text));
    }

    QString Cell(int card, int row) { return w->ParameterGrid(card)->item(row, 2)->text(); }
    QString LiveCell(int card, int row) { return w->LiveGrid(card)->item(row, 2)->text(); }

    void ChooseMode(int mode) {
        w->ui().kzmscmb->setCurrentIndex(mode);
        emit w->ui().kzmscmb->activated(mode);
    }

    // The frames that arrived after the first `from`, once `n` of them did.
    Strings FramesAfter(std::size_t from, std::size_t n) {
        EXPECT_TRUE(sim.WaitFor(from + n)) << "only " << sim.Count() - from << " of " << n;
        return sim.Hex(from);
    }

    // Handles events until `n` messages were shown: a command's message
    // comes with its outcome, after the 80 ms that follow its last frame.
    bool Told(qsizetype n, int ms = 5000) {
        return QTest::qWaitFor([&] { return prompts->told.size() >= n; }, ms);
    }

    // "发送修改" ends with a read of the card to verify the write: its
    // request, and the card's replies in the grid, before the test goes on.
    static std::string ReadBack(int card) {
        return "0" + std::to_string(card) + " 88 64 00 00 00 00 00";
    }
    bool Verified(int card) {
        return QTest::qWaitFor([&] { return !w->parameterSets().Reading(card); }, 5000);
    }

    // Handles events for `ms` and says whether anything more arrived.
    bool QuietFor(std::size_t from, int ms) {
        QTest::qWait(ms);
        return sim.Count() == from;
    }

    std::vector<HexFrame> Logged(const std::string& hex) {
        std::vector<HexFrame> out;
        for (const HexFrame& f : sim.Frames())
            if (f.hex == hex) out.push_back(f);
        return out;
    }
};

}  // namespace

// ------------------------------------------------------------ card buttons

TEST_F(CommandWindow, EveryCardButtonSendsItsOneFrameToItsOwnCard) {
    struct Case {
        int button;
        const char* frame;
    };
    const Case cases[] = {
        // card 1
        {5, "01 46 FF 00 00 00 00 00"},
        {6, "01 46 00 00 00 00 00 00"},
        {24, "01 88 08 00 00 00 00 00"},
        {4, "01 88 64 00 00 00 00 00"},
        {7, "01 41 01 00 55 AA 00 00"},
        // card 2
        {9, "02 46 FF 00 00 00 00 00"},
        {10, "02 46 00 00 00 00 00 00"},
        {25, "02 88 08 00 00 00 00 00"},
        {8, "02 88 64 00 00 00 00 00"},
        {11, "02 41 02 00 55 AA 00 00"},
        // card 3
        {13, "03 46 FF 00 00 00 00 00"},
        {14, "03 46 00 00 00 00 00 00"},
        {26, "03 88 08 00 00 00 00 00"},
        {12, "03 88 64 00 00 00 00 00"},
        {15, "03 41 03 00 55 AA 00 00"},
        // card 4
        {17, "04 46 FF 00 00 00 00 00"},
        {18, "04 46 00 00 00 00 00 00"},
        {27, "04 88 08 00 00 00 00 00"},
        {16, "04 88 64 00 00 00 00 00"},
        {19, "04 41 04 00 55 AA 00 00"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    prompts->answer = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Button" << c.button);
        const std::size_t before = sim.Count();
        Click(c.button);
        EXPECT_EQ(FramesAfter(before, 1), Strings{c.frame});
    }
    EXPECT_EQ(prompts->told, QStringList{});
    EXPECT_EQ(prompts->asked, AskedForEveryCard()) << "restore asks first, every time";
}

TEST_F(CommandWindow, SendChangesButtonsWriteTheirOwnCardsGrid) {
    struct Case {
        int button, card;
        const char* maxvol;
        const char* frame;
    };
    const Case cases[] = {
        {3, 1, "31", "01 42 03 1F 0F 00 00 00"},
        {20, 2, "32", "02 42 03 20 0F 00 00 00"},
        {21, 3, "33", "03 42 03 21 0F 00 00 00"},
        {22, 4, "34", "04 42 03 22 0F 00 00 00"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ReadCards());
    // Every grid holds an edit: a button that scanned another card's grid
    // would send that card's value.
    for (const Case& c : cases) ASSERT_NO_FATAL_FAILURE(SetCell(c.card, 4, c.maxvol));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Button" << c.button);
        const std::size_t before = sim.Count();
        Click(c.button);
        ASSERT_TRUE(SentChanges(c.card));
        ASSERT_TRUE(Verified(c.card));
        EXPECT_EQ(sim.Hex(before), (Strings{c.frame, ReadBack(c.card)}));
    }
    EXPECT_EQ(prompts->told, QStringList{}) << "a send that went out raises no box";
}

TEST_F(CommandWindow, RestoreAnsweredNoSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Open());
    prompts->answer = false;
    const std::size_t before = sim.Count();
    for (int button : {7, 11, 15, 19}) Click(button);
    EXPECT_EQ(prompts->asked, AskedForEveryCard());
    EXPECT_TRUE(QuietFor(before, 500)) << sim.Hex(before).front();
    EXPECT_EQ(prompts->told, QStringList{});
}

// ----------------------------------------------------- send modifications

TEST_F(CommandWindow, ChangedParametersGoOutAndComeBackFromTheCard) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ReadCards());
    ASSERT_NO_FATAL_FAILURE(SetCell(1, 4, "048"));   // maxvol
    ASSERT_NO_FATAL_FAILURE(SetCell(1, 6, "12.5"));  // lmtcurr, scale 10
    std::size_t before = sim.Count();
    Click(3);
    ASSERT_TRUE(SentChanges(1));
    ASSERT_TRUE(Verified(1));
    EXPECT_EQ(sim.Hex(before), (Strings{"01 42 03 30 0F 7D 00 00", ReadBack(1)}));
    EXPECT_EQ(prompts->told, QStringList{});

    // Scribble over the cells, then read back: the grid shows what the
    // card holds, in the grid's own form.
    ASSERT_NO_FATAL_FAILURE(SetCell(1, 4, "0"));
    ASSERT_NO_FATAL_FAILURE(SetCell(1, 6, "0"));
    before = sim.Count();
    Click(4);
    EXPECT_EQ(FramesAfter(before, 1), Strings{"01 88 64 00 00 00 00 00"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cell(1, 4) == U("48"); }, 3000))
        << Cell(1, 4).toStdString();
    EXPECT_EQ(Cell(1, 6), U("12.50"));
    EXPECT_EQ(w->catalogue().ByAddress(1, 2, 1)->value, "48");

    // Nothing differs from the card now.
    prompts->told.clear();
    before = sim.Count();
    Click(3);
    EXPECT_EQ(prompts->told, QStringList{U("没有数据修改！")});
    EXPECT_TRUE(QuietFor(before, 300));
}

TEST_F(CommandWindow, SendChangesExamples) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> cells;
        Strings frames;
        const char* told;
    };
    const Case cases[] = {
        // The simulated cards keep what each case wrote; each window reads
        // them first, so a write carries what the card holds by then.
        {"maxvol 48", {{4, "48"}}, {"01 42 03 30 0F 00 00 00"}, nullptr},
        {"lmtcurr 12.5 in byte 5, maxvol as the card holds it",
         {{6, "12.5"}},
         {"01 42 03 30 0F 7D 00 00"},
         nullptr},
        {"equal numbers retyped",
         {{4, "048"}, {6, "12.50"}, {12, "1500.00"}},
         {},
         "没有数据修改！"},
        // 版本 is never written: a group-5 write would be a set-point (45).
        {"ver never goes; motindex before maxvol, in row order",
         {{2, "7"}, {1, "102"}, {4, "25"}},
         {"01 41 07 00 00 00 00 00", "01 42 03 19 0F 7D 00 00"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(ReadCards());
        for (const auto& [row, text] : c.cells) ASSERT_NO_FATAL_FAILURE(SetCell(1, row, text));
        prompts->told.clear();
        const std::size_t before = sim.Count();
        Click(3);
        if (c.frames.empty()) {
            EXPECT_TRUE(QuietFor(before, 300));
        } else {
            ASSERT_TRUE(SentChanges(1));
            ASSERT_TRUE(Verified(1));
            Strings frames = c.frames;
            frames.push_back(ReadBack(1));
            EXPECT_EQ(sim.Hex(before), frames);
        }
        EXPECT_EQ(prompts->told, c.told ? QStringList{U(c.told)} : QStringList{});
        TearDown();
    }
}

TEST_F(CommandWindow, CellsThatCannotBeSentSendNothingAndSayWhich) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> cells;
        std::vector<const char*> named;
    };
    const Case cases[] = {
        // Mode 2 reads 1500 as 15 A: 150000 does not fit a word.
        {"mode 2 with the control parameter at 1500", {{11, "2"}, {12, "1500"}}, {"控制参数"}},
        {"letters and a byte too big",
         {{4, "abc"}, {5, "256"}, {6, "1"}},
         {"额定电压", "额定电流"}},
        {"an emptied cell", {{8, ""}}, {"初始角度"}},
        {"a nibble too big", {{9, "16"}}, {"上电运行"}},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> values;
        for (const auto& [key, rec] : w->catalogue().RowIndex(1)) values.push_back(rec->value);
        for (const auto& [row, text] : c.cells) ASSERT_NO_FATAL_FAILURE(SetCell(1, row, text));
        prompts->told.clear();
        const std::size_t before = sim.Count();
        Click(3);
        ASSERT_EQ(prompts->told.size(), 1);
        const QString told = prompts->told.front();
        for (const char* caption : c.named)
            EXPECT_TRUE(told.contains(U(caption))) << told.toStdString();
        EXPECT_TRUE(QuietFor(before, 300)) << "nothing sent for that click";
        std::vector<std::string> after;
        for (const auto& [key, rec] : w->catalogue().RowIndex(1)) after.push_back(rec->value);
        EXPECT_EQ(after, values) << "records unchanged";
        // Back to the card's values for the next case.
        for (const auto& [row, text] : c.cells) {
            const TQNvarobj* r = w->catalogue().ByRow(1, row, kParameter);
            ASSERT_NO_FATAL_FAILURE(SetCell(1, row, r->value.c_str()));
        }
    }
}

TEST_F(CommandWindow, ARefusedSendLeavesTheChangePendingForTheNextClick) {
    WriteLinkIni(DeadPort());
    w = MakeWindow();  // not shown: nothing connected yet
    w->ui().CheckBox[1]->setChecked(false);
    ASSERT_NO_FATAL_FAILURE(SetCell(1, 4, "48"));
    Click(3);
    ASSERT_TRUE(Told(1));
    Click(3);
    ASSERT_TRUE(Told(2));
    const QString refused =
        U("卡1的参数尚未从卡读出，没有发送任何参数。\n请先点“刷新全部”读出卡1的参数");
    EXPECT_EQ(prompts->told, QStringList(2, refused))
        << "the second click tries again; it does not say 没有数据修改";
    EXPECT_EQ(w->catalogue().ByAddress(1, 2, 1)->value, "24");
    EXPECT_EQ(Cell(1, 4), U("48")) << "what was typed stays, pending";

    // Once connected, the same click sends the change.
    prompts->told.clear();
    w->ui().svrprt->setText(QString::number(sim.port()));
    Click(28);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10000));
    // The card's own values first: the write carries the rest of its group.
    Click(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->parameterSets().AllRead(1); }, 5000));
    ASSERT_NO_FATAL_FAILURE(SetCell(1, 4, "48"));
    const std::size_t before = sim.Count();
    Click(3);
    EXPECT_EQ(FramesAfter(before, 1), Strings{"01 42 03 30 0F 00 00 00"});
    ASSERT_TRUE(SentChanges(1));
    EXPECT_EQ(prompts->told, QStringList{});
    // The records hold what the card reports: its read after the write.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w->catalogue().ByAddress(1, 2, 1)->value == "48"; }, 5000));
}

TEST_F(CommandWindow, CommandsWithNoLinkSayTheyFailed) {
    WriteLinkIni(DeadPort());
    w = MakeWindow();  // not shown: never connected
    w->ui().CheckBox[1]->setChecked(false);
    prompts->answer = true;
    // Stops first: a stop clicked after a start that still waits drops it.
    for (int button : {6, 35, 5, 24, 4, 7, 34, 30, 23}) Click(button);
    ASSERT_TRUE(Told(9));
    QTest::qWait(100);
    EXPECT_EQ(prompts->told, QStringList(9, U("命令发送失败！")));
}

// A start clicked while the gateway accepts no connection: the status line
// shows the connect, then says the start was not sent; when the operator
// connects to a gateway that answers, the start does not follow.
TEST_F(CommandWindow, AStartClickedWhileTheGatewayHangsIsDroppedAndNeverSentLater) {
    HangingListener hang;
    WriteLinkIni(hang.port);
    w = MakeWindow();
    w->ui().CheckBox[2]->setChecked(false);
    w->show();  // connects, and the connect hangs
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->ui().zttxt->text().contains(U("正在连接 127.0.0.1:%1").arg(hang.port)); },
        5000))
        << w->ui().zttxt->text().toStdString();
    Click(9);  // 启动电机, card 2
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->ui().zttxt->text().contains(U("链路未连接：卡2 启动命令未发送")); }, 5000))
        << w->ui().zttxt->text().toStdString();
    EXPECT_TRUE(prompts->told.isEmpty()) << "no box for it";

    const std::size_t before = sim.Count();
    w->ui().svrprt->setText(QString::number(sim.port()));
    Click(28);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10000));
    QTest::qWait(500);
    for (const std::string& f : sim.Hex(before)) {
        EXPECT_NE(f.substr(0, 8), "02 46 FF") << "the start went out after the reconnect";
    }
}

// Neither link selected: no command says it was sent, none is written, and
// each says that no link is chosen.
TEST_F(CommandWindow, WithNoLinkSelectedNothingIsReportedSent) {
    WriteIni("[ipset]\nsvrip=127.0.0.1\nsvrprt=" + QByteArray::number(sim.port()) +
             "\n[conselect]\nusecom=0\nuseip=0\n");
    w = MakeWindow();
    w->ui().CheckBox[1]->setChecked(false);
    w->show();
    prompts->answer = true;  // the set-point's question about the card's mode
    const std::size_t before = sim.Count();
    struct Case {
        const char* name;
        int button;
        const char* says;
        bool box;  // said in a box, not on the status line
    };
    const Case cases[] = {
        // A card that was never read is refused before any link is tried
        // (with no link selected none can be read).
        {"发送修改", 3, "卡1的参数尚未从卡读出，没有发送任何参数", true},
        {"启动电机", 5, "未选择链路：卡1 启动命令未发送", false},
        {"panel start", 34, "未选择链路：卡1 启动命令未发送", false},
        {"panel set-point", 23, "未选择链路：卡1 设定值未发送", false},
    };
    ASSERT_NO_FATAL_FAILURE(SetCell(1, 4, "48"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(c.button);
        const auto said = [&] {
            if (!c.box) return w->ui().zttxt->text().contains(U(c.says));
            for (const QString& t : prompts->told)
                if (t.contains(U(c.says))) return true;
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor(said, 3000)) << w->ui().zttxt->text().toStdString();
    }
    for (const QString& told : prompts->told)
        EXPECT_FALSE(told.contains(U("已发送"))) << told.toStdString();
    EXPECT_FALSE(w->ui().zttxt->text().contains(U("已发送")));
    EXPECT_TRUE(QuietFor(before, 200)) << "nothing written";
    EXPECT_EQ(Cell(1, 4), U("48")) << "the change stays pending";
}

// ----------------------------------------------------------- motor panel

TEST_F(CommandWindow, PanelModeChangeSetsUnitAndStartingText) {
    struct Case {
        int mode;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {{1, "V", "0.0"},    {2, "A", "0.00"},  {3, "N*M", "0.00"},
                          {4, "RPM", "0.00"}, {5, "Deg", "0.0"}, {6, "RND", "0.0"},
                          {0, "RPM", "0"}};
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(w->ui().csdwtxt->text(), U("R/M")) << "until the first mode change";
    EXPECT_FALSE(w->ui().kzmscmb->isEditable());
    EXPECT_FALSE(w->ui().sucued->isEditable());
    const std::size_t before = sim.Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        w->ui().kzcsed->setText(QStringLiteral("123"));
        ChooseMode(c.mode);
        EXPECT_EQ(w->ui().csdwtxt->text(), U(c.unit));
        EXPECT_EQ(w->ui().kzcsed->text(), U(c.text));
    }
    EXPECT_TRUE(QuietFor(before, 200)) << "a mode change sends nothing";
}

TEST_F(CommandWindow, PanelSendsTheChosenCardModeAndSetPoint) {
    struct Case {
        const char* name;
        int card, mode;
        const char* text;
        int button;
        const char* frame;
    };
    const Case cases[] = {
        {"card 2 speed 1500", 2, 0, "1500", 23, "02 45 00 DC 05 00 00 00"},
        {"current -1.5 A", 1, 2, "-1.5", 23, "01 45 02 6A FF 00 00 00"},
        {"0.3 V gives 3", 1, 1, "0.3", 23, "01 45 01 03 00 00 00 00"},
        {"V/F as the mode change left it", 1, 4, nullptr, 23, "01 45 04 00 00 00 00 00"},
        {"speed with a zero fraction", 3, 0, "1500.0", 23, "03 45 00 DC 05 00 00 00"},
        {"output state 1, card 3", 3, 0, nullptr, 30, "03 47 01 00 00 00 00 00"},
        {"start card 4", 4, 0, nullptr, 34, "04 46 FF 00 00 00 00 00"},
        {"stop card 4", 4, 0, nullptr, 35, "04 46 00 00 00 00 00 00"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    prompts->answer = true;  // the modes the cards never reported, the output on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->ui().RadioButton[static_cast<std::size_t>(c.card)]->setChecked(true);
        ChooseMode(c.mode);
        if (c.text) w->ui().kzcsed->setText(U(c.text));
        w->ui().sucued->setCurrentIndex(1);
        const std::size_t before = sim.Count();
        Click(c.button);
        EXPECT_EQ(FramesAfter(before, 1), Strings{c.frame});
    }
    EXPECT_EQ(prompts->told, QStringList{});
}

TEST_F(CommandWindow, PanelKeepsASetPointItCannotSendAndSaysWhy) {
    struct Case {
        int mode;
        const char* text;
        const char* told;
    };
    const Case cases[] = {
        {0, "12.7", "控制参数必须是整数（-32768 到 32767 RPM），命令未发送！"},
        {0, "", "控制参数不是数字（-32768 到 32767 RPM，必须是整数），命令未发送！"},
        {1, "abc", "控制参数不是数字（-3276.8 到 3276.7 V，最多 1 位小数），命令未发送！"},
        {2, "0.005", "控制参数最多 2 位小数（-327.68 到 327.67 A），命令未发送！"},
        {0, "70000", "控制参数超出范围（-32768 到 32767 RPM），命令未发送！"},
        {2, "700", "控制参数超出范围（-327.68 到 327.67 A），命令未发送！"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::size_t before = sim.Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ChooseMode(c.mode);
        w->ui().kzcsed->setText(U(c.text));
        prompts->told.clear();
        Click(23);
        EXPECT_EQ(prompts->told, QStringList{U(c.told)});
        EXPECT_EQ(w->ui().kzcsed->text(), U(c.text)) << "the operator's text stays";
    }
    EXPECT_TRUE(QuietFor(before, 200));
}

// A typed number goes out only where the card will show it back as typed:
// the panel's set-point and the grid's 控制参数 row, by mode.
TEST_F(CommandWindow, RangeTableForThePanelAndTheGridsControlParameter) {
    const char* const kRefused = "以下参数不能发送，未发送任何参数，请改正后再发送：\n";
    struct Case {
        const char* name;
        bool panel;         // else card 1's parameter grid
        const char* mode;   // the panel's mode, or the grid's 控制模式 cell
        const char* text;   // the set-point, or the 控制参数 cell
        const char* byte;   // the grid's 额定电压 cell (row 4)
        const char* frame;  // nullptr: refused
        const char* told;
    };
    // One row per behaviour of the window, panel and grid; every edge of the
    // ranges is in test_conversion and test_setpoint.
    const Case cases[] = {
        {"panel mode 0: 32767", true, "0", "32767", nullptr, "01 45 00 FF 7F 00 00 00", nullptr},
        {"panel mode 0: 40000", true, "0", "40000", nullptr, nullptr,
         "控制参数超出范围（-32768 到 32767 RPM），命令未发送！"},
        {"panel mode 2: -327.68", true, "2", "-327.68", nullptr, "01 45 02 00 80 00 00 00",
         nullptr},
        {"panel mode 2: 400", true, "2", "400", nullptr, nullptr,
         "控制参数超出范围（-327.68 到 327.67 A），命令未发送！"},
        {"grid mode 0: 32767", false, "0", "32767", "24", "01 40 11 00 FF 7F 00 00", nullptr},
        {"grid mode 0: 40000", false, "0", "40000", "24", nullptr,
         "控制参数超出范围（-32768 到 32767 R/M）"},
        {"grid mode 2 typed with 400", false, "2", "400", "24", nullptr,
         "控制参数超出范围（控制模式同时改为 2，范围为 -327.68 到 327.67 A）"},
        {"grid mode 2 typed with -327.68", false, "2", "-327.68", "24", "01 40 11 02 00 80 00 00",
         nullptr},
        {"grid mode 2 in force: 400", false, "2", "400", "24", nullptr,
         "控制参数超出范围（-327.68 到 327.67 A）"},
        {"grid byte: 256", false, "2", "-327.68", "256", nullptr, "额定电压超出范围（0 到 255）"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ReadCards());
    prompts->answer = true;  // a set-point in another mode than the card's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.panel) {
            ChooseMode(QString::fromLatin1(c.mode).toInt());
            w->ui().kzcsed->setText(U(c.text));
        } else {
            ASSERT_NO_FATAL_FAILURE(SetCell(1, 11, c.mode));
            ASSERT_NO_FATAL_FAILURE(SetCell(1, 12, c.text));
            ASSERT_NO_FATAL_FAILURE(SetCell(1, 4, c.byte));
        }
        prompts->told.clear();
        w->ui().zttxt->clear();
        const std::size_t before = sim.Count();
        Click(c.panel ? 23 : 3);
        if (c.frame && !c.panel) {
            ASSERT_TRUE(SentChanges(1));
            ASSERT_TRUE(Verified(1));
            EXPECT_EQ(sim.Hex(before), (Strings{c.frame, ReadBack(1)}));
        } else if (c.frame) {
            EXPECT_EQ(FramesAfter(before, 1), Strings{c.frame});
        } else {
            EXPECT_TRUE(QuietFor(before, 300)) << "refused: nothing goes out";
        }
        const QString told = c.told ? U(c.told) : QString();
        const QString want = c.frame || c.panel ? told : U(kRefused) + told;
        // A sent change is told with its outcome, after its last frame's 80 ms.
        if (!want.isEmpty()) {
            ASSERT_TRUE(Told(1));
        }
        EXPECT_EQ(prompts->told, want.isEmpty() ? QStringList{} : QStringList{want});
    }
}

// ------------------------------------------------------- automatic refresh

TEST_F(CommandWindow, RefreshAsksCardOneNoOftenerThanItsTickAndNothingElse) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Logged("01 88 08 00 00 00 00 00").size() >= 5; }, 10000));
    const auto asked = Logged("01 88 08 00 00 00 00 00");
    for (std::size_t i = 1; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(asked[i].ms - asked[i - 1].ms, kRefreshGapAtLeastMs)
            << "80 ms after the write, 750 ms, the tick";
    }
    EXPECT_EQ(sim.Hex().size(), asked.size()) << "nothing else is sent";
    // The live grid follows the card's reports.
    EXPECT_EQ(LiveCell(1, 1), U("STO")) << "a card at rest";
    EXPECT_NE(LiveCell(1, 7), U("0.00")) << "bus voltage";
}

TEST_F(CommandWindow, RefreshOfCardsOneAndThreeAlternates) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    w->ui().CheckBox[3]->setChecked(true);
    const std::size_t from = sim.Count();
    ASSERT_TRUE(sim.WaitFor(from + 5, 10000));
    const auto frames = sim.Frames();
    // Find the first card-1 request after the tick that may have begun
    // before card 3 was ticked, then expect strict alternation.
    std::size_t i = from;
    while (i < frames.size() && frames[i].hex != "01 88 08 00 00 00 00 00") ++i;
    ASSERT_LT(i + 3, frames.size());
    EXPECT_EQ(frames[i + 1].hex, "03 88 08 00 00 00 00 00");
    EXPECT_EQ(frames[i + 2].hex, "01 88 08 00 00 00 00 00");
    EXPECT_EQ(frames[i + 3].hex, "03 88 08 00 00 00 00 00");
    for (std::size_t k = i + 1; k <= i + 3; ++k)
        EXPECT_GE(frames[k].ms - frames[k - 1].ms, kRefreshGapAtLeastMs) << k;
}

TEST_F(CommandWindow, ReadAllPausesTheRefreshForItsWait) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Logged("01 88 08 00 00 00 00 00").empty(); }, 5000));
    // Once during a tick's own wait (the hardest case), once between ticks.
    bool clicked = false;
    // A tick runs on its own now: it starts between two rounds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->liveRefresh().inRound(); }, 5000));
    QTimer::singleShot(300, w.get(), [&] {
        Click(8);
        clicked = true;
    });
    w->liveRefresh().Tick();  // as Timer1 ticks
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked; }, 5000));
    Click(16);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Logged("01 88 08 00 00 00 00 00").size() >= 6; }, 10000));

    const auto frames = sim.Frames();
    for (const char* readAll : {"02 88 64 00 00 00 00 00", "04 88 64 00 00 00 00 00"}) {
        SCOPED_TRACE(readAll);
        const auto all = Logged(readAll);
        ASSERT_EQ(all.size(), 1u);
        for (const HexFrame& f : frames) {
            if (f.hex != "01 88 08 00 00 00 00 00" || f.ms <= all[0].ms) continue;
            EXPECT_GE(f.ms - all[0].ms, 1500) << "the next live request waits out the read-all";
            break;
        }
    }
}

TEST_F(CommandWindow, AReadAllDuringATickDoesNotStartASecondTickInsideIt) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    w->ui().CheckBox[3]->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Logged("01 88 08 00 00 00 00 00").empty(); }, 5000));
    // A tick of its own, with "刷新全部" of card 2 clicked during its wait
    // after card 1: when the read-all ends, that tick goes on with card 3.
    // A tick runs on its own now: it starts between two rounds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->liveRefresh().inRound(); }, 5000));
    const std::size_t from = sim.Count();
    QTimer::singleShot(300, w.get(), [&] { Click(8); });
    w->liveRefresh().Tick();  // as Timer1 ticks
    ASSERT_TRUE(sim.WaitFor(from + 6, 10000));
    std::vector<HexFrame> live;
    const std::vector<HexFrame> frames = sim.Frames();
    for (std::size_t i = from; i < frames.size() && live.size() < 5; ++i) {
        if (frames[i].hex != "02 88 64 00 00 00 00 00") live.push_back(frames[i]);
    }
    Strings cards;
    for (const HexFrame& f : live) cards.push_back(f.hex.substr(0, 2));
    EXPECT_EQ(cards, (Strings{"01", "03", "01", "03", "01"})) << "each card once per tick";
    for (std::size_t i = 2; i < live.size(); ++i) {
        EXPECT_GE(live[i].ms - live[i - 1].ms, kRefreshGapAtLeastMs)
            << "request " << i << ": a tick inside a tick";
    }
}

TEST_F(CommandWindow, RefreshSendsNothingWithoutALink) {
    WriteLinkIni();
    w = MakeWindow();  // the network link is selected but never connected
    ASSERT_TRUE(w->ui().CheckBox[1]->isChecked());
    EXPECT_TRUE(QuietFor(0, 2000));
    EXPECT_EQ(prompts->told, QStringList{});
}

TEST_F(CommandWindow, RefreshNeverOpensOrConnectsALinkByItself) {
    // Connected to the gateway, and the serial port selected as well while
    // it cannot open: a tick would try the port and fail, box after box.
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ASSERT_TRUE(sim.WaitFor(1, 3000)) << "the refresh runs over the network";
    w->ui().ckcmb->setEditText(QStringLiteral("/dev/qnpmsm-no-such-port"));
    w->ui().useckrad->setChecked(true);
    QTest::qWait(1000);  // a tick already under way ends ...
    // ... and its request, queued before the change, has gone or failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->transmitter().pending() == 0; }, 10000));
    std::size_t before = sim.Count();
    EXPECT_TRUE(QuietFor(before, 2000));
    EXPECT_EQ(prompts->told, QStringList{});

    // The serial port open instead, and the network (down) selected: a tick
    // would connect the gateway behind the operator's back.
    Click(29);
    w->ui().ckcmb->setEditText(sim.ptyPath());
    Click(1);
    ASSERT_TRUE(w->serialLink()->isOpen());
    before = sim.Count();
    ASSERT_TRUE(sim.WaitFor(before + 1, 3000)) << "the refresh runs over the serial port";
    w->ui().useckrad->setChecked(false);
    w->ui().useiprad->setChecked(true);
    QTest::qWait(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->transmitter().pending() == 0; }, 10000));
    before = sim.Count();
    EXPECT_TRUE(QuietFor(before, 2000));
    EXPECT_FALSE(w->networkLink()->isOpen());
    EXPECT_EQ(prompts->told, QStringList{});
}
