// The card buttons' commands alone, on the transmitter over a fake link:
// each button queues its one frame; a command goes out now or never
// (refused when its link cannot be had, dropped and said so when still
// waiting a second after the click, never released by a reconnect); clicks
// keep their order, no command is merged, only identical reads collapse; a
// change that did not go out is still pending.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "catalogue/parameter_texts.h"
#include "commands/card_commands.h"
#include "commands/live_refresh.h"
#include "files/utf8.h"
#include "link/frames.h"
#include "support/fake_link.h"
#include "support/recording_prompter.h"

using namespace qn;
using namespace qn::test;
using Result = Transmitter::Result;

namespace {

QByteArray Frame(int card, std::uint8_t code, std::uint8_t b2) {
    return FrameBytes(CommandFrame(static_cast<std::uint8_t>(card), code, b2, 0, 0, 0));
}

struct CommandsTest : testing::Test {
    FakeStation s;
    Catalogue cat = Catalogue::Standard();
    std::shared_ptr<PromptLog> prompts = std::make_shared<PromptLog>();
    RecordingPrompter prompter{prompts};
    QTimer refreshTimer;
    LiveRefresh refresh{refreshTimer, s.tx, {}};
    QStringList status, notSent;
    std::vector<std::pair<int, CardAction>> sent;
    std::vector<std::pair<int, QByteArray>> written;  // the written hook: card, frames
    std::map<int, std::string> edits;                 // card 1's grid: row -> typed text
    std::function<bool(int, int)> groupKnown;
    std::unique_ptr<CardCommands> commands;

    void SetUp() override {
        CardCommands::Hooks h;
        h.parameterTexts = [this](int card) {
            ParameterTexts texts;
            for (const TQNvarobj* rec : ParametersByRow(cat, card)) {
                const auto edit = card == 1 ? edits.find(rec->row) : edits.end();
                texts[PlaceKey(*rec)] =
                    edit != edits.end() ? edit->second : RawToDisplay(cat, card, *rec, '.').text;
            }
            return texts;
        };
        h.status = [this](const QString& t) { status << t; };
        h.notSent = [this](const QString& t) { notSent << t; };
        h.sent = [this](int card, CardAction a) { sent.emplace_back(card, a); };
        h.written = [this](int card, const SendList& frames) {
            QByteArray all;
            for (const auto& e : frames.entries()) all += FrameBytes(e.frame);
            written.emplace_back(card, all);
        };
        h.groupKnown = [this](int card, int group) {
            return !groupKnown || groupKnown(card, group);
        };
        h.readFirst = [](int card) { return U("请先读出卡%1").arg(card); };
        commands = std::make_unique<CardCommands>(s.tx, cat, prompter, refresh, std::move(h), '.');
    }

    bool Idle() { return s.Settle(); }
};

}  // namespace

// Each button of a card: its one frame, on the selected link; start, stop
// and read live tell the window they went; the restore only after Yes.
TEST_F(CommandsTest, EachButtonQueuesItsOneFrame) {
    struct Case {
        const char* name;
        CardAction action;
        QByteArray frame;
        bool told;  // the sent hook hears of it
    };
    const Case cases[] = {
        {"start", CardAction::kStart, Frame(2, fc::kRunStop, fc::kStart), true},
        {"stop", CardAction::kStop, Frame(2, fc::kRunStop, fc::kStop), true},
        {"read live", CardAction::kReadLive, Frame(2, fc::kRead, kReadLive), true},
        {"read all", CardAction::kReadAll, Frame(2, fc::kRead, kReadAllParameters), false},
        {"restore", CardAction::kRestore, FrameBytes(RestoreDefaultsFrame(2)), false},
    };
    s.serial.Up();
    prompts->answer = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.serial.written.clear();
        sent.clear();
        commands->Run(2, c.action);
        ASSERT_TRUE(Idle());
        EXPECT_EQ(s.serial.Frames(), QList<QByteArray>{c.frame});
        if (c.told) {
            EXPECT_EQ(sent, (std::vector<std::pair<int, CardAction>>{{2, c.action}}));
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("\n")).toStdString();
    EXPECT_TRUE(notSent.isEmpty());
    ASSERT_EQ(prompts->asked.size(), 1);
    EXPECT_TRUE(prompts->asked[0].startsWith(U("卡2："))) << prompts->asked[0].toStdString();

    // No to the restore's question: nothing goes.
    prompts->answer = false;
    s.serial.written.clear();
    commands->Run(2, CardAction::kRestore);
    EXPECT_EQ(prompts->asked.size(), 2);
    commands->Run(2, CardAction::kReadLive);  // a frame that does go, to wait for
    ASSERT_TRUE(Idle());
    EXPECT_EQ(s.serial.Frames(), QList<QByteArray>{Frame(2, fc::kRead, kReadLive)});
}

// A command whose link cannot be had is refused, nothing written, and the
// operator hears which way: no link chosen (a line), or one that would not
// open (a box; the close action runs).
TEST_F(CommandsTest, ACommandWhoseLinkCannotBeHadIsRefusedAndSaidSo) {
    struct Case {
        const char* name;
        bool serial;
        QString line;  // red on the status line
        QString box;
        int closeActions;
    };
    const Case cases[] = {
        {"no link chosen", false,
         U("未选择链路：卡1 启动命令未发送（请在“软件设置”中选择串口或网络）"), QString(), 0},
        {"the port will not open", true, QString(), U("命令发送失败！"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notSent.clear();
        prompts->told.clear();
        s.closeActions = 0;
        s.useSerial = c.serial;
        s.serial.onReopen = FakeLink::OnReopen::kFail;
        commands->Run(1, CardAction::kStart);
        ASSERT_TRUE(WaitFor([&] { return !notSent.isEmpty() || !prompts->told.isEmpty(); }));
        EXPECT_EQ(notSent, c.line.isEmpty() ? QStringList() : QStringList{c.line});
        EXPECT_EQ(prompts->told, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        EXPECT_EQ(s.closeActions, c.closeActions);
        EXPECT_TRUE(s.serial.written.empty());
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(s.tx.pending(), 0u);
    }
}

// A connect that hangs: the start is dropped a second after its click and
// said so; the read clicked with it may wait. When the link comes at last,
// the read goes and the start never does.
TEST_F(CommandsTest, ACommandStillWaitingASecondAfterTheClickIsDroppedAndNeverSentLater) {
    s.serial.onReopen = FakeLink::OnReopen::kHang;
    QElapsedTimer clock;
    clock.start();
    commands->Run(1, CardAction::kStart);
    commands->Run(1, CardAction::kReadLive);
    ASSERT_TRUE(WaitFor([&] { return !notSent.isEmpty(); }));
    EXPECT_GE(clock.elapsed(), Transmitter::kCommandDeadlineMs) << "it had its second";
    EXPECT_EQ(notSent, QStringList{U("链路未连接：卡1 启动命令未发送")});
    EXPECT_TRUE(s.serial.written.empty());

    s.serial.FinishOpen(true);  // the reconnect
    ASSERT_TRUE(WaitFor([&] { return !sent.empty(); }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(s.serial.Frames(), QList<QByteArray>{Frame(1, fc::kRead, kReadLive)});
    EXPECT_EQ(sent, (std::vector<std::pair<int, CardAction>>{{1, CardAction::kReadLive}}));
    EXPECT_TRUE(prompts->told.isEmpty());
}

// Clicks while another card's read is in its 80 ms: commands go in the
// order clicked, ahead of reads still waiting; two identical starts are two
// commands, though the first still waits; two identical reads are one
// request, and both clicks hear that it went.
TEST_F(CommandsTest, ClicksKeepTheirOrderAndOnlyIdenticalReadsCollapse) {
    s.serial.Up();
    prompts->answer = true;
    commands->Run(4, CardAction::kReadLive);
    ASSERT_EQ(s.serial.written.size(), 1u);
    commands->Run(2, CardAction::kStart);
    commands->Run(2, CardAction::kReadLive);
    commands->Run(2, CardAction::kRestore);
    commands->Run(2, CardAction::kStart);
    commands->Run(2, CardAction::kReadLive);
    commands->Run(3, CardAction::kReadLive);  // another card's: another request
    ASSERT_TRUE(Idle());
    EXPECT_EQ(
        s.serial.Frames(),
        (QList<QByteArray>{Frame(4, fc::kRead, kReadLive), Frame(2, fc::kRunStop, fc::kStart),
                           FrameBytes(RestoreDefaultsFrame(2)), Frame(2, fc::kRunStop, fc::kStart),
                           Frame(2, fc::kRead, kReadLive), Frame(3, fc::kRead, kReadLive)}));
    const std::vector<std::pair<int, CardAction>> told = {
        {4, CardAction::kReadLive}, {2, CardAction::kStart},    {2, CardAction::kStart},
        {2, CardAction::kReadLive}, {2, CardAction::kReadLive}, {3, CardAction::kReadLive},
    };
    EXPECT_EQ(sent, told);
    EXPECT_TRUE(notSent.isEmpty());
}

// "发送修改": the changed group goes out and is handed on for its read-back.
// A send that fails, or that is refused because the group was never read
// from the card, leaves the change pending: the next click sends it.
TEST_F(CommandsTest, AChangeThatDidNotGoOutIsStillPending) {
    struct Case {
        const char* name;
        bool refuseWrite;
        bool known;
        QString box;
        const char* typed;  // each case a new value: the last one's went out
    };
    const Case cases[] = {
        {"sent", false, true, QString(), "48"},
        {"the write failed", true, true, U("数据修改命令发送失败！"), "47"},
        {"the group was never read", false, false,
         U("卡1的参数尚未从卡读出，没有发送任何参数。\n请先读出卡1"), "46"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.serial.Up();
        s.serial.written.clear();
        s.serial.refuseWrites = c.refuseWrite;
        groupKnown = [&c](int, int) { return c.known; };
        prompts->told.clear();
        status.clear();
        written.clear();
        edits = {{4, c.typed}};

        commands->Run(1, CardAction::kSendChanges);
        if (c.box.isEmpty()) {
            ASSERT_TRUE(WaitFor([&] { return !status.isEmpty(); }));
            EXPECT_EQ(status, QStringList{U("卡1 数据修改命令已发送")});
            ASSERT_EQ(written.size(), 1u);
            EXPECT_EQ(written[0].first, 1);
            EXPECT_EQ(s.serial.Frames(), QList<QByteArray>{written[0].second});
            EXPECT_TRUE(prompts->told.isEmpty());
            ASSERT_TRUE(Idle());
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return !prompts->told.isEmpty(); }));
        EXPECT_EQ(prompts->told, QStringList{c.box});
        EXPECT_TRUE(written.empty());
        ASSERT_TRUE(Idle());

        // The link is fine again, the group known: the same change goes.
        s.serial.refuseWrites = false;
        s.serial.Up();
        s.serial.written.clear();
        groupKnown = nullptr;
        commands->Run(1, CardAction::kSendChanges);
        ASSERT_TRUE(WaitFor([&] { return !written.empty(); }))
            << prompts->told.join(U("\n")).toStdString();
        ASSERT_EQ(s.serial.written.size(), 1u);
        EXPECT_EQ(s.serial.Frames()[0], written[0].second);
        ASSERT_TRUE(Idle());
    }
}

// "刷新全部" holds the live refresh from the click until more than 1500 ms
// after its request went out (or failed), so that no live request competes
// with the replies.
TEST_F(CommandsTest, AReadAllHoldsTheLiveRefreshForItsReplies) {
    for (const bool linkChosen : {true, false}) {
        SCOPED_TRACE(linkChosen ? "sent" : "no link chosen");
        s.useSerial = linkChosen;
        s.serial.Up();
        s.serial.written.clear();
        const qint64 clicked = s.serial.NowNs();
        commands->Run(1, CardAction::kReadAll);
        EXPECT_TRUE(refresh.paused());
        ASSERT_TRUE(WaitFor([&] { return !refresh.paused(); }));
        const qint64 from = linkChosen ? s.serial.written.at(0).ns : clicked;
        EXPECT_GT(s.serial.NowNs() - from, qint64{CardCommands::kAfterReadAllMs} * 1'000'000);
    }
}
