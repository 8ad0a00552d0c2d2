// "全部停止" alone, on the transmitter over two fake links: the stop of every
// card on every link that is up, whichever is selected, ahead of everything
// waiting; a link that is down is neither opened nor waited for; the one
// line for the status line names the cards reached and those missed.

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "commands/all_stop.h"
#include "files/utf8.h"
#include "link/frames.h"
#include "support/fake_link.h"

using namespace qn;
using namespace qn::test;
using Result = Transmitter::Result;

namespace {

QByteArray Stop(int card) {
    return FrameBytes(
        CommandFrame(static_cast<std::uint8_t>(card), fc::kRunStop, fc::kStop, 0, 0, 0));
}

QList<QByteArray> Stops() {
    return {Stop(1), Stop(2), Stop(3), Stop(4)};
}

struct Press {
    std::vector<int> sent, missed;
};

struct AllStopTest : testing::Test {
    FakeStation s;
    std::optional<Press> press;
    AllStop stop{s.tx, [this](const std::vector<int>& sent, const std::vector<int>& missed) {
                     press = Press{sent, missed};
                 }};
};

}  // namespace

// Which links carry the stops: every one that is up, the selection aside.
TEST_F(AllStopTest, TheStopGoesToEveryCardOnEveryLinkThatIsUp) {
    struct Case {
        const char* name;
        bool serialUp, networkUp;
        bool useSerial, useNetwork;
        bool networkRefuses;  // its write fails
        bool toSerial, toNetwork;
        std::vector<int> sent, missed;
        const char* line;
    };
    const Case cases[] = {
        {"both up",
         true,
         true,
         true,
         false,
         false,
         true,
         true,
         {1, 2, 3, 4},
         {},
         "全部停止：停止命令已发往卡1、卡2、卡3、卡4"},
        {"only the link not selected is up",
         false,
         true,
         true,
         false,
         false,
         false,
         true,
         {1, 2, 3, 4},
         {},
         "全部停止：停止命令已发往卡1、卡2、卡3、卡4"},
        {"none selected, the port up",
         true,
         false,
         false,
         false,
         false,
         true,
         false,
         {1, 2, 3, 4},
         {},
         "全部停止：停止命令已发往卡1、卡2、卡3、卡4"},
        {"none up",
         false,
         false,
         true,
         true,
         false,
         false,
         false,
         {},
         {1, 2, 3, 4},
         "全部停止：卡1、卡2、卡3、卡4 未能送达（没有可用的链路，请检查连接）"},
        {"the only link up fails the write",
         false,
         true,
         false,
         true,
         true,
         false,
         false,
         {},
         {1, 2, 3, 4},
         "全部停止：卡1、卡2、卡3、卡4 未能送达（没有可用的链路，请检查连接）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStation st;
        std::optional<Press> got;
        AllStop all(st.tx, [&](const std::vector<int>& sent, const std::vector<int>& missed) {
            got = Press{sent, missed};
        });
        if (c.serialUp) st.serial.Up();
        if (c.networkUp) st.network.Up();
        st.useSerial = c.useSerial;
        st.useNetwork = c.useNetwork;
        st.network.refuseWrites = c.networkRefuses;
        all.Run();
        ASSERT_TRUE(WaitFor([&] { return got.has_value(); }));
        EXPECT_EQ(got->sent, c.sent);
        EXPECT_EQ(got->missed, c.missed);
        EXPECT_EQ(AllStopText(got->sent, got->missed), U(c.line));
        EXPECT_EQ(st.serial.Frames(), c.toSerial ? Stops() : QList<QByteArray>());
        EXPECT_EQ(st.network.Frames(), c.toNetwork ? Stops() : QList<QByteArray>());
        EXPECT_EQ(st.serial.reopens + st.network.reopens, 0) << "nothing opened";
    }
}

// A parameter write under way and a start waiting: the stops go at the next
// slot, between the write's frames, and the start clicked before them never
// goes; what waited behind goes after.
TEST_F(AllStopTest, TheStopsGoAheadOfEverythingWaitingAndDropTheStartsTheyOvertake) {
    s.serial.Up();
    QObject owner;
    std::optional<Result> write, start, read;
    SendList w;
    const DeviceFrame w1 = CommandFrame(1, fc::kWriteGroup + 1, 1, 0, 0, 0);
    const DeviceFrame w2 = CommandFrame(1, fc::kWriteGroup + 2, 2, 0, 0, 0);
    w.Set("1", w1);
    w.Set("2", w2);
    s.tx.Send(w, &owner, [&](Result r) { write = r; });
    ASSERT_EQ(s.serial.written.size(), 1u);
    s.tx.Command(2, fc::kRunStop, fc::kStart, 0, 0, 0, &owner, [&](Result r) { start = r; });
    s.tx.Command(3, fc::kRead, kReadLive, 0, 0, 0, &owner, [&](Result r) { read = r; });
    stop.Run();
    ASSERT_TRUE(WaitFor([&] { return press && write && start && read; }));
    EXPECT_EQ(press->sent, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(*start, Result::kAbandoned) << "the motor never starts after the stop";
    EXPECT_EQ(*write, Result::kSent);
    EXPECT_EQ(*read, Result::kSent);
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.serial.Frames(),
              (QList<QByteArray>{FrameBytes(w1), Stop(1), Stop(2), Stop(3), Stop(4), FrameBytes(w2),
                                 FrameBytes(CommandFrame(3, fc::kRead, kReadLive, 0, 0, 0))}));
}
