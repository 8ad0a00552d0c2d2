// Which cells hold a change the card does not have.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "catalogue/conversion.h"
#include "link/frames.h"
#include "paramset/pending_rule.h"

using namespace qn;

namespace {

// Checks which edited cells count as pending, first one cell at a time and then over a whole card.
// Texts plays the grid: it renders the catalogue's values, lays edits over them, and hands the
// result to ScanPending with the same catalogue as the card's report. A cell is therefore pending
// only where its text would give another raw value than the report. Pending reduces a scan to
// captions and reported values for comparison.
constexpr int kCard = 3;

// The value column as the grid shows `cat`, with some cells edited.
// `edits` by grid row.
ParameterTexts Texts(const Catalogue& cat, const std::map<int, std::string>& edits = {},
                     char sep = '.') {
    ParameterTexts texts;
    // The untouched texts come from the same conversion the grid uses, so an unedited cell must
    // never look changed.
    for (const TQNvarobj* r : ParametersByRow(cat, kCard))
        texts[PlaceKey(*r)] = RawToDisplay(cat, kCard, *r, sep).text;
    // Edits go in last so they replace the rendered text. Each row must hold a parameter of the
    // card, since the looked-up record is dereferenced unchecked.
    for (const auto& [row, text] : edits)
        texts[PlaceKey(*cat.ByRow(kCard, row, kParameter))] = text;
    return texts;
}

std::map<std::string, std::string> Pending(const PendingScan& scan) {
    std::map<std::string, std::string> out;
    // Keyed by caption, so the result comes out in caption order, not row order.
    for (const PendingCell& c : scan.cells) out[c.record->caption] = c.reported;
    return out;
}

}  // namespace

TEST(PendingRule, ACellIsPendingWhenSendingItWouldStoreAnotherValue) {
    const Place byte{dtByte, 1, 0};
    // Type, scale and decimals: a cell of 1.5 stands for raw 15 here, and 1.56 gives 15.6, which
    // rounds to 16 and so differs from 15.
    const Place tenths{dtByte, 10, 2};
    // A negative value is stored as a 16-bit two's complement word: -0.05 is -5, held as 65531.
    const Place hundredths{dtWord, 100, 2};
    struct Case {
        const char* what;
        Place place;
        const char* cell;
        const char* reported;
        char sep;
        bool pending;
    };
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
        // A value the card never reported: nothing typed, nothing to send.
        {"never heard", byte, "—", "24", '.', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CellPending(c.place, c.cell, c.reported, c.sep), c.pending);
    }
}

TEST(PendingRule, TheGridAsReportedHasNothingPendingAndEachEditIsFound) {
    Catalogue cat = Catalogue::Standard();
    EXPECT_TRUE(ScanPending(cat, kCard, Texts(cat), '.').cells.empty());
    // Text and scan must use the same separator.
    EXPECT_TRUE(ScanPending(cat, kCard, Texts(cat, {}, ','), ',').cells.empty());

    const PendingScan scan = ScanPending(cat, kCard, Texts(cat, {{4, "48"}, {6, "x"}}), '.');
    EXPECT_EQ(Pending(scan),
              (std::map<std::string, std::string>{{"额定电压", "24"}, {"限制电流", "0.00"}}));
    // The version is never written: whatever its cell holds, nothing is pending.
    EXPECT_TRUE(ScanPending(cat, kCard, Texts(cat, {{1, "999"}}), '.').cells.empty());
    // A report of the typed value clears it.
    cat.ByAddress(kCard, 2, 1)->value = "48";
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
    // Mode 2 reads the text in hundredths: 15.00 gives raw 1500, the value already reported under
    // mode 0, while the text 1500 would need 150000.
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
        std::vector<std::string> want = c.pending;
        // The names found come in the map's byte order, so the expected ones are sorted the same
        // way.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}
