/*
 * Converts between the raw integers a card stores and the text a user sees or types, and checks
 * that both directions agree. RawToDisplay and DisplayToRaw work on catalogue records, while
 * ShowRaw, ReadTyped and PlaceRange work on a Place, which holds data type, factor and decimals.
 * The control parameter at 0-3 is the special case: its factor, decimals and unit follow the mode
 * stored at 0-2 of the same card, so the mode has to be set before converting. Raw words are
 * sixteen bits and are shown as signed numbers, which decides what a typed number may be.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "catalogue/conversion.h"
#include "catalogue/numbers.h"

using namespace qn;

namespace {

// The test framework creates a new fixture object for each test, so modes and values set in one
// test are gone in the next. Within a test they persist from one loop pass to the next.
struct Fixture : testing::Test {
    Catalogue cat = Catalogue::Standard();
    // Dereferences the lookup without a check, so the address must exist in the standard
    // catalogue.
    TQNvarobj& rec(int group, int sub, int card = 1) { return *cat.ByAddress(card, group, sub); }
    // Stores the mode as raw text in record 0-2, the place from which CardControlMode reads it.
    void setMode(int mode, int card = 1) { rec(0, 2, card).setValue(std::to_string(mode)); }
};

using RawToDisplayTest = Fixture;
using DisplayToRawTest = Fixture;

}  // namespace

// The raw text is read as a 32-bit integer, cut to its low 16 bits, taken as signed and then
// divided by the scale. 65531 becomes 65531 - 65536 = -5, which at scale 100 shows as -0.05.
// 131077 is 2 x 65536 + 5 and shows as 5. Text that is no such integer gives an empty string, not
// a zero.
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
        // These records give no unit with their text, not even the one whose catalogue unit is
        // HEX. A unit comes back only for the control parameter, tested below.
        EXPECT_EQ(d.unit, "");
    }
}

// Shown values over a power of ten are printed from the raw digits; they
// must read exactly as the division printed to the decimals always did, for
// every raw value, divisor and number of decimals.
TEST(ShowRaw, PowersOfTenPrintAsTheDivisionDoes) {
    for (const char sep : {'.', ','}) {
        for (const int factor : {10, 100, 1000, 10000, 1000000000}) {
            // The exponent only serves the failure message. Rounding the logarithm keeps a result
            // just below a whole number from being cut to the next lower one.
            const int k = static_cast<int>(std::lround(std::log10(factor)));
            for (int decimals = 0; decimals <= 10; ++decimals) {
                SCOPED_TRACE(testing::Message()
                             << "factor " << factor << " decimals " << decimals << " sep " << sep);
                int wrong = 0;
                // Runs through every signed 16-bit value but gives up on a combination after three
                // mismatches, so that a systematic error does not flood the output with up to
                // 65536 failures.
                for (int n = -32768; n <= 32767 && wrong < 3; ++n) {
                    // The reference divides in long double and narrows to double once, before
                    // printing. With n = 125, factor 10 and 2 decimals it gives 12.50, and ShowRaw
                    // has to produce the same characters.
                    const double x = static_cast<double>(static_cast<long double>(n) /
                                                         static_cast<long double>(factor));
                    const std::string expected = FormatFixed(x, decimals, sep);
                    const std::string shown = ShowRaw(Place{dtWord, factor, decimals}, n, sep);
                    // A plain comparison is used because the loops make about 7.2 million of them,
                    // and a failure is added only on a mismatch.
                    if (shown != expected) {
                        ADD_FAILURE() << n << ": " << shown << " instead of " << expected << " (k "
                                      << k << ")";
                        ++wrong;
                    }
                }
            }
        }
    }
}

// One raw value, 1500, is shown under different modes: divided by 1, 10 or 100, with a unit to
// match. Mode 4 divides by 1 yet prints two decimals. Mode 9 stands for modes without an entry of
// their own: divided by 100, no unit. 65386 is 65386 - 65536 = -150, so mode 2 shows -1.50, and
// 257 = 256 + 1 acts as mode 1.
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
        // Mode and value are both written in each pass, as the fixture still holds those of the
        // previous case.
        rec(0, 2).setValue(c.modeRaw);
        rec(0, 3).setValue(c.raw);
        const DisplayText d = RawToDisplay(cat, 1, rec(0, 3), '.');
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.unit, c.unit);
    }
}

TEST_F(RawToDisplayTest, ModeIsTheCardsOwnStoredParameter) {
    // The first 2 is the mode, the second the card. Card 1 keeps the default mode 0, so the same
    // stored 1500 reads 1500 on card 1 and 15.00 on card 2.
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
    // A text record skips number parsing altogether: 2A7 is no decimal number, yet it comes back
    // as typed with both flags set, so a caller that checks the flags accepts it.
    const RawValue r = DisplayToRaw(cat, 1, rec(5, 0), "2A7", '.');
    EXPECT_EQ(r.raw, "2A7");
    EXPECT_TRUE(r.number);
    EXPECT_TRUE(r.fits);
}

// Two flags separate the outcomes. Without a number, raw is "0" and both flags are false. A number
// finer than the field also gives "0", but with number true and fits false. A number out of range
// leaves its low 16 bits in raw, so raw alone does not tell whether the input was accepted.
TEST_F(DisplayToRawTest, NothingIsRoundedAndWhatWrapsDoesNotFit) {
    struct Case {
        int group, sub;
        const char* typed;
        char sep;
        const char* raw;
        bool number, fits;
    };
    // A typed number is multiplied by the scale and then cut to 16 bits. -5 becomes 65536 - 5 =
    // 65531 and fits. 70000 becomes 70000 - 65536 = 4464 and does not. 0.05 at scale 10 would be
    // half a step, so it is refused.
    const Case cases[] = {
        // Finer than the field: refused, never rounded.
        {16, 1, "2.5", '.', "0", true, false},
        {16, 1, "3.5", '.', "0", true, false},
        {2, 3, "0.05", '.', "0", true, false},     // scale 10: tenths only
        {48, 0, "0.35", '.', "3500", true, true},  // scale 10000
        {48, 0, "0.00005", '.', "0", true, false},
        {2, 3, "2.50", '.', "25", true, true},   // zeros beyond the tenths change nothing
        {16, 1, "1e3", '.', "0", false, false},  // an exponent is no plain number
        {16, 1, "-5", '.', "65531", true, true},
        {16, 1, "32767", '.', "32767", true, true},
        {16, 1, "-32768", '.', "32768", true, true},
        // Would be shown back as -1, -32768 and -25536: wrapped, and not fitting.
        {16, 1, "65535", '.', "65535", true, false},
        {16, 1, "32768", '.', "32768", true, false},
        {16, 1, "40000", '.', "40000", true, false},
        {16, 1, "65536", '.', "0", true, false},
        {16, 1, "70000", '.', "4464", true, false},
        {16, 1, "-32769", '.', "32767", true, false},
        {11, 0, "-0.05", '.', "65531", true, true},
        {11, 0, "24,00", ',', "2400", true, true},
        {11, 0, "24,00", '.', "0", false, false},  // comma where a point is expected
        {16, 1, "", '.', "0", false, false},
        {16, 1, "abc", '.', "0", false, false},
        {16, 1, "1000000000000000000000", '.', "0", true, false},  // beyond any field
        {2, 3, "12.5", '.', "125", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << "-" << c.sub << " '" << c.typed << "'");
        const RawValue r = DisplayToRaw(cat, 1, rec(c.group, c.sub), c.typed, c.sep);
        EXPECT_EQ(r.raw, c.raw);
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.fits, c.fits);
    }
}

// The factor used for typing is the one used for showing: 1.5 becomes 150 in mode 2 and 15 in mode
// 1, while mode 0 takes whole numbers only and gives 0. For 1500 in mode 2, 150000 - 2 x 65536 =
// 18928.
TEST_F(DisplayToRawTest, ControlParameterUsesTheModeFactor) {
    struct Case {
        int mode;
        const char* typed;
        const char* raw;
    };
    const Case cases[] = {
        {2, "1.5", "150"},    {1, "1.5", "15"}, {0, "1.5", "0"},  {4, "1500", "1500"},
        {3, "1.5", "150"},    {5, "1.5", "15"}, {6, "1.5", "15"}, {9, "1.5", "150"},
        {2, "1500", "18928"},  // 150000 keeps its low 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " '" << c.typed << "'");
        setMode(c.mode);
        // Only the raw text is compared here. The wrapped 18928 would come with fits false, which
        // this test does not look at.
        EXPECT_EQ(DisplayToRaw(cat, 1, rec(0, 3), c.typed, '.').raw, c.raw);
    }
}

TEST_F(DisplayToRawTest, EveryDisplayedValueReadsBackToItsRaw) {
    // What the grid shows, typed back unchanged, must never count as a change.
    for (const auto& [key, r] : cat.AddressIndex(1)) {
        if (r->datatype == dtText) continue;
        for (const char* raw : {"0", "1", "5", "99", "1500", "32767", "32768", "65531", "65535"}) {
            // These modes cover the divisors 1, 10 and 100, the mode that prints whole values with
            // two decimals, and a mode without an entry.
            for (int mode : {0, 1, 2, 4, 9}) {
                setMode(mode);
                // The mode record is left out because storing the raw value in it would overwrite
                // the mode just set.
                if (r == &rec(0, 2)) continue;
                r->setValue(raw);
                // The separator given here must be the one given to DisplayToRaw below, since a
                // number written with the other one is refused.
                const DisplayText d = RawToDisplay(cat, 1, *r, ',');
                const RawValue back = DisplayToRaw(cat, 1, *r, d.text, ',');
                SCOPED_TRACE(testing::Message() << key << " raw " << raw << " mode " << mode);
                // The comparison is on text, so 65531, shown as -5, has to come back as 65531 and
                // not as -5.
                EXPECT_EQ(back.raw, raw) << "shown as " << d.text;
            }
        }
    }
}

// The one rule for typed numbers: sent only where the card shows them back
// as typed. A word takes -32768..32767 after its factor, a byte 0..255, a
// nibble 0..15.
TEST(ReadTyped, FitsOnlyWhatReadsBackAsTyped) {
    struct Case {
        const char* name;
        Place place;
        const char* text;
        Fit fit;
        std::uint16_t raw;
    };
    // The places come from the function the conversions rely on, with the mode as argument: 0
    // takes whole numbers, 2 hundredths, 1 tenths and 4 whole numbers again.
    const Place speed = ControlParameterPlace(0);
    const Place amperes = ControlParameterPlace(2);
    const Place volts = ControlParameterPlace(1);
    const Place vf = ControlParameterPlace(4);
    const Place byte{dtByte, 1, 0};
    const Place byteTenths{dtByte, 10, 2};
    const Place nibble{dtHighNibble, 1, 0};
    // raw holds the scaled number cut to 16 bits even when it is out of range: 400 in mode 2 gives
    // 400 x 100 = 40000, above 32767. A byte of 25.6 in tenths gives 256, one above its top. Input
    // that is too fine, no number or beyond any range leaves 0. With a factor of 0 even a typed 0
    // does not fit.
    const Case cases[] = {
        {"mode 0 top", speed, "32767", Fit::kFits, 0x7FFF},
        {"mode 0 bottom", speed, "-32768", Fit::kFits, 0x8000},
        {"mode 0 one past the top", speed, "32768", Fit::kOutOfRange, 0x8000},
        {"mode 0 40000 would run in reverse", speed, "40000", Fit::kOutOfRange, 40000},
        {"mode 0 65535 would read -1", speed, "65535", Fit::kOutOfRange, 0xFFFF},
        {"mode 2 bottom", amperes, "-327.68", Fit::kFits, 0x8000},
        {"mode 2 top", amperes, "327.67", Fit::kFits, 0x7FFF},
        {"mode 2 400 A", amperes, "400", Fit::kOutOfRange, 40000},
        {"mode 1 3276.8 V", volts, "3276.8", Fit::kOutOfRange, 32768},
        {"mode 1 3276.7 V", volts, "3276.7", Fit::kFits, 32767},
        {"mode 1 takes tenths only: never rounded", volts, "0.35", Fit::kTooFine, 0},
        {"mode 0 takes whole numbers only", speed, "1.5", Fit::kTooFine, 0},
        {"zeros beyond the tenths", volts, "0.30", Fit::kFits, 3},
        {"an exponent is no plain number", speed, "1e3", Fit::kNoNumber, 0},
        {"mode 4 is a word of whole RPM", vf, "-32768", Fit::kFits, 0x8000},
        {"a byte 255", byte, "255", Fit::kFits, 255},
        {"a byte 256", byte, "256", Fit::kOutOfRange, 256},
        {"a byte -1 would read 255", byte, "-1", Fit::kOutOfRange, 0xFFFF},
        {"a byte in tenths 25.5", byteTenths, "25.5", Fit::kFits, 255},
        {"a byte in tenths 25.6", byteTenths, "25.6", Fit::kOutOfRange, 256},
        {"a nibble 15", nibble, "15", Fit::kFits, 15},
        {"a nibble 16", nibble, "16", Fit::kOutOfRange, 16},
        {"no number", speed, "1,5", Fit::kNoNumber, 0},
        {"beyond any range", volts, "1000000000000000000000", Fit::kOutOfRange, 0},
        {"a factor of 0 shows nothing", Place{dtWord, 0, 2}, "0", Fit::kOutOfRange, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TypedNumber t = ReadTyped(c.place, c.text, '.');
        EXPECT_EQ(t.fit, c.fit);
        EXPECT_EQ(t.raw, c.raw);
        // Only accepted numbers are read back. This also keeps the factor of 0 away from the
        // division below.
        if (t.fit == Fit::kFits) {
            // Shown back through the display conversion: the typed number,
            // to half a step of the factor.
            const auto shown = ParseDecimal(ShowRaw(c.place, t.raw, '.'), '.');
            ASSERT_TRUE(shown);
            // Half a step is 0.005 at factor 100. The added 1e-9 absorbs the rounding error of the
            // two parsed doubles.
            EXPECT_LE(std::abs(*shown - *ParseDecimal(c.text, '.')), 0.5 / c.place.factor + 1e-9);
        }
    }
}

TEST(PlaceRange, TheTypedNumbersThatFitInTheUnitsShown) {
    struct Case {
        Place place;
        char sep;
        const char* range;
    };
    // The ends are the extreme raw values divided by the factor. For the powers of ten here the
    // range has as many decimals as the factor has zeros, so a byte in tenths reads 25.5 although
    // its place asks for two. With factor -10 the ends change places: 32767 gives the lower end,
    // -3276.70, and -32768 the upper, 3276.80. A factor of 0 has no range and gives an empty text.
    const Case cases[] = {
        {ControlParameterPlace(0), '.', "-32768 到 32767"},
        {ControlParameterPlace(1), '.', "-3276.8 到 3276.7"},
        {ControlParameterPlace(2), '.', "-327.68 到 327.67"},
        {ControlParameterPlace(2), ',', "-327,68 到 327,67"},
        {ControlParameterPlace(4), '.', "-32768 到 32767"},
        {Place{dtByte, 1, 0}, '.', "0 到 255"},
        {Place{dtByte, 10, 2}, '.', "0.0 到 25.5"},
        {Place{dtLowNibble, 1, 0}, '.', "0 到 15"},
        {Place{dtWord, 10000, 4}, '.', "-3.2768 到 3.2767"},
        {Place{dtWord, -10, 2}, '.', "-3276.70 到 3276.80"},
        {Place{dtWord, 0, 2}, '.', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        EXPECT_EQ(PlaceRange(c.place, c.sep), c.range);
    }
}
