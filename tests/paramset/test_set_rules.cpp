// Which cells hold a change the card does not have, and what a verify finds
// after a write.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "catalogue/conversion.h"
#include "link/frames.h"
#include "paramset/pending_rule.h"
#include "paramset/verify_rule.h"

using namespace qn;

namespace {

// The verify test also builds a frame for card 1, so this number has to stay different from 1 for
// that frame to belong to another card.
constexpr int kCard = 3;

// The value column as the grid shows `cat`, with some cells edited.
std::vector<std::string> Texts(const Catalogue& cat, const std::map<int, std::string>& edits = {},
                               char sep = '.') {
    // Slot 0 is the column heading and slots 1 to 21 are the parameter rows, so an index here is
    // the grid row itself. A row without a parameter record keeps an empty string.
    std::vector<std::string> texts(22);
    texts[0] = "值";
    for (int row = 1; row < 22; ++row) {
        if (const TQNvarobj* r = cat.ByRow(kCard, row, kParameter))
            texts[static_cast<std::size_t>(row)] = RawToDisplay(cat, kCard, *r, sep).text;
    }
    // Edits go in last and replace the reported text exactly as typed, with no conversion, so a
    // test can put in text that is no number. A key must lie within 0 to 21, as the index is not
    // checked.
    for (const auto& [row, text] : edits) texts[static_cast<std::size_t>(row)] = text;
    return texts;
}

// Maps each pending caption to the value the scan says the card reported. The map sorts by
// caption, so the order of the scan is lost, and two cells with one caption would count as one.
std::map<std::string, std::string> Pending(const PendingScan& scan) {
    std::map<std::string, std::string> out;
    for (const PendingCell& c : scan.cells) out[c.record->caption] = c.reported;
    return out;
}

}  // namespace

TEST(PendingRule, ACellIsPendingWhenSendingItWouldStoreAnotherValue) {
    const Place byte{dtByte, 1, 0};
    // The second number is the factor between the shown and the raw value: "1.5" in tenths is raw
    // 15, and -0.05 in hundredths is -5, which a 16-bit word holds as 65536 - 5 = 65531.
    const Place tenths{dtByte, 10, 2};
    const Place hundredths{dtWord, 100, 2};
    struct Case {
        const char* what;
        Place place;
        const char* cell;
        const char* reported;
        char sep;
        bool pending;
    };
    // The cell is typed text, while the reported value is the raw number in decimal. Two cases
    // report "0" on purpose: an empty cell must not pass for zero, and 256, whose low byte is 0,
    // must not wrap round and look unchanged.
    const Case cases[] = {
        {"as reported", byte, "24", "24", '.', false},
        {"the same number in another form", byte, "024", "24", '.', false},
        {"the same tenths", tenths, "1.5", "15", '.', false},
        {"a comma locale", tenths, "1,50", "15", ',', false},
        {"a negative word", hundredths, "-0.05", "65531", '.', false},
        {"another number", byte, "48", "24", '.', true},
        {"rounded to another raw", tenths, "1.56", "15", '.', true},
        {"no number", byte, "abc", "24", '.', true},
        {"emptied", byte, "", "0", '.', true},
        {"beyond the byte", byte, "256", "0", '.', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CellPending(c.place, c.cell, c.reported, c.sep), c.pending);
    }
}

TEST(PendingRule, TheGridAsReportedHasNothingPendingAndEachEditIsFound) {
    Catalogue cat = Catalogue::Standard();
    EXPECT_TRUE(ScanPending(cat, kCard, Texts(cat), '.').cells.empty());
    // The texts and the scan have to use the same separator, or untouched cells with decimals
    // would not read back as the values they show.
    EXPECT_TRUE(ScanPending(cat, kCard, Texts(cat, {}, ','), ',').cells.empty());

    // Row 4 holds a sendable number and row 6 text that cannot be sent. Both are pending, each
    // with the value last reported, in the form the grid shows ("0.00").
    const PendingScan scan = ScanPending(cat, kCard, Texts(cat, {{4, "48"}, {6, "x"}}), '.');
    EXPECT_EQ(Pending(scan),
              (std::map<std::string, std::string>{{"额定电压", "24"}, {"限制电流", "0.00"}}));
    // The version is never written: whatever its cell holds, nothing is pending.
    EXPECT_TRUE(ScanPending(cat, kCard, Texts(cat, {{1, "999"}}), '.').cells.empty());
    // A report of the typed value clears it.
    cat.ByAddress(kCard, 2, 1)->value = "48";
    // Address 2-1 is row 4, the one edited above. The texts are built again from the changed
    // catalogue, so cell and record both say 48.
    EXPECT_TRUE(ScanPending(cat, kCard, Texts(cat), '.').cells.empty());
}

// The control parameter's cell is read under the mode its send will find.
TEST(PendingRule, TheControlParameterIsReadUnderTheModeTheGridWillSend) {
    const Catalogue cat = Catalogue::Standard();  // mode 0, 1500 rpm
    struct Case {
        const char* what;
        std::map<int, std::string> edits;
        std::uint8_t mode;
        std::vector<std::string> pending;
    };
    // Mode 2 counts in hundredths: "1500" would need raw 150000, which no 16-bit word holds, while
    // "15.00" gives 1500, the raw value already on the card. So only the first case lists the
    // control parameter.
    const Case cases[] = {
        {"the mode changed, the text kept: 1500 under mode 2 is another value",
         {{11, "2"}},
         2,
         {"控制参数", "控制模式"}},
        {"the mode and a text that makes the same raw value",
         {{11, "2"}, {12, "15.00"}},
         2,
         {"控制模式"}},
        {"a mode cell that is no number: the card's mode stands", {{11, "?"}}, 0, {"控制模式"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PendingScan scan = ScanPending(cat, kCard, Texts(cat, c.edits), '.');
        EXPECT_EQ(scan.mode, c.mode);
        std::vector<std::string> got;
        for (const auto& [caption, reported] : Pending(scan)) got.push_back(caption);
        // Both lists are in sorted order before they are compared, so a case may name its captions
        // in any order.
        std::vector<std::string> want = c.pending;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST(VerifyRule, EveryParameterOfTheGroupsWrittenIsComparedWithTheCardsReport) {
    Catalogue sent = Catalogue::Standard();
    sent.ByAddress(kCard, 2, 2)->value = "20";  // maxcurr
    sent.ByAddress(kCard, 0, 2)->value = "2";   // runmode
    sent.ByAddress(kCard, 0, 3)->value = "250";
    const std::vector<DeviceFrame> writes = {
        BuildGroupFrame(sent, kCard, 2), BuildGroupFrame(sent, kCard, 0),
        BuildGroupFrame(sent, 1, 3),  // another card's: not this verify's
    };

    // The card stored group 0 but kept its old maxcurr.
    Catalogue reported = Catalogue::Standard();
    // Index 1 is the group 0 frame, so the order of the list above matters. Group 2 is not
    // unpacked, which leaves maxcurr at 15 against the 20 sent.
    UnpackGroup(reported, kCard, 0, writes[1]);
    const std::vector<VerifiedParameter> v = VerifyWrites(reported, kCard, writes, '.');

    std::vector<std::string> rows;
    for (const VerifiedParameter& p : v)
        rows.push_back(p.record->caption + " " + p.sent + "/" + p.reported +
                       (p.same ? " =" : " ≠"));
    // Four rows come from each of the two groups and none from card 1's frame. Unchanged
    // parameters are listed too, and raw 250 shows as 2.50 because both sides are in mode 2.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "电机极对 3/3 =",
                        "额定电压 24/24 =",
                        "额定电流 20/15 ≠",
                        "限制电流 0.00/0.00 =",
                        "上电运行 1/1 =",
                        "电脑可控 1/1 =",
                        "控制模式 2/2 =",
                        "控制参数 2.50/2.50 =",
                    }));
}

// A card that kept its mode: the same raw control parameter reads as another
// quantity, and the mode's row says why.
TEST(VerifyRule, ARejectedModeShowsOnTheModeRow) {
    Catalogue sent = Catalogue::Standard();
    sent.ByAddress(kCard, 0, 2)->value = "2";
    const std::vector<DeviceFrame> writes = {BuildGroupFrame(sent, kCard, 0)};
    const Catalogue reported = Catalogue::Standard();
    const std::vector<VerifiedParameter> v = VerifyWrites(reported, kCard, writes, '.');
    // The size is asserted first because the lines below index into the list: 2 is the mode and 3
    // the control parameter.
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FALSE(v[2].same);
    EXPECT_EQ(v[2].sent, "2");
    EXPECT_EQ(v[2].reported, "0");
    // Sameness goes by the raw value, 1500 on both sides. Each text is formatted under its own
    // side's mode, so mode 2 shows 15.00 and mode 0 shows 1500.
    EXPECT_TRUE(v[3].same) << "the raw value is the one sent";
    EXPECT_EQ(v[3].sent, "15.00");
    EXPECT_EQ(v[3].reported, "1500");
}
