// The motor panel's set-point rules: the 16-bit value the frame carries, or
// why nothing goes out.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "commands/setpoint.h"

using namespace qn;

// ReadSetpoint scales the text by its mode before it narrows the result: modes 0 and 4 by 1, modes
// 1, 5 and 6 by 10, modes 2 and 3 by 100. A negative result goes out in two's complement, so
// "-1.5" in mode 2 becomes -150, and 65536 - 150 = 65386 = 0xFF6A.
TEST(ReadSetpoint, ScalesExactlyAndTakesTheLowSixteenBits) {
    struct Case {
        int mode;
        const char* text;
        // The decimal separator is handed in with each text, so the cases do not depend on the
        // locale of the machine that runs them.
        char sep;
        std::uint16_t value;
    };
    // Both ends of the signed 16-bit range are reached through different scales: "-32768" in mode
    // 0, "-3276.8" in mode 6 and "-327.68" in mode 2 must all give 0x8000.
    const Case cases[] = {
        {0, "1500", '.', 0x05DC},   {0, "-150", '.', 0xFF6A},
        {0, "+7", '.', 7},          {0, " 12 ", '.', 12},
        {0, "1500.0", '.', 1500},  // a zero fraction is still a whole number
        {0, "1500,00", ',', 1500},  {0, "1500.", '.', 1500},
        {4, "0.00", '.', 0},  // what choosing mode 4 writes into the box
        {4, "-0.00", '.', 0},       {4, "32767", '.', 0x7FFF},
        {0, "-32768", '.', 0x8000}, {2, "-1.5", '.', 0xFF6A},  // -150
        {1, "12.5", '.', 125},      {1, "0.3", '.', 3},
        {1, "0.50", '.', 5},        {1, "0,3", ',', 3},
        {2, "10", '.', 1000},       {3, "2.5", '.', 250},
        {2, "0.35", '.', 35},  // exact: no double on the way
        {5, "90", '.', 900},        {6, "-3276.8", '.', 0x8000},
        {6, "3276.7", '.', 0x7FFF}, {2, "-327.68", '.', 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " '" << c.text << "'");
        const Setpoint sp = ReadSetpoint(c.mode, c.text, c.sep);
        // The error is checked beside the value because 0 is a valid set-point; the value alone
        // could not tell a good "0.00" from a refusal.
        EXPECT_EQ(sp.error, SetpointError::kNone);
        EXPECT_EQ(sp.value, c.value);
    }
}

// The error depends on what stops the text: kUnreadable for its form or an unknown mode, kTooFine
// for a nonzero digit below the mode's smallest step, kOutOfRange for a scaled number outside
// -32768 to 32767.
TEST(ReadSetpoint, RefusesWhatCannotBeReadOrDoesNotFit) {
    struct Case {
        int mode;
        const char* text;
        char sep;
        SetpointError error;
    };
    // The range is lopsided by one step: "327.68" in mode 2 scales to 32768 and is refused, while
    // "-327.68" is accepted above. "99999999999" does not fit 32 bits either, and must still be
    // refused instead of wrapping into range.
    const Case cases[] = {
        {0, "", '.', SetpointError::kUnreadable},
        {0, "abc", '.', SetpointError::kUnreadable},
        {0, "12.7", '.', SetpointError::kTooFine},  // a fraction in a whole-number mode
        {0, "1e3", '.', SetpointError::kUnreadable},
        {4, "0.01", '.', SetpointError::kTooFine},
        {1, "0.35", '.', SetpointError::kTooFine},  // tenths only: never rounded
        {2, "0.005", '.', SetpointError::kTooFine},
        {2, "1e1", '.', SetpointError::kUnreadable},
        {0, "1.0", ',', SetpointError::kUnreadable},  // not this locale's separator
        {1, "", '.', SetpointError::kUnreadable},
        {1, "1..2", '.', SetpointError::kUnreadable},
        {2, "1,5", '.', SetpointError::kUnreadable},
        {0, "70000", '.', SetpointError::kOutOfRange},  // would have wrapped to 4464
        // The card would show these back as -32768, -25536 and -1.
        {0, "32768", '.', SetpointError::kOutOfRange},
        {0, "40000", '.', SetpointError::kOutOfRange},
        {0, "65535", '.', SetpointError::kOutOfRange},
        {4, "65535", '.', SetpointError::kOutOfRange},
        {2, "400", '.', SetpointError::kOutOfRange},
        {2, "327.68", '.', SetpointError::kOutOfRange},
        {1, "3276.8", '.', SetpointError::kOutOfRange},
        {0, "65536", '.', SetpointError::kOutOfRange},
        {0, "-32769", '.', SetpointError::kOutOfRange},
        {0, "99999999999", '.', SetpointError::kOutOfRange},
        {2, "655.36", '.', SetpointError::kOutOfRange},
        {1, "-3276.9", '.', SetpointError::kOutOfRange},
        {1, "1e300", '.', SetpointError::kUnreadable},
        {7, "0", '.', SetpointError::kUnreadable},  // no such mode
        {-1, "0", '.', SetpointError::kUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " '" << c.text << "'");
        // Only the error is compared; this test sets no rule for the value that comes with a
        // refusal.
        EXPECT_EQ(ReadSetpoint(c.mode, c.text, c.sep).error, c.error);
    }
}

TEST(PanelModes, ItemsUnitsAndStartingTexts) {
    struct Case {
        int mode;
        const char* item;
        const char* unit;
        const char* reset;
    };
    const Case cases[] = {
        {0, "0速度控制", "RPM", "0"},   {1, "1电压控制", "V", "0.0"},
        {2, "2电流控制", "A", "0.00"},  {3, "3扭矩控制", "N*M", "0.00"},
        {4, "4VF控制", "RPM", "0.00"},  {5, "5电角度测试", "Deg", "0.0"},
        {6, "6设置圈数", "RND", "0.0"},
    };
    for (const Case& c : cases) {
        // Names the mode in any failure, since every pass of the loop fails at the same source
        // line.
        SCOPED_TRACE(c.mode);
        const PanelMode* m = FindPanelMode(c.mode);
        // Must be an ASSERT: the next lines read through the pointer, and an EXPECT would carry on
        // with null.
        ASSERT_TRUE(m);
        // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(m->item, c.item);
        EXPECT_STREQ(m->unit, c.unit);
        EXPECT_STREQ(m->resetText, c.reset);
        // The text a mode change writes is sent as it stands.
        EXPECT_EQ(ReadSetpoint(c.mode, m->resetText, '.').error, SetpointError::kNone);
    }
    // The modes run from 0 to 6; a number just past either end gives null, not the nearest mode.
    EXPECT_EQ(FindPanelMode(7), nullptr);
    EXPECT_EQ(FindPanelMode(-1), nullptr);
}

// The limits in the text are the 16-bit limits divided by the mode's scale: 32767 / 100 reads
// 327.67 A in mode 2, and 32767 / 10 reads 3276.7 V in mode 1.
TEST(SetpointMessage, SaysWhyAndTheRangeInTheModesUnit) {
    EXPECT_EQ(SetpointMessage(0, SetpointError::kTooFine, '.'),
              "控制参数必须是整数（-32768 到 32767 RPM），命令未发送！");
    EXPECT_EQ(SetpointMessage(2, SetpointError::kTooFine, '.'),
              "控制参数最多 2 位小数（-327.68 到 327.67 A），命令未发送！");
    // The unreadable text names the allowed decimals as well as the range; the out-of-range text
    // gives the range alone.
    EXPECT_EQ(SetpointMessage(2, SetpointError::kUnreadable, '.'),
              "控制参数不是数字（-327.68 到 327.67 A，最多 2 位小数），命令未发送！");
    // The limits are written with the separator passed in, so they read the way the user has to
    // type them.
    EXPECT_EQ(SetpointMessage(2, SetpointError::kOutOfRange, ','),
              "控制参数超出范围（-327,68 到 327,67 A），命令未发送！");
    EXPECT_EQ(SetpointMessage(0, SetpointError::kOutOfRange, '.'),
              "控制参数超出范围（-32768 到 32767 RPM），命令未发送！");
    EXPECT_EQ(SetpointMessage(1, SetpointError::kOutOfRange, '.'),
              "控制参数超出范围（-3276.8 到 3276.7 V），命令未发送！");
    EXPECT_EQ(SetpointMessage(0, SetpointError::kNone, '.'), "");
}
