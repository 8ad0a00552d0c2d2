// Record updates on their way to the grids: at once while quiet; under a
// flood gathered, with only the newest text of each cell written.

#include <gtest/gtest.h>

#include <QTest>

#include "app/update_throttle.h"

using namespace qn;

namespace {

struct Sink {
    std::vector<std::vector<RecordUpdate>> batches;
    UpdateThrottle::Apply apply() {
        return [this](const std::vector<RecordUpdate>& u) { batches.push_back(u); };
    }
};

RecordUpdate U(TQNvarobj& rec, const char* text, const char* unit = nullptr) {
    RecordUpdate u;
    u.card = 1;
    u.record = &rec;
    u.text = text;
    if (unit) {
        u.setUnit = true;
        u.unit = unit;
    }
    return u;
}

}  // namespace

TEST(UpdateThrottle, AQuietLinkIsShownAtOnce) {
    Sink sink;
    UpdateThrottle t(sink.apply());
    TQNvarobj a;
    TQNvarobj b;
    for (int i = 0; i < 20; ++i) t.Take({U(a, "1"), U(b, "2")});
    EXPECT_EQ(sink.batches.size(), 20u) << "every reply written as it came";
    EXPECT_EQ(t.gathered(), 0u);
}

TEST(UpdateThrottle, AFloodIsGatheredAndOnlyTheNewestTextOfACellIsWritten) {
    Sink sink;
    qint64 now = 0;  // no time passes unless the test says so
    UpdateThrottle t(sink.apply(), nullptr, [&now] { return now; });
    TQNvarobj a;
    TQNvarobj b;
    TQNvarobj mode;
    const std::vector<RecordUpdate> burst(static_cast<std::size_t>(UpdateThrottle::kBurst),
                                          U(a, "0"));
    t.Take(burst);  // uses up what goes through at once
    ASSERT_EQ(sink.batches.size(), 1u);
    t.Take({U(a, "1"), U(mode, "x", "A")});
    t.Take({U(b, "2"), U(a, "3"), U(mode, "y")});
    EXPECT_EQ(sink.batches.size(), 1u) << "held back under load";
    EXPECT_EQ(t.gathered(), 3u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.batches.size() == 2; }, 1000));
    const std::vector<RecordUpdate>& out = sink.batches[1];
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].record, &a);
    EXPECT_EQ(out[0].text, "3");
    EXPECT_EQ(out[1].record, &mode);
    EXPECT_EQ(out[1].text, "y");
    EXPECT_TRUE(out[1].setUnit) << "a unit once set stays with the cell's newest text";
    EXPECT_EQ(out[1].unit, "A");
    EXPECT_EQ(out[2].text, "2");
    // Quiet again: after a while updates go through at once again.
    now += UpdateThrottle::kFlushMs + 50;
    t.Take({U(b, "4")});
    EXPECT_EQ(sink.batches.size(), 3u);
}

// Each gathered write holds what came since the last one, in the order of
// its own first arrivals: a cell written before is not written again with
// an old text, nor does it keep its old place.
TEST(UpdateThrottle, EachGatheringStartsAfreshAfterItsWrite) {
    Sink sink;
    UpdateThrottle t(sink.apply());
    TQNvarobj a;
    TQNvarobj b;
    TQNvarobj c;
    const std::vector<RecordUpdate> burst(static_cast<std::size_t>(UpdateThrottle::kBurst),
                                          U(a, "0"));
    t.Take(burst);
    t.Take({U(a, "1"), U(b, "2")});
    t.Flush();
    t.Take({U(c, "3"), U(b, "4"), U(c, "5")});
    t.Flush();
    ASSERT_EQ(sink.batches.size(), 3u);
    ASSERT_EQ(sink.batches[1].size(), 2u);
    ASSERT_EQ(sink.batches[2].size(), 2u);
    EXPECT_EQ(sink.batches[2][0].record, &c);
    EXPECT_EQ(sink.batches[2][0].text, "5");
    EXPECT_EQ(sink.batches[2][1].record, &b);
    EXPECT_EQ(sink.batches[2][1].text, "4");
    EXPECT_EQ(t.gathered(), 0u);
    t.Flush();
    EXPECT_EQ(sink.batches.size(), 3u) << "nothing gathered, nothing written";
}

// A sustained flood of 10,000 updates a second, on a clock of the test's
// own: the grids are written once per period, not after every read that the
// refill of the quiet allowance would let through, and not only when the
// timer gets its turn.
TEST(UpdateThrottle, UnderASustainedFloodTheGridsAreWrittenOncePerPeriod) {
    Sink sink;
    qint64 now = 0;
    UpdateThrottle t(sink.apply(), nullptr, [&now] { return now; });
    TQNvarobj a;
    TQNvarobj b;
    TQNvarobj c;
    const std::vector<RecordUpdate> burst(static_cast<std::size_t>(UpdateThrottle::kBurst),
                                          U(a, "0"));
    t.Take(burst);
    const std::size_t before = sink.batches.size();
    constexpr int kMs = 1000;
    for (now = 1; now <= kMs; ++now) {
        for (int i = 0; i < 3; ++i) t.Take({U(a, "1"), U(b, "2"), U(c, "3"), U(a, "4")});
    }
    const std::size_t writes = sink.batches.size() - before;
    EXPECT_GE(writes, static_cast<std::size_t>(kMs / UpdateThrottle::kFlushMs - 1))
        << "the flood is still shown, without the timer";
    EXPECT_LE(writes, static_cast<std::size_t>(kMs / UpdateThrottle::kFlushMs + 1));
    EXPECT_EQ(sink.batches.back().front().text, "4") << "the newest text of the cell";
}
