// The row scan behind "发送修改": which groups go out, in which order, with
// which bytes, and which cells stop the send.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "catalogue/conversion.h"
#include "commands/parameter_scan.h"
#include "link/frames.h"

using namespace qn;

namespace {

// The value texts of a card's parameters as filling the grids shows them.
ParameterTexts Shown(const Catalogue& cat, int card = 1, char sep = '.') {
    // The texts come from the records of the same catalogue, so scanning them unedited finds no
    // change. The separator must match the one later given to the scan.
    ParameterTexts texts;
    for (const TQNvarobj* r : ParametersByRow(cat, card))
        texts[PlaceKey(*r)] = RawToDisplay(cat, card, *r, sep).text;
    return texts;
}

// `cells` by grid row.
ParameterTexts Edited(const Catalogue& cat, const std::map<int, std::string>& cells, int card = 1,
                      char sep = '.') {
    // Starts from the unedited texts and overwrites the listed rows, so whatever a scan then
    // reports stems from `cells`. The texts are keyed by place, not by row, which is why the row
    // is first looked up. A row in `cells` must be a parameter row of that card, since the record
    // found is dereferenced at once.
    ParameterTexts texts = Shown(cat, card, sep);
    for (const auto& [row, text] : cells) texts[PlaceKey(*cat.ByRow(card, row, kParameter))] = text;
    return texts;
}

// GoogleTest builds a new fixture for each test, so records that one test sets do not reach the
// next. The members below hide the free functions of the same name, hence the leading :: in their
// calls.
struct ScanFixture : testing::Test {
    Catalogue cat = Catalogue::Standard();

    ParameterTexts Shown(int card = 1) { return ::Shown(cat, card); }
    ParameterTexts Edited(const std::map<int, std::string>& cells) { return ::Edited(cat, cells); }
    // Snapshot of the stored raw values in row index order. Taken before and after a scan, two
    // snapshots show whether the scan wrote to a record.
    std::vector<std::string> Values(int card = 1) {
        std::vector<std::string> v;
        for (const auto& [key, rec] : cat.RowIndex(card)) v.push_back(rec->value);
        return v;
    }
};

// Keeps the order of the scan's list, so comparing the result checks the order of the refused
// cells too.
std::vector<std::string> Captions(const ParameterScan& scan) {
    std::vector<std::string> out;
    for (const Unsendable& u : scan.unsendable) out.push_back(u.caption);
    return out;
}

// Gives each queued frame as its key, here the group number, followed by its bytes in hex. List
// order is kept, so a comparison covers the number of frames, their order and their content.
std::vector<std::string> Frames(const SendList& list) {
    std::vector<std::string> out;
    for (const auto& e : list.entries()) out.push_back(e.key + ": " + FrameHex(e.frame));
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

// A frame carries its whole group, so places that were not edited go along with their stored
// values. The second byte is 0x40 plus the group: 42 for group 2, 70 for group 48.
TEST_F(ScanFixture, SendsOneFramePerChangedGroupInTheOrderTheRowsMeetThem) {
    struct Case {
        const char* name;
        int card;
        std::map<int, std::string> cells;
        char sep;
        Strings frames;
    };
    // Traced bytes: 48 is 0x30, and the 0F after it is the unedited 15 of row 5. 12.5 times 10 is
    // 125, 0x7D. 0.8 times 10000 is 8000, 0x1F40, sent low byte first as 40 1F. 15.00 in mode 2 is
    // 1500, 0x05DC, the same raw word as before, so there the mode byte is what differs. -5 is
    // 0xFFFB. Rows 9 and 10 are the high and low half of byte 2, so 0 and 15 give 0F. Cells are
    // compared as numbers, so "024" equals the stored 24.
    const Case cases[] = {
        {"nothing edited", 1, {}, '.', {}},
        {"maxvol 48", 1, {{4, "48"}}, '.', {"2: 01 42 03 30 0F 00 00 00"}},
        {"lmtcurr 12.5, scale 10, in byte 5",
         1,
         {{6, "12.5"}},
         '.',
         {"2: 01 42 03 18 0F 7D 00 00"}},
        {"lmtcurr 12,5 where the locale writes a comma",
         1,
         {{6, "12,5"}},
         ',',
         {"2: 01 42 03 18 0F 7D 00 00"}},
        {"the same number written otherwise is no change",
         1,
         {{4, "024"}, {6, "0"}, {5, "15.0"}, {16, "0.0000"}, {12, " 1500 "}},
         '.',
         {}},
        // A group-5 write would be a set-point (code 45) to the card.
        {"ver is never written; motindex (the card number) is",
         1,
         {{2, "7"}, {1, "102"}},
         '.',
         {"1: 01 41 07 00 00 00 00 00"}},
        {"iqkp (row 16) and sptim (row 21): one group-48 frame",
         1,
         {{16, "0.8"}, {21, "9"}},
         '.',
         {"48: 01 70 40 1F 00 00 09 03"}},
        {"mode 2 and its parameter in amperes, in one group-0 frame",
         1,
         {{11, "2"}, {12, "15.00"}},
         '.',
         {"0: 01 40 11 02 DC 05 00 00"}},
        {"a negative word goes as its low 16 bits",
         1,
         {{8, "-5"}},
         '.',
         {"3: 01 43 03 FB FF 00 00 00"}},
        {"the nibbles share byte 2",
         1,
         {{9, "0"}, {10, "15"}},
         '.',
         {"0: 01 40 0F 00 DC 05 00 00"}},
        {"card 3 frames carry card 3", 3, {{13, "1"}}, '.', {"4: 03 44 01 00 00 00 00 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A catalogue of its own for each case, used both to build the texts and to scan them, so
        // the baseline and the records compared with it agree.
        Catalogue fresh = Catalogue::Standard();
        const ParameterTexts texts = ::Edited(fresh, c.cells, c.card, c.sep);
        const ParameterScan scan = ScanModifiedParameters(fresh, c.card, texts, c.sep);
        EXPECT_EQ(Captions(scan), Strings{});
        EXPECT_EQ(Frames(scan.frames), c.frames);
        // The records hold what the card reported, untouched: a second scan
        // of the same texts finds the same changes.
        EXPECT_EQ(Frames(ScanModifiedParameters(fresh, c.card, texts, c.sep).frames), c.frames);
    }
}

// One bad cell empties the whole result, frames and changes alike, so a card never gets part of
// what was typed.
TEST_F(ScanFixture, CellsThatCannotBeSentStopTheWholeSendAndChangeNothing) {
    struct Case {
        const char* name;
        std::map<int, std::string> cells;
        Strings captions;
    };
    // The limits apply after scaling. 1500 read as amperes in mode 2 is 150000, past a signed
    // word, and 25.6 times 10 is 256, one more than a byte holds. In the last case 48 for row 4 is
    // good, yet it is held back by rows 13 and 21, which are both named, in row order.
    const Case cases[] = {
        {"mode 2 read with the parameter still 1500 (150000)", {{11, "2"}}, {"控制参数"}},
        {"letters", {{4, "abc"}}, {"额定电压"}},
        {"an empty cell", {{4, ""}}, {"额定电压"}},
        {"a comma where the locale writes a point", {{6, "12,5"}}, {"限制电流"}},
        {"a byte above 255", {{4, "256"}}, {"额定电压"}},
        {"a negative byte", {{4, "-1"}}, {"额定电压"}},
        {"a byte scaled above 255 (25.6 x 10)", {{6, "25.6"}}, {"限制电流"}},
        {"a nibble above 15", {{9, "16"}}, {"上电运行"}},
        {"a word above 65535", {{8, "65536"}}, {"初始角度"}},
        {"a word that would read back negative", {{8, "40000"}}, {"初始角度"}},
        {"a word below -32768", {{8, "-32769"}}, {"初始角度"}},
        {"a number past any range", {{8, "1e300"}}, {"初始角度"}},
        {"good changes with a bad one: none goes",
         {{4, "48"}, {13, "x"}, {21, "300"}},
         {"输出电压", "速度时间常数"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's catalogue, so a record altered by one scan would also
        // distort the cases after it. Comparing the values each time rules that out.
        const Strings before = Values();
        const ParameterScan scan = ScanModifiedParameters(cat, 1, Edited(c.cells), '.');
        EXPECT_EQ(Captions(scan), c.captions);
        EXPECT_TRUE(scan.frames.empty());
        EXPECT_TRUE(scan.changes.empty());
        EXPECT_EQ(Values(), before) << "records unchanged";
    }
}

// The control parameter row under the mode in force, and a byte: what goes
// out, and why the rest does not.
TEST_F(ScanFixture, RangesFollowWhatTheCardShowsBack) {
    // Here the reason text is checked along with the caption, as the allowed range in it depends
    // on the mode's scale and unit.
    struct Case {
        const char* name;
        const char* mode;  // the card's stored mode; nullptr: the mode typed in the same grid
        std::map<int, std::string> cells;
        Strings frames;
        std::vector<Unsendable> refused;
    };
    // The word is signed, -32768 to 32767, and the mode decides the scale: 3276.8 V times 10 and
    // 327.68 A times 100 would both be 32768, one too many. -327.68 gives 0x8000, sent as 00 80. A
    // mode typed in the same grid already governs row 12, so a 1500 left there is refused under
    // mode 2, while under mode 6 it becomes 15000, 0x3A98, and goes. A typed mode 9 is refused,
    // but a stored 9 left as it is draws no complaint about the mode cell.
    const Case cases[] = {
        {"mode 0: 32767", "0", {{12, "32767"}}, {"0: 01 40 11 00 FF 7F 00 00"}, {}},
        {"mode 0: -32768", "0", {{12, "-32768"}}, {"0: 01 40 11 00 00 80 00 00"}, {}},
        {"mode 0: 32768",
         "0",
         {{12, "32768"}},
         {},
         {{"控制参数", "超出范围（-32768 到 32767 R/M）"}}},
        {"mode 0: 40000",
         "0",
         {{12, "40000"}},
         {},
         {{"控制参数", "超出范围（-32768 到 32767 R/M）"}}},
        {"mode 0: 65535",
         "0",
         {{12, "65535"}},
         {},
         {{"控制参数", "超出范围（-32768 到 32767 R/M）"}}},
        {"mode 2: -327.68", "2", {{12, "-327.68"}}, {"0: 01 40 11 02 00 80 00 00"}, {}},
        {"mode 2: 400", "2", {{12, "400"}}, {}, {{"控制参数", "超出范围（-327.68 到 327.67 A）"}}},
        {"mode 1: 3276.8",
         "1",
         {{12, "3276.8"}},
         {},
         {{"控制参数", "超出范围（-3276.8 到 3276.7 V）"}}},
        {"mode 9 has no unit",
         "9",
         {{12, "400"}},
         {},
         {{"控制参数", "超出范围（-327.68 到 327.67）"}}},
        {"mode 2 typed with -327.68 in one click",
         nullptr,
         {{11, "2"}, {12, "-327.68"}},
         {"0: 01 40 11 02 00 80 00 00"},
         {}},
        {"mode 2 typed with the parameter left at 1500",
         nullptr,
         {{11, "2"}},
         {},
         {{"控制参数", "超出范围（控制模式同时改为 2，范围为 -327.68 到 327.67 A）"}}},
        {"a byte: 255", "0", {{4, "255"}}, {"2: 01 42 03 FF 0F 00 00 00"}, {}},
        {"a byte: 256", "0", {{4, "256"}}, {}, {{"额定电压", "超出范围（0 到 255）"}}},
        {"a byte in tenths: 25.6",
         "0",
         {{6, "25.6"}},
         {},
         {{"限制电流", "超出范围（0.0 到 25.5）"}}},
        {"a nibble: 16", "0", {{9, "16"}}, {}, {{"上电运行", "超出范围（0 到 15）"}}},
        {"a word: letters",
         "0",
         {{8, "x1"}},
         {},
         {{"初始角度", "不是数字（-32768 到 32767，必须是整数）"}}},
        {"a word: finer than it holds",
         "0",
         {{8, "3120.5"}},
         {},
         {{"初始角度", "必须是整数（-32768 到 32767）"}}},
        {"hundredths: three decimals",
         "0",
         {{6, "2.55"}},
         {},
         {{"限制电流", "最多 1 位小数（0.0 到 25.5）"}}},
        {"a mode the cards do not have",
         "0",
         {{11, "9"}},
         {},
         {{"控制模式", "只能是 0 到 6（没有模式 9）"}}},
        {"the last mode the panel lists", "0", {{11, "6"}}, {"0: 01 40 11 06 98 3A 00 00"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue fresh = Catalogue::Standard();
        // Must come before the texts are built. Otherwise row 11 would still show the former mode
        // and count as an edit back to it.
        if (c.mode) fresh.ByAddress(1, 0, 2)->setValue(c.mode);
        const ParameterScan scan = ScanModifiedParameters(fresh, 1, ::Edited(fresh, c.cells), '.');
        EXPECT_EQ(Frames(scan.frames), c.frames);
        EXPECT_EQ(scan.unsendable, c.refused);
    }
}

// The records hold what the cards reported: a scan changes none of them,
// so a change counts until the card reports it, whatever happened to the
// send in between.
TEST_F(ScanFixture, TheScanStoresNothingAndAChangeCountsUntilTheCardReportsIt) {
    const Strings before = Values();
    const ParameterScan scan =
        ScanModifiedParameters(cat, 1, Edited({{4, "48"}, {5, "20"}, {13, "1"}}), '.');
    ASSERT_EQ(scan.changes.size(), 3u);
    EXPECT_EQ(Values(), before);
    // Rows 5 and 13 are back at their reported values here. Had the first scan stored the typed
    // values, 48 would no longer count as a change and those two rows would.
    const ParameterScan again = ScanModifiedParameters(cat, 1, Edited({{4, "48"}}), '.');
    EXPECT_EQ(Frames(again.frames), Strings{"2: 01 42 03 30 0F 00 00 00"});
    // The card reports maxvol as sent, and maxcurr as something else.
    const ParameterTexts typed = Edited({{4, "48"}, {5, "20"}});
    // Row 4 now matches its text and is no change any more. Row 5 was typed as 20 but reported as
    // 21, so group 2 goes again with 0x14, which is 20, and carries the settled 0x30 along.
    cat.ByAddress(1, 2, 1)->setValue("48");
    cat.ByAddress(1, 2, 2)->setValue("21");
    EXPECT_EQ(Frames(ScanModifiedParameters(cat, 1, typed, '.').frames),
              Strings{"2: 01 42 03 30 14 00 00 00"});
}

TEST_F(ScanFixture, ParametersWithoutATextAndAnInvalidCardAreLeftAlone) {
    // Texts for rows 1 to 9 only: the parameters without one are not read.
    ParameterTexts texts = Edited({{4, "48"}, {21, "9"}});
    // This also removes the 9 typed into row 21, so no group-48 frame is expected.
    for (int row = 10; row <= 21; ++row) texts.erase(PlaceKey(*cat.ByRow(1, row, kParameter)));
    EXPECT_EQ(Frames(ScanModifiedParameters(cat, 1, texts, '.').frames),
              Strings{"2: 01 42 03 30 0F 00 00 00"});
    EXPECT_TRUE(ScanModifiedParameters(cat, 5, Shown(), '.').frames.empty());
    // A missing text differs from an empty one: a parameter without a text is skipped, while an
    // empty cell is refused as unsendable.
    EXPECT_TRUE(ScanModifiedParameters(cat, 1, {}, '.').frames.empty());
}

// The heading comes first, then caption and reason joined without a space, one cell to a line and
// no line break after the last.
TEST(UnsendableMessage, OneLinePerCellWithItsReason) {
    EXPECT_EQ(UnsendableMessage(
                  {{"控制参数", "超出范围（-327.68 到 327.67 A）"}, {"额定电压", "不是数字"}}),
              "以下参数不能发送，未发送任何参数，请改正后再发送：\n"
              "控制参数超出范围（-327.68 到 327.67 A）\n额定电压不是数字");
}
