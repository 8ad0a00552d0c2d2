// The ring of one curve: bounded whatever the run length, one sample per
// 100 ms slot (the newest), time never going back, and the window search
// across the wrap.

#include <gtest/gtest.h>

#include "curves/sample_ring.h"

using namespace qn;

namespace {

// Pushes samples with made-up times into a SampleRing and reads them back through at, newest and
// Window, with bytes showing the memory taken. Push decides what is kept: it replaces within a
// slot, appends in a new one, and drops the oldest once the ring is full. Many tests push a
// running number as the value, so a kept sample tells which push it came from. Each ring is local
// to its test or case, and window results are often compared by time alone.
std::vector<std::int64_t> Times(const std::vector<Sample>& s) {
    std::vector<std::int64_t> t;
    for (const Sample& x : s) t.push_back(x.tMs);
    return t;
}

}  // namespace

TEST(SampleRing, KeepsTheNewestCapacitySamplesAndGrowsNoFurther) {
    struct Case {
        std::size_t capacity;
        int pushes;
    };
    for (const Case c : {Case{5, 10000}, Case{100, 250}, Case{kRingCapacity, 20000}}) {
        SCOPED_TRACE(c.capacity);
        SampleRing ring(c.capacity);
        EXPECT_EQ(ring.bytes(), 0u);  // nothing taken before the first sample
        for (int i = 0; i < c.pushes; ++i) {
            // Steps of 100 ms give every push a slot of its own; closer times would replace
            // samples and the ring would not fill as counted below.
            ring.Push(i * 100, i);
            // Checked after every push, so that growth may not overshoot the capacity even for a
            // moment.
            ASSERT_LE(ring.bytes(), c.capacity * sizeof(Sample)) << i;
        }
        EXPECT_EQ(ring.bytes(), c.capacity * sizeof(Sample));
        ASSERT_EQ(ring.size(), c.capacity);
        // With capacity 5 and 10000 pushes the oldest left is number 9995, at 999500 ms, and the
        // newest is 9999, at 999900 ms.
        const int first = c.pushes - static_cast<int>(c.capacity);
        EXPECT_EQ(ring.at(0), (Sample{first * 100, static_cast<double>(first)}));
        EXPECT_EQ(ring.newest(), (Sample{(c.pushes - 1) * 100, c.pushes - 1.0}));
    }
}

TEST(SampleRing, AQuietCurveHoldsLittle) {
    // One card of four refreshed: a sample every 3.3 s for an hour.
    SampleRing ring;
    for (std::int64_t t = 0; t <= 3600 * 1000; t += 3320) ring.Push(t, 1);
    EXPECT_EQ(ring.size(), 1085u);
    // The bound is 1627 samples, half as many again as are held. Growing by plain doubling would
    // fail it, since 1024 would go to 2048.
    EXPECT_LE(ring.bytes(), 1085 * 3 / 2 * sizeof(Sample));
}

TEST(SampleRing, OneSamplePerSlotTheNewestWins) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> times;
        std::vector<Sample> kept;
    };
    // Floor division puts -150 and -101 in slot -2, -100 and -1 in slot -1, and 0 in slot 0.
    // Division that truncates towards zero would merge -1 with 0 and lose a sample.
    const Case cases[] = {
        {"same slot", {1000, 1050, 1099}, {{1099, 2}}},
        {"slot edge", {1099, 1100}, {{1099, 0}, {1100, 1}}},
        {"a burst then a gap", {0, 10, 20, 250}, {{20, 2}, {250, 3}}},
        {"negative times use floor slots", {-150, -101, -100, -1, 0}, {{-101, 1}, {-1, 3}, {0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRing ring(100);
        for (std::size_t i = 0; i < c.times.size(); ++i)
            ring.Push(c.times[i], static_cast<double>(i));
        std::vector<Sample> got;
        for (std::size_t i = 0; i < ring.size(); ++i) got.push_back(ring.at(i));
        EXPECT_EQ(got, c.kept);
    }
}

TEST(SampleRing, ATimeBeforeTheNewestIsTakenAsTheNewest) {
    SampleRing ring(10);
    ring.Push(5000, 1);
    ring.Push(4000, 2);  // a clock step back must not break the order
    ring.Push(5200, 3);
    ASSERT_EQ(ring.size(), 2u);
    // The time 4000 is raised to 5000, which falls in the newest sample's slot, so value 2
    // replaces value 1 and the size does not grow.
    EXPECT_EQ(ring.at(0), (Sample{5000, 2}));
    EXPECT_EQ(ring.at(1), (Sample{5200, 3}));
}

TEST(SampleRing, WindowTakesInclusiveEndsAndTheLeadAcrossTheWrap) {
    SampleRing ring(6);
    for (int i = 1; i <= 9; ++i) ring.Push(i * 1000, i);  // keeps 4000..9000, wrapped
    struct Case {
        const char* name;
        std::int64_t from, to;
        bool lead;
        std::vector<std::int64_t> times;
    };
    // The lead is the newest sample before the window: 5001 to 6999 gives 5000 as well as 6000,
    // and a window without samples gives the lead alone. Nothing precedes the oldest sample, so
    // from 0 there is none.
    const Case cases[] = {
        {"all", 0, 100000, false, {4000, 5000, 6000, 7000, 8000, 9000}},
        {"inclusive ends", 5000, 7000, false, {5000, 6000, 7000}},
        {"between samples", 5001, 6999, false, {6000}},
        {"lead before the window", 5001, 6999, true, {5000, 6000}},
        {"lead when the window is empty", 6100, 6900, true, {6000}},
        {"nothing in the window", 6100, 6900, false, {}},
        {"no lead before the oldest", 0, 4500, true, {4000}},
        {"after the newest", 9001, 20000, false, {}},
        {"after the newest, with lead", 9001, 20000, true, {9000}},
        {"reversed", 7000, 5000, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Times(ring.Window(c.from, c.to, c.lead)), c.times);
    }
}

TEST(SampleRing, EmptyRingHasAnEmptyWindow) {
    SampleRing ring;
    // Asking for the lead matters here: the search must not step back from the start of an empty
    // ring.
    EXPECT_TRUE(ring.Window(0, 1000000, true).empty());
    ring.Push(100, 1);
    ring.Clear();
    EXPECT_TRUE(ring.empty());
    EXPECT_TRUE(ring.Window(0, 1000000, true).empty());
}

TEST(SampleRing, HoldsTenMinutesAtAnyRateInBoundedMemory) {
    struct Case {
        const char* name;
        std::int64_t stepMs;  // one sample every stepMs
        std::int64_t runMs;
    };
    const Case cases[] = {
        {"the fastest automatic refresh", 830, 3 * 3600 * 1000},
        {"every 100 ms", 100, 30 * 60 * 1000},
        {"a card flooding every millisecond", 1, 25 * 60 * 1000},
        {"three samples in a slot", 33, 25 * 60 * 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRing ring;
        // The same slots with room for the whole run: what ten minutes hold
        // when nothing is ever dropped for space.
        SampleRing unbounded(static_cast<std::size_t>(c.runMs / kSlotMs + 2));
        std::int64_t t = 0;
        for (int i = 0; t <= c.runMs; t += c.stepMs, ++i) {
            ring.Push(t, i);
            unbounded.Push(t, i);
        }
        // The window is measured from the newest kept sample, so it is never empty and front()
        // below is valid.
        const std::int64_t now = ring.newest().tMs;
        EXPECT_LE(ring.size(), kRingCapacity);
        EXPECT_EQ(ring.bytes(), kRingCapacity * sizeof(Sample));
        const std::vector<Sample> window = ring.Window(now - kHistoryMs, now);
        // The full ring has dropped old samples by now; equality with the roomy one shows that
        // none of them belonged to the last ten minutes.
        EXPECT_EQ(window, unbounded.Window(now - kHistoryMs, now));
        // The first sample may lie up to one step after the window's start, 830 ms for the refresh
        // case, or one slot when samples come faster than slots.
        EXPECT_LE(window.front().tMs, now - kHistoryMs + std::max(c.stepMs, kSlotMs))
            << "reaches back ten minutes";
    }
}
