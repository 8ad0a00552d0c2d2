// The live refresh alone, on the transmitter over a fake link, with the
// simulator's cards answering in-process: a round asks each ticked card in
// turn, one request at a time, and waits after each (750 ms, or in the fast
// way until the card's eight live frames are in, never sooner than 100 ms);
// it never opens a link, and says once that it stopped when none is up.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <set>
#include <vector>

#include "catalogue/catalogue.h"
#include "commands/live_refresh.h"
#include "link/frame_decoder.h"
#include "link/frames.h"
#include "sim/cards.h"
#include "support/fake_link.h"

using namespace qn;
using namespace qn::test;

namespace {

QByteArray Request(int card) {
    return FrameBytes(CommandFrame(static_cast<std::uint8_t>(card), fc::kRead, kReadLive, 0, 0, 0));
}

constexpr qint64 kMs = 1'000'000;  // ns

struct RefreshTest : testing::Test {
    FakeStation s;
    Catalogue grid = Catalogue::Standard();
    FrameDecoder decoder{grid, '.'};
    sim::CardRack cards{kCardCount, 1};
    QTimer timer;  // the window's refresh timer
    std::set<int> ticked;
    bool linksUp = true;  // what the window says
    QList<int> asking, sent, failed;
    int stalled = 0;
    int outstandingMost = 0;  // requests queued at once, at most
    std::unique_ptr<LiveRefresh> refresh;

    void SetUp() override {
        LiveRefresh::Hooks h;
        h.linksUp = [this] { return linksUp && s.serial.isOpen(); };
        h.ticked = [this](int card) { return ticked.count(card) > 0; };
        h.asking = [this](int card) {
            asking << card;
            outstandingMost = std::max(outstandingMost, static_cast<int>(s.tx.pending()) + 1);
        };
        h.sent = [this](int card) { sent << card; };
        h.failed = [this](int card) { failed << card; };
        h.stalled = [this] { ++stalled; };
        timer.setInterval(50);
        timer.setSingleShot(true);
        refresh = std::make_unique<LiveRefresh>(timer, s.tx, std::move(h));
        QObject::connect(&timer, &QTimer::timeout, refresh.get(), &LiveRefresh::Tick);
        decoder.Listen(s.serial);
        QObject::connect(&decoder, &FrameDecoder::decoded, refresh.get(), &LiveRefresh::Heard);
        s.serial.answer = [this](const DeviceFrame& f) { return cards.Handle(f); };
        s.serial.Up();
    }

    // The requests written so far, by card, and when.
    std::vector<std::pair<int, qint64>> Requests() const {
        std::vector<std::pair<int, qint64>> out;
        for (const FakeLink::Written& w : s.serial.written) {
            for (int card = 1; card <= kCardCount; ++card) {
                if (w.frame == Request(card)) out.emplace_back(card, w.ns);
            }
        }
        return out;
    }
};

}  // namespace

// Cards 1 and 3 ticked: asked in turn, round after round, each request at
// least 80 ms (its gap) and 750 ms (the wait) after the one before; never
// two at once.
TEST_F(RefreshTest, ARoundAsksEachTickedCardInTurnAndWaitsAfterEach) {
    ticked = {1, 3};
    refresh->Tick();
    ASSERT_TRUE(WaitFor([&] { return Requests().size() >= 4; }));
    const auto r = Requests();
    EXPECT_EQ(r[0].first, 1);
    EXPECT_EQ(r[1].first, 3);
    EXPECT_EQ(r[2].first, 1) << "the next round";
    EXPECT_EQ(r[3].first, 3);
    for (std::size_t i = 1; i < r.size(); ++i) {
        EXPECT_GT(r[i].second - r[i - 1].second,
                  (Transmitter::kFrameGapMs + LiveRefresh::kAfterRequestMs) * kMs)
            << "request " << i;
    }
    EXPECT_EQ(outstandingMost, 1);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(s.serial.reopens, 0);
}

// The fast way asks again once all eight live frames of the card are in,
// but never sooner than 100 ms after its request; without replies it waits
// the standard 750 ms.
TEST_F(RefreshTest, TheFastWayAsksAgainOnceTheEightLiveFramesAreIn) {
    refresh->SetMode(LiveRefresh::Mode::kFast);
    ticked = {2};
    refresh->Tick();
    ASSERT_TRUE(WaitFor([&] { return Requests().size() >= 4; }));
    std::vector<std::pair<int, qint64>> r = Requests();
    qint64 fastest = r[1].second - r[0].second;
    for (std::size_t i = 1; i < r.size(); ++i) {
        const qint64 gap = r[i].second - r[i - 1].second;
        EXPECT_GE(gap, LiveRefresh::kFastFloorMs * kMs) << "request " << i;
        fastest = std::min(fastest, gap);
    }
    // Not the standard wait: the replies ended it.
    EXPECT_LT(fastest, (Transmitter::kFrameGapMs + LiveRefresh::kAfterRequestMs) * kMs);

    // The card stops answering: the full wait again.
    s.serial.answer = nullptr;
    const std::size_t from = Requests().size();
    ASSERT_TRUE(WaitFor([&] { return Requests().size() >= from + 2; }));
    r = Requests();
    EXPECT_GT(r[from + 1].second - r[from].second, LiveRefresh::kAfterRequestMs * kMs);
}

// The link goes away: the refresh does not open it, says once that it has
// stopped, and goes on by itself when the link is back.
TEST_F(RefreshTest, TheRefreshNeverOpensALinkAndSaysOnceThatItStopped) {
    ticked = {1};
    refresh->Tick();
    ASSERT_TRUE(WaitFor([&] { return sent.size() >= 1; }));
    s.serial.Drop();
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    ASSERT_TRUE(WaitFor([&] { return stalled == 1 && ticks >= 10; }));
    EXPECT_EQ(stalled, 1) << "said once";
    EXPECT_EQ(s.serial.reopens, 0);
    const std::size_t before = Requests().size();
    s.serial.Up();
    ASSERT_TRUE(WaitFor([&] { return Requests().size() > before; }));
    EXPECT_EQ(s.serial.reopens, 0);
}

// The window says a link is up, but the selected one is down: the request
// fails quietly (the failed hook), nothing is opened, and the round goes on.
TEST_F(RefreshTest, ARequestOnALinkThatIsDownFailsWithoutOpeningIt) {
    ticked = {1, 2};
    s.serial.Drop();
    LiveRefresh::Hooks h;
    h.linksUp = [] { return true; };
    h.ticked = [this](int card) { return ticked.count(card) > 0; };
    h.failed = [this](int card) { failed << card; };
    QTimer other;
    LiveRefresh lying(other, s.tx, std::move(h));
    lying.Tick();
    ASSERT_TRUE(WaitFor([&] { return failed.size() >= 2; }));
    EXPECT_EQ(failed.mid(0, 2), (QList<int>{1, 2}));
    EXPECT_EQ(s.serial.reopens, 0);
    EXPECT_TRUE(s.serial.written.empty());
}

// Held (a read-all's replies are coming): no request is queued; released,
// the refresh goes on by itself.
TEST_F(RefreshTest, AHoldStopsTheRequestsAndItsReleaseResumesThem) {
    ticked = {1};
    refresh->Hold();
    refresh->Tick();
    EXPECT_TRUE(asking.isEmpty());
    EXPECT_FALSE(timer.isActive());
    refresh->Release();
    ASSERT_TRUE(WaitFor([&] { return Requests().size() >= 1; }));
    EXPECT_EQ(Requests()[0].first, 1);
}
