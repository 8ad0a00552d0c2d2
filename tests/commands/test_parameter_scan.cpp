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

// Column 2 of a card's parameter grid as filling the grids shows it.
std::vector<std::string> Shown(const Catalogue& cat, int card = 1, char sep = '.') {
    std::vector<std::string> texts(22);
    texts[0] = "值";
    for (int row = 1; row < 22; ++row) {
        if (const TQNvarobj* r = cat.ByRow(card, row, kParameter))
            texts[static_cast<std::size_t>(row)] = RawToDisplay(cat, card, *r, sep).text;
    }
    return texts;
}

std::vector<std::string> Edited(const Catalogue& cat, const std::map<int, std::string>& cells,
                                int card = 1, char sep = '.') {
    std::vector<std::string> texts = Shown(cat, card, sep);
    for (const auto& [row, text] : cells) texts[static_cast<std::size_t>(row)] = text;
    return texts;
}

struct ScanFixture : testing::Test {
    Catalogue cat = Catalogue::Standard();

    std::vector<std::string> Shown(int card = 1) { return ::Shown(cat, card); }
    std::vector<std::string> Edited(const std::map<int, std::string>& cells) {
        return ::Edited(cat, cells);
    }
    std::vector<std::string> Values(int card = 1) {
        std::vector<std::string> v;
        for (const auto& [key, rec] : cat.RowIndex(card)) v.push_back(rec->value);
        return v;
    }
};

std::vector<std::string> Frames(const SendList& list) {
    std::vector<std::string> out;
    for (const auto& e : list.entries()) out.push_back(e.key + ": " + FrameHex(e.frame));
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(ScanFixture, SendsOneFramePerChangedGroupInTheOrderTheRowsMeetThem) {
    struct Case {
        const char* name;
        int card;
        std::map<int, std::string> cells;
        char sep;
        Strings frames;
    };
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
        {"ver (row 1, group 5) before motindex (row 2, group 1)",
         1,
         {{2, "7"}, {1, "102"}},
         '.',
         {"5: 01 45 31 30 32 4D 4F 54", "1: 01 41 07 00 00 00 00 00"}},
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
        Catalogue fresh = Catalogue::Standard();
        const std::vector<std::string> texts = ::Edited(fresh, c.cells, c.card, c.sep);
        const ParameterScan scan = ScanModifiedParameters(fresh, c.card, texts, c.sep);
        EXPECT_EQ(scan.unsendable, Strings{});
        EXPECT_EQ(Frames(scan.frames), c.frames);
        // What went out is what the records now hold: a second scan of the
        // same texts finds nothing.
        EXPECT_TRUE(ScanModifiedParameters(fresh, c.card, texts, c.sep).frames.empty());
    }
}

TEST_F(ScanFixture, CellsThatCannotBeSentStopTheWholeSendAndChangeNothing) {
    struct Case {
        const char* name;
        std::map<int, std::string> cells;
        Strings captions;
    };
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
        {"a word below -32768", {{8, "-32769"}}, {"初始角度"}},
        {"a number past any range", {{8, "1e300"}}, {"初始角度"}},
        {"good changes with a bad one: none goes",
         {{4, "48"}, {13, "x"}, {21, "300"}},
         {"输出电压", "速度时间常数"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Strings before = Values();
        const ParameterScan scan = ScanModifiedParameters(cat, 1, Edited(c.cells), '.');
        EXPECT_EQ(scan.unsendable, c.captions);
        EXPECT_TRUE(scan.frames.empty());
        EXPECT_TRUE(scan.changes.empty());
        EXPECT_EQ(Values(), before) << "records unchanged";
    }
}

TEST_F(ScanFixture, WordLimitsAreInclusive) {
    for (const char* text : {"-32768", "65535", "32767"}) {
        SCOPED_TRACE(text);
        const ParameterScan scan = ScanModifiedParameters(cat, 1, Edited({{8, text}}), '.');
        EXPECT_TRUE(scan.unsendable.empty());
        EXPECT_EQ(scan.frames.size(), 1u);
    }
    for (const char* text : {"255", "0"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(ScanModifiedParameters(cat, 1, Edited({{4, text}}), '.').unsendable.empty());
    }
}

TEST_F(ScanFixture, UndoPutsBackWhatTheScanStoredButNotWhatACardReportedSince) {
    const ParameterScan scan =
        ScanModifiedParameters(cat, 1, Edited({{4, "48"}, {5, "20"}, {13, "1"}}), '.');
    ASSERT_EQ(scan.changes.size(), 3u);
    // A reply of the card lands during the send's waits.
    cat.ByAddress(1, 2, 2)->setValue("21");
    UndoParameterChanges(cat, 1, scan.changes);
    EXPECT_EQ(cat.ByAddress(1, 2, 1)->value, "24");
    EXPECT_EQ(cat.ByAddress(1, 2, 2)->value, "21");
    EXPECT_EQ(cat.ByAddress(1, 4, 0)->value, "0");
    // The undone change is pending again.
    const ParameterScan again = ScanModifiedParameters(cat, 1, Edited({{4, "48"}}), '.');
    EXPECT_EQ(Frames(again.frames), Strings{"2: 01 42 03 30 15 00 00 00"});
}

TEST_F(ScanFixture, RowsBeyondTheGridAndAnInvalidCardAreLeftAlone) {
    // A grid with fewer rows than the catalogue: the rows it lacks are not read.
    std::vector<std::string> texts = Edited({{4, "48"}, {21, "9"}});
    texts.resize(10);
    EXPECT_EQ(Frames(ScanModifiedParameters(cat, 1, texts, '.').frames),
              Strings{"2: 01 42 03 30 0F 00 00 00"});
    EXPECT_TRUE(ScanModifiedParameters(cat, 5, Shown(), '.').frames.empty());
    EXPECT_TRUE(ScanModifiedParameters(cat, 1, {}, '.').frames.empty());
}

TEST(UnsendableMessage, NamesEveryParameterByCaption) {
    const std::string text = UnsendableMessage({"控制参数", "额定电压"});
    EXPECT_NE(text.find("控制参数、额定电压"), std::string::npos) << text;
}
