#include <gtest/gtest.h>

#include "catalogue/conversion.h"

using namespace qn;

namespace {

struct Fixture : testing::Test {
    Catalogue cat = Catalogue::Standard();
    TQNvarobj& rec(int group, int sub, int card = 1) { return *cat.ByAddress(card, group, sub); }
    void setMode(int mode, int card = 1) { rec(0, 2, card).setValue(std::to_string(mode)); }
};

using RawToDisplayTest = Fixture;
using DisplayToRawTest = Fixture;

}  // namespace

TEST_F(RawToDisplayTest, ScalesDecimalsAndSignedSixteenBits) {
    struct Case {
        int group, sub;
        const char* raw;
        char sep;
        const char* text;
    };
    const Case cases[] = {
        {16, 1, "65531", '.', "-5"},  // speed, scale 1
        {16, 1, "1500", '.', "1500"},
        {13, 0, "40000", '.', "-25536"},  // resolver angle, unit HEX: still signed
        {11, 0, "2400", '.', "24.00"},    // busvol, scale 100
        {11, 0, "65531", '.', "-0.05"},
        {11, 0, "2400", ',', "24,00"},
        {48, 0, "12345", '.', "1.2345"},  // iqkp, group 48: four decimals
        {49, 1, "3", '.', "0.0003"},
        {48, 3, "3", '.', "3"},  // iqtim: scale 1 in group 48 stays an integer
        {48, 2, "8", '.', "8"},
        {2, 3, "0", '.', "0.00"},  // lmtcurr, scale 10
        {2, 3, "125", '.', "12.50"},
        {10, 4, "-1", '.', "-0.10"},  // negative raw text reads as 16-bit too
        {16, 1, "131077", '.', "5"},  // only the low 16 bits count
        {16, 1, "", '.', ""},         // not an integer: nothing to show
        {16, 1, "abc", '.', ""},
        {16, 1, "1.5", '.', ""},
        {16, 1, "4294967296", '.', ""},  // outside the signed 32-bit range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << "-" << c.sub << " raw '" << c.raw << "'");
        rec(c.group, c.sub).setValue(c.raw);
        const DisplayText d = RawToDisplay(cat, 1, rec(c.group, c.sub), c.sep);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.unit, "");
    }
}

TEST_F(RawToDisplayTest, ControlParameterFollowsTheMode) {
    struct Case {
        const char* modeRaw;
        const char* raw;
        const char* text;
        const char* unit;
    };
    const Case cases[] = {
        {"0", "1500", "1500", "R/M"},
        {"1", "1500", "150.00", "V"},
        {"2", "1500", "15.00", "A"},
        {"3", "1500", "15.00", "N*M"},
        {"4", "1500", "1500.00", "RPM"},
        {"5", "1500", "150.00", "Deg"},
        {"6", "1500", "150.00", "RND"},
        {"9", "1500", "15.00", ""},
        {"2", "65386", "-1.50", "A"},
        {"257", "1500", "150.00", "V"},  // mode is the low byte
        {"x", "1500", "1500", "R/M"},    // an unreadable mode counts as 0
        {"0", "abc", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.modeRaw << " raw " << c.raw);
        rec(0, 2).setValue(c.modeRaw);
        rec(0, 3).setValue(c.raw);
        const DisplayText d = RawToDisplay(cat, 1, rec(0, 3), '.');
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.unit, c.unit);
    }
}

TEST_F(RawToDisplayTest, ModeIsTheCardsOwnStoredParameter) {
    setMode(2, 2);
    rec(10, 0, 1).setValue("2");  // the live runmode plays no part
    EXPECT_EQ(CardControlMode(cat, 1), 0);
    EXPECT_EQ(CardControlMode(cat, 2), 2);
    EXPECT_EQ(RawToDisplay(cat, 1, rec(0, 3, 1), '.').text, "1500");
    EXPECT_EQ(RawToDisplay(cat, 2, rec(0, 3, 2), '.').text, "15.00");
}

TEST_F(RawToDisplayTest, TextRecordsPassUnchanged) {
    EXPECT_EQ(RawToDisplay(cat, 1, rec(5, 0), '.').text, "101");
    EXPECT_EQ(RawToDisplay(cat, 1, rec(6, 0), '.').text, "RUN");
    EXPECT_EQ(RawToDisplay(cat, 1, rec(6, 0), '.').unit, "");
    const RawValue r = DisplayToRaw(cat, 1, rec(5, 0), "2A7", '.');
    EXPECT_EQ(r.raw, "2A7");
    EXPECT_TRUE(r.number);
    EXPECT_TRUE(r.fits16);
}

TEST_F(DisplayToRawTest, RoundingWrappingAndErrors) {
    struct Case {
        int group, sub;
        const char* typed;
        char sep;
        const char* raw;
        bool number, fits16;
    };
    const Case cases[] = {
        {16, 1, "2.5", '.', "2", true, true},  // ties to even
        {16, 1, "3.5", '.', "4", true, true},
        {2, 3, "0.05", '.', "1", true, true},      // scale 10: the double lies above 0.05
        {48, 0, "0.35", '.', "3500", true, true},  // scale 10000
        {16, 1, "1e3", '.', "1000", true, true},
        {16, 1, "-5", '.', "65531", true, true},
        {16, 1, "65535", '.', "65535", true, true},
        {16, 1, "-32768", '.', "32768", true, true},
        {16, 1, "65536", '.', "0", true, false},  // wraps, and says it did not fit
        {16, 1, "70000", '.', "4464", true, false},
        {16, 1, "-32769", '.', "32767", true, false},
        {11, 0, "-0.05", '.', "65531", true, true},
        {11, 0, "24,00", ',', "2400", true, true},
        {11, 0, "24,00", '.', "0", false, false},  // comma where a point is expected
        {16, 1, "", '.', "0", false, false},
        {16, 1, "abc", '.', "0", false, false},
        {16, 1, "1e30", '.', "0", true, false},  // product beyond 64 bits
        {2, 3, "12.5", '.', "125", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << "-" << c.sub << " '" << c.typed << "'");
        const RawValue r = DisplayToRaw(cat, 1, rec(c.group, c.sub), c.typed, c.sep);
        EXPECT_EQ(r.raw, c.raw);
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.fits16, c.fits16);
    }
}

TEST_F(DisplayToRawTest, ControlParameterUsesTheModeFactor) {
    struct Case {
        int mode;
        const char* typed;
        const char* raw;
    };
    const Case cases[] = {
        {2, "1.5", "150"},    {1, "1.5", "15"}, {0, "1.5", "2"},  {4, "1500", "1500"},
        {3, "1.5", "150"},    {5, "1.5", "15"}, {6, "1.5", "15"}, {9, "1.5", "150"},
        {2, "1500", "18928"},  // 150000 keeps its low 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " '" << c.typed << "'");
        setMode(c.mode);
        EXPECT_EQ(DisplayToRaw(cat, 1, rec(0, 3), c.typed, '.').raw, c.raw);
    }
}

TEST_F(DisplayToRawTest, EveryDisplayedValueReadsBackToItsRaw) {
    // What the grid shows, typed back unchanged, must never count as a change.
    for (const auto& [key, r] : cat.AddressIndex(1)) {
        if (r->datatype == dtText) continue;
        for (const char* raw : {"0", "1", "5", "99", "1500", "32767", "32768", "65531", "65535"}) {
            for (int mode : {0, 1, 2, 4, 9}) {
                setMode(mode);
                if (r == &rec(0, 2)) continue;
                r->setValue(raw);
                const DisplayText d = RawToDisplay(cat, 1, *r, ',');
                const RawValue back = DisplayToRaw(cat, 1, *r, d.text, ',');
                SCOPED_TRACE(testing::Message() << key << " raw " << raw << " mode " << mode);
                EXPECT_EQ(back.raw, raw) << "shown as " << d.text;
            }
        }
    }
}
