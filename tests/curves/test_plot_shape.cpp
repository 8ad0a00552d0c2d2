// Thinning keeps the peaks and both ends; axis ranges have round ends and
// are never empty.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "curves/plot_shape.h"

using namespace qn;

TEST(PlotShape, ThinningKeepsEndsPeaksAndOrder) {
    std::vector<Sample> s;
    for (int i = 0; i < 10000; ++i) s.push_back({i * 10, std::sin(i / 50.0)});
    s[4321].value = 40;   // a spike
    s[7777].value = -40;  // and a dip
    const std::vector<Sample> t = Thin(s, 1000);
    EXPECT_LE(t.size(), 1000u);
    EXPECT_GE(t.size(), 500u);
    EXPECT_EQ(t.front(), s.front());
    EXPECT_EQ(t.back(), s.back());
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end(),
                               [](const Sample& a, const Sample& b) { return a.tMs < b.tMs; }));
    EXPECT_NE(std::find(t.begin(), t.end(), s[4321]), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), s[7777]), t.end());
}

TEST(PlotShape, FewSamplesComeBackAsTheyAre) {
    const std::vector<Sample> s = {{0, 1}, {10, 2}, {20, 3}};
    EXPECT_EQ(Thin(s, 1000), s);
    EXPECT_TRUE(Thin({}, 1000).empty());
}

TEST(PlotShape, RoundRanges) {
    struct Case {
        double low, high;
        std::pair<double, double> want;
    };
    const Case cases[] = {
        {0, 1500, {0, 2000}},        // speed run-up: room above, zero stays the floor
        {800, 1500, {600, 1600}},    // two cards at 800 and 1500 rpm
        {0, 14.98, {0, 20}},         // Iq at the current limit, just under the end
        {0.1, 14.7, {0, 15}},        // ... and far enough from it
        {2.37, 2.43, {2.36, 2.44}},  // a steady Iq
        {-2.4, 2.4, {-3, 3}},        // phase currents
        {26.5, 26.5, {25, 28}},      // a flat temperature gets a band
        {0, 0, {-1, 1}},             // a motor at rest
        {1500, 0, {0, 2000}},        // ends in either order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
        const AxisRange r = RoundRange(c.low, c.high);
        EXPECT_LE(r.low, std::min(c.low, c.high));
        EXPECT_GE(r.high, std::max(c.low, c.high));
        EXPECT_NEAR(r.low, c.want.first, 1e-9);
        EXPECT_NEAR(r.high, c.want.second, 1e-9);
        EXPECT_GE(r.ticks(), 3);
        EXPECT_LE(r.ticks(), 8);
    }
}

// Ticks read as written: a whole number of steps at the step's decimals,
// zero as 0, never what adding steps up leaves (5.55112e-17).
TEST(PlotShape, AxisTicksReadAsWritten) {
    struct Case {
        AxisRange r;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {{-0.3, 0.3, 0.1}, {"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}},
        {{-0.06, 0.06, 0.02}, {"-0.06", "-0.04", "-0.02", "0", "0.02", "0.04", "0.06"}},
        {{0, 2000, 500}, {"0", "500", "1000", "1500", "2000"}},
        {{0.2, 1.2, 0.2}, {"0.2", "0.4", "0.6", "0.8", "1", "1.2"}},
        {{2.36, 2.44, 0.02}, {"2.36", "2.38", "2.4", "2.42", "2.44"}},
        {{-3000, 0, 1000}, {"-3000", "-2000", "-1000", "0"}},
        {{0, 1, 0}, {}},  // no step: no ticks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.low << ".." << c.r.high << " by " << c.r.step);
        std::vector<std::string> labels;
        for (const AxisTick& t : AxisTicks(c.r)) labels.push_back(t.label);
        EXPECT_EQ(labels, c.labels);
    }
    // Every range the chart can get: the ticks span it a step apart, each
    // label reads back as its place, and zero reads 0.
    for (double low = -37.3; low < 40; low += 0.77) {
        for (double width : {0.0, 1e-3, 0.07, 0.6, 4.9, 33.0, 1500.0}) {
            const AxisRange r = RoundRange(low, low + width);
            SCOPED_TRACE(testing::Message() << r.low << ".." << r.high << " by " << r.step);
            const std::vector<AxisTick> ticks = AxisTicks(r);
            ASSERT_EQ(static_cast<int>(ticks.size()), r.ticks());
            EXPECT_NEAR(ticks.front().value, r.low, r.step * 1e-6);
            EXPECT_NEAR(ticks.back().value, r.high, r.step * 1e-6);
            for (const AxisTick& t : ticks) {
                EXPECT_EQ(t.label.find_first_of("eE"), std::string::npos) << t.label;
                EXPECT_NEAR(std::stod(t.label), t.value, r.step * 1e-6) << t.label;
                if (std::abs(t.value) < r.step / 2) {
                    EXPECT_EQ(t.label, "0");
                }
            }
        }
    }
}

// A curve is cut between two samples wherever a break lies after the first
// and no later than the second; breaks outside the samples cut nothing.
TEST(PlotShape, SplitAtBreaksCutsOnlyBetweenTheSamplesAroundABreak) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> breaks;
        std::vector<std::size_t> sizes;  // of the stretches, oldest first
    };
    const std::vector<Sample> s = {{100, 1}, {200, 2}, {300, 3}, {400, 4}};
    const Case cases[] = {
        {"no break", {}, {4}},
        {"before the first sample", {50}, {4}},
        {"at the first sample: it came before", {100}, {4}},
        {"between two samples", {250}, {2, 2}},
        {"at the later sample", {300}, {2, 2}},
        {"two breaks in one gap", {210, 290}, {2, 2}},
        {"a lone sample between two gaps", {150, 250}, {1, 1, 2}},
        {"after the last sample", {500}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = SplitAtBreaks(s, c.breaks);
        std::vector<std::size_t> sizes;
        std::vector<Sample> joined;
        for (const auto& p : parts) {
            sizes.push_back(p.size());
            joined.insert(joined.end(), p.begin(), p.end());
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(joined, s) << "every sample once, in order";
    }
    EXPECT_TRUE(SplitAtBreaks({}, {100}).empty());
}
