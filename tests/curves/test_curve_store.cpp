// The curve data: the eight variables as the catalogue has them, the store
// filled from real decoded frames, and the visible window as a table and a
// file (fixed clock: times are whatever the test stamps).

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/record_update.h"
#include "curves/curve_store.h"
#include "curves/curve_table.h"
#include "link/frames.h"

using namespace qn;

namespace {

// A card's live group as the card sends it, from values given in raw form.
std::vector<std::uint8_t> Report(int card, int group,
                                 std::initializer_list<std::pair<int, std::string>> raw) {
    Catalogue card_side = Catalogue::Standard();
    for (const auto& [sub, value] : raw) card_side.ByAddress(card, group, sub)->setValue(value);
    const DeviceFrame f =
        PackGroup(card_side, card, group, static_cast<std::uint8_t>(fc::kReport + group));
    return {f.begin(), f.end()};
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string Text(std::int64_t t) {
    return "t" + std::to_string(t);
}

}  // namespace

TEST(CurveVariables, AreTheCatalogueLiveVariablesWithTheirGridUnits) {
    const Catalogue cat = Catalogue::Standard();
    for (int v = 0; v < kCurveVariableCount; ++v) {
        const CurveVariable& var = CurveVariables()[v];
        SCOPED_TRACE(var.caption);
        const TQNvarobj* rec = cat.ByAddress(1, var.group, var.subindex);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->kind, kLive);
        EXPECT_EQ(rec->caption, var.caption);
        EXPECT_EQ(rec->unit, var.unit);
        EXPECT_EQ(var.decimals, rec->scale == 1 ? 0 : 2);
        EXPECT_EQ(CurveVariableAt(var.group, var.subindex), v);
    }
    EXPECT_EQ(CurveTitle(1, 0), "卡1 转速");
    EXPECT_EQ(CurveTitle(4, 7), "卡4 内核温度");
    EXPECT_EQ(CurveVariables()[0].axis, CurveAxis::Speed);
    EXPECT_EQ(CurveVariables()[7].axis, CurveAxis::Temperature);
    EXPECT_FALSE(CurveVariableAt(15, 2).has_value());  // 当前圈数 is no curve
}

TEST(CurveStore, TakesTheDrawableValuesOfDecodedFramesAsTheGridShowsThem) {
    struct Case {
        const char* name;
        char sep;
    };
    for (const Case c : {Case{"point", '.'}, Case{"comma", ','}}) {
        SCOPED_TRACE(c.name);
        Catalogue cat = Catalogue::Standard();
        const auto bytes = Join({
            Report(2, 16, {{1, "1500"}}),                        // 转速
            Report(2, 15, {{0, "65531"}, {1, "240"}}),           // Id -0.05, Iq 2.40
            Report(2, 11, {{0, "2394"}, {1, "100"}, {2, "7"}}),  // bus 23.94 V, 1 A, U 0.07
            Report(2, 10, {{1, "3"}, {4, "265"}}),               // fault code, 26.5 degrees
            Report(2, 6, {}),                                    // text: no curve
        });
        CurveStore store;
        const int taken = store.Feed(DecodeFrames(cat, bytes, c.sep), 1234, c.sep);
        EXPECT_EQ(taken, 7);
        struct Want {
            int variable;
            double value;
        };
        for (const Want w : {Want{0, 1500}, Want{1, 2.4}, Want{2, -0.05}, Want{3, 23.94},
                             Want{4, 1.0}, Want{5, 0.07}, Want{7, 26.5}}) {
            SCOPED_TRACE(w.variable);
            ASSERT_EQ(store.ring(2, w.variable).size(), 1u);
            EXPECT_EQ(store.ring(2, w.variable).newest().tMs, 1234);
            EXPECT_DOUBLE_EQ(store.ring(2, w.variable).newest().value, w.value);
        }
        EXPECT_TRUE(store.ring(2, 6).empty());  // no V-phase frame came
        EXPECT_TRUE(store.ring(1, 0).empty());  // another card's curves stay empty
    }
}

// The curves take the number decoded with the value, never its text read
// back: a grid in a comma locale and a store told a point draw the same.
TEST(CurveStore, TakesTheNumberNotTheTextReadBack) {
    Catalogue cat = Catalogue::Standard();
    CurveStore store;
    const auto updates = DecodeFrames(cat, Report(2, 11, {{0, "2394"}}), ',');
    ASSERT_EQ(updates.front().text, "23,94");
    EXPECT_EQ(store.Feed(updates, 10, '.'), 3);  // the group's three values
    ASSERT_EQ(store.ring(2, 3).size(), 1u);
    EXPECT_DOUBLE_EQ(store.ring(2, 3).newest().value, 23.94);
}

// A value decoded late (a flood held it back) is drawn at the time its
// frame arrived; a card's samples never go back in time for it, and a value
// that does not know its arrival is drawn at the time it was taken.
TEST(CurveStore, ASampleTakesItsFramesArrivalTime) {
    Catalogue cat = Catalogue::Standard();
    const auto speed = [&](const std::string& raw, std::int64_t arrivedMs) {
        std::vector<RecordUpdate> u = DecodeFrames(cat, Report(3, 16, {{1, raw}}), '.');
        for (RecordUpdate& x : u) x.arrivedMs = arrivedMs;
        return u;
    };
    constexpr std::int64_t kWall = 1'700'000'000'000;
    CurveStore store;
    // Taken at 10,000 ms (monotonic), the wall clock then reading kWall.
    store.Feed(speed("100", kWall - 1200), 10'000, '.', kWall);
    EXPECT_EQ(store.ring(3, 0).newest().tMs, 8'800) << "1.2 s before it was taken";
    store.Feed(speed("200", kWall - 3000), 10'000, '.', kWall);
    EXPECT_EQ(store.ring(3, 0).newest().tMs, 8'800) << "not before the card's last sample";
    store.Feed(speed("300", 0), 10'050, '.', kWall + 50);
    EXPECT_EQ(store.ring(3, 0).newest().tMs, 10'050) << "arrival unknown: now";
    store.Feed(speed("400", kWall + 5000), 10'100, '.', kWall + 100);
    EXPECT_EQ(store.ring(3, 0).newest().tMs, 10'100) << "never after the moment it was taken";
}

TEST(CurveStore, MemoryStaysBoundedOverALongRun) {
    CurveStore store;
    // Four cards, all eight variables, an update every 100 ms for two hours.
    for (std::int64_t t = 0; t < 2 * 3600 * 1000; t += 100)
        for (int card = 1; card <= 4; ++card)
            for (int v = 0; v < kCurveVariableCount; ++v) store.Add(card, v, t, 1);
    EXPECT_EQ(store.bytes(), 32 * kRingCapacity * sizeof(Sample));
    EXPECT_LT(store.bytes(), 3200u * 1024);
}

TEST(CurveStore, ABreakFollowsASampleOfItsCardAndStaysBounded) {
    CurveStore store;
    store.Break(1, 50);  // nothing drawn yet: nothing to cut
    store.Add(1, 0, 100, 1);
    store.Break(1, 200);
    store.Break(1, 300);  // no sample since the last break
    store.Break(2, 250);  // another card's curves go on
    store.Add(1, 0, 400, 2);
    store.Break(1, 350);  // the clock behind the last sample: after it still
    EXPECT_EQ(store.Breaks(1, 0, 1000), (std::vector<std::int64_t>{200, 400}));
    EXPECT_TRUE(store.Breaks(2, 0, 1000).empty());
    EXPECT_EQ(store.Breaks(1, 300, 1000), (std::vector<std::int64_t>{400}));
    // A link that comes and goes for hours holds no more breaks than a ring
    // holds samples.
    for (std::int64_t t = 1000; t < 2 * 3600 * 1000; t += 500) {
        store.Add(1, 0, t, 1);
        store.Break(1, t + 100);
    }
    EXPECT_LE(store.Breaks(1, 0, 1LL << 40).size(), kRingCapacity);
}

TEST(CurveTable, OneRowPerInstantEmptyWhereACurveHasNoSample) {
    const std::vector<std::vector<Sample>> curves = {
        {{1000, 1}, {2000, 2}, {3000, 3}},
        {{2000, 20}, {2500, 25}},
        {},
    };
    const std::vector<CurveRow> rows = MergeByTime(curves);
    ASSERT_EQ(rows.size(), 4u);
    using V = std::vector<std::optional<double>>;
    EXPECT_EQ(rows[0].tMs, 1000);
    EXPECT_EQ(rows[0].values, (V{1.0, std::nullopt, std::nullopt}));
    EXPECT_EQ(rows[1].tMs, 2000);
    EXPECT_EQ(rows[1].values, (V{2.0, 20.0, std::nullopt}));
    EXPECT_EQ(rows[2].tMs, 2500);
    EXPECT_EQ(rows[2].values, (V{std::nullopt, 25.0, std::nullopt}));
    EXPECT_EQ(rows[3].tMs, 3000);
    EXPECT_EQ(rows[3].values, (V{3.0, std::nullopt, std::nullopt}));
}

// Where a card's values went stale the file has a row with its time and no
// values, before any sample of the same instant; several cards at one
// instant make one row.
TEST(CurveTable, ABreakIsARowWithoutValues) {
    const std::vector<std::vector<Sample>> curves = {{{1000, 1}, {5000, 5}}, {{2000, 20}}};
    const std::vector<CurveRow> rows = MergeByTime(curves, {1500, 1500, 5000});
    using V = std::vector<std::optional<double>>;
    ASSERT_EQ(rows.size(), 5u);
    const std::int64_t times[] = {1000, 1500, 2000, 5000, 5000};
    const V values[] = {{1.0, std::nullopt},
                        {std::nullopt, std::nullopt},
                        {std::nullopt, 20.0},
                        {std::nullopt, std::nullopt},
                        {5.0, std::nullopt}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].tMs, times[i]);
        EXPECT_EQ(rows[i].values, values[i]);
    }
    EXPECT_EQ(MergeByTime({{}}, {7}).size(), 1u) << "a break with no sample still shows";
}

TEST(CurveTable, TwoSamplesOfOneCurveAtOneInstantMakeTwoRows) {
    const auto rows = MergeByTime({{{5, 1}, {5, 2}}, {{5, 9}}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].values[0], 1.0);
    EXPECT_EQ(rows[0].values[1], 9.0);
    EXPECT_EQ(rows[1].values[0], 2.0);
    EXPECT_FALSE(rows[1].values[1].has_value());
}

TEST(CurveTable, FileHasTheMarkChineseTitlesAndFormattedValues) {
    struct Case {
        const char* name;
        std::vector<CurveColumn> columns;
        std::vector<std::vector<Sample>> curves;
        char sep;
        std::string file;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"no curves, no data", {}, {}, '.', bom + "时间\r\n"},
        {"curves without data",
         {{"卡1 转速", 0}, {"卡1 Iq电流", 2}},
         {{}, {}},
         '.',
         bom + "时间,卡1 转速,卡1 Iq电流\r\n"},
        {"values and gaps",
         {{"卡1 转速", 0}, {"卡2 Iq电流", 2}},
         {{{100, 1499.6}, {200, -3}}, {{200, 2.404}}},
         '.',
         bom + "时间,卡1 转速,卡2 Iq电流\r\nt100,1500,\r\nt200,-3,2.40\r\n"},
        {"comma separator is quoted",
         {{"卡1 Iq电流", 2}},
         {{{7, -0.05}}},
         ',',
         bom + "时间,卡1 Iq电流\r\nt7,\"-0,05\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CurveCsv(c.columns, MergeByTime(c.curves), c.sep, Text), c.file);
    }
}
