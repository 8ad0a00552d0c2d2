// Which decoded records of which card make a log row, with which texts, and
// the time text every row carries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "currentlog/capture_rules.h"

using namespace qn;

namespace {

// One step of a run: a click on "保存电流" (ticked or not), or a decoded
// record of a card.
struct Step {
    // Tells which of the fields below count: a click uses only ticked, a record only the card,
    // group, subindex and text.
    enum Kind { kClick, kRecord } kind;
    bool ticked = false;
    int card = 0, group = 0, subindex = 0;
    std::string text;
};

Step Click(bool ticked) {
    return {Step::kClick, ticked, 0, 0, 0, {}};
}
// The general form, used directly for groups and subindices that are not logged; the four helpers
// below fix the pair for one logged value each.
Step Rec(int card, int group, int subindex, std::string text) {
    return {Step::kRecord, false, card, group, subindex, std::move(text)};
}
// Card 1's four logged values.
Step Speed(std::string t, int card = 1) {
    // The card defaults to 1; passing another gives the same record from a card whose values must
    // not reach the rows.
    return Rec(card, 16, 1, std::move(t));
}
Step Iq(std::string t, int card = 1) {
    return Rec(card, 15, 1, std::move(t));
}
Step Iv(std::string t, int card = 1) {
    return Rec(card, 12, 0, std::move(t));
}
// The record that completes a row: the other three only leave their text behind for it.
Step Iu(std::string t, int card = 1) {
    return Rec(card, 11, 2, std::move(t));
}

}  // namespace

// Each case replays its steps in order and compares all rows produced. A row needs logging on and
// an Iq received since the last click; it then takes the latest text of each value, empty if none
// has come.
TEST(CaptureRules, RowsComeFromCard1sUPhaseCurrentOnceAnIqValueWasSeen) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<CurrentRow> rows;
    };
    // Order inside a report matters: in the case with two 11s, the row holds IV "0.12" from before
    // the Iq, because "0.22" arrives only after the 11 that makes the row. Records that come while
    // logging is off change nothing: after switching on again the speed is still "100", not "200".
    const Case cases[] = {
        {"16, 15, 12, 11: one row with the texts just received",
         {Click(true), Speed("1500"), Iq("1.25"), Iv("-0.50"), Iu("0.75")},
         {{"1", "1500", "1.25", "0.75", "-0.50"}}},
        {"only 11s: no Iq seen, no row", {Click(true), Iu("0.10"), Iu("0.20"), Iu("0.30")}, {}},
        {"logging never switched on: nothing, whatever arrives",
         {Speed("1500"), Iq("1.25"), Iv("-0.50"), Iu("0.75"), Iu("0.80")},
         {}},
        {"repeated 11s after one Iq: a row each, the other texts repeated",
         {Click(true), Iq("2.00"), Iu("0.10"), Iu("0.20"), Speed("900"), Iu("0.30")},
         {{"1", "", "2.00", "0.10", ""},
          {"1", "", "2.00", "0.20", ""},
          {"1", "900", "2.00", "0.30", ""}}},
        {"the 11 before the first 15 of a report is not logged; the next report's is",
         {Click(true), Rec(1, 6, 0, "RUN"), Rec(1, 10, 0, "24"), Iu("0.11"), Iv("0.12"),
          Rec(1, 13, 0, "3F"), Iq("1.00"), Speed("300"), Iu("0.21"), Iv("0.22")},
         {{"1", "300", "1.00", "0.21", "0.12"}}},
        {"switched off: nothing; on again: no row until a fresh Iq, which may carry old texts",
         {Click(true), Speed("100"), Iq("1.0"), Iv("0.9"), Iu("0.5"), Click(false), Speed("200"),
          Iq("2.0"), Iu("0.6"), Click(true), Iu("0.7"), Iq("3.0"), Iu("0.8")},
         {{"1", "100", "1.0", "0.5", "0.9"}, {"1", "100", "3.0", "0.8", "0.9"}}},
        {"a click while on clears the Iq seen",
         {Click(true), Iq("1.0"), Click(true), Iu("0.5"), Iq("1.1"), Iu("0.6")},
         {{"1", "", "1.1", "0.6", ""}}},
        {"cards 2 to 4 never write, and never feed card 1's texts",
         {Click(true), Speed("1", 2), Iq("2", 2), Iv("3", 3), Iu("4", 3), Iq("5", 4), Iu("6", 4),
          Speed("7", 4), Iu("8", 2), Iq("9.9"), Iu("0.1")},
         {{"1", "", "9.9", "0.1", ""}}},
        {"other subindices of the same groups are not the logged values",
         {Click(true), Rec(1, 16, 0, "x"), Rec(1, 15, 0, "y"), Rec(1, 12, 1, "z"),
          Rec(1, 11, 0, "w"), Rec(1, 11, 1, "v"), Iq("1.5"), Rec(1, 11, 3, "u"), Iu("0.2")},
         {{"1", "", "1.5", "0.2", ""}}},
        {"cards outside 1..4 and group 0 do nothing",
         {Click(true), Iq("1.0", 0), Iu("0.5", 0), Iq("1.0", 5), Iu("0.5", -1)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, as the texts and the Iq seen carry over from step to step.
        CaptureRules rules;
        std::vector<CurrentRow> rows;
        for (const Step& s : c.steps) {
            if (s.kind == Step::kClick) {
                // Clicks yield no row of their own, but even a repeated tick matters, since it
                // makes the next row wait for a new Iq.
                rules.SetLogging(s.ticked);
            } else if (auto row = rules.Capture(s.card, s.group, s.subindex, s.text)) {
                rows.push_back(*row);
            }
        }
        // Stops here on a different count, because the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i].cardid, c.rows[i].cardid);
            EXPECT_EQ(rows[i].speed, c.rows[i].speed);
            EXPECT_EQ(rows[i].iq, c.rows[i].iq);
            EXPECT_EQ(rows[i].iu, c.rows[i].iu);
            EXPECT_EQ(rows[i].iv, c.rows[i].iv);
        }
    }
}

// Texts pass through character for character, so a row shows what was received even where it is no
// number.
TEST(CaptureRules, TextsAreKeptAsTheGridShowsThem) {
    CaptureRules rules;
    rules.SetLogging(true);
    // Display texts: a comma decimal, a sign, Chinese, quotes; nothing is parsed.
    ASSERT_FALSE(rules.Capture(1, 16, 1, "-1,5"));
    // The quote and the SQL in this text must come out unchanged: the capture step neither escapes
    // nor cuts anything. It is also the Iq that lets the last record make a row.
    ASSERT_FALSE(rules.Capture(1, 15, 1, "1'); drop table qncur;--"));
    ASSERT_FALSE(rules.Capture(1, 12, 0, "故障"));
    // An empty text still completes the row; what counts is that the record came, not what it
    // says.
    const auto row = rules.Capture(1, 11, 2, "");
    ASSERT_TRUE(row);
    // The fields stand as card, speed, Iq, IU, IV, so the empty IU comes before the IV text
    // although it was captured last.
    EXPECT_EQ(*row, (CurrentRow{"1", "-1,5", "1'); drop table qncur;--", "", "故障"}));
}

// The width is fixed: 19 characters of date and time, a dash, three digits of milliseconds and the
// space make 24.
TEST(LogTime, TwentyFourCharactersOfLocalTimeWithATrailingSpace) {
    struct Case {
        LocalTime t;
        const char* text;
    };
    // Small numbers are padded with zeros, as in 42 ms to "042" and the year 999 to "0999";
    // without that the length would vary and the texts would no longer sort by time.
    const Case cases[] = {
        {{2024, 3, 5, 14, 7, 9, 42}, "2024-03-05 14:07:09-042 "},
        {{2024, 12, 31, 23, 59, 59, 999}, "2024-12-31 23:59:59-999 "},
        {{2025, 1, 1, 0, 0, 0, 0}, "2025-01-01 00:00:00-000 "},
        {{999, 1, 2, 3, 4, 5, 6}, "0999-01-02 03:04:05-006 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string s = FormatLogTime(c.t);
        EXPECT_EQ(s, c.text);
        EXPECT_EQ(s.size(), 24u);
    }
}
