/*
 * Tests the number helpers beneath the conversions: parsing decimals and 32-bit integers, printing
 * with fixed decimals, scaling with rounding, and cutting to 16 bits. The parsers return an
 * optional, so failed input stays distinct from a parsed zero. The decimal separator is passed in
 * by the caller and nothing else is accepted in its place. Precision is checked down to the last
 * bit, because a neighbouring double can change a rounded result.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

#include "catalogue/numbers.h"

using namespace qn;

TEST(Numbers, ParseDecimalGrammar) {
    struct Case {
        const char* text;
        char sep;
        bool ok;
        double value;
    };
    // The two ends of the double range are treated differently: 1e400 is refused, while 1e-400 is
    // accepted and reads as 0. Blanks and tabs around a number are skipped, but a blank inside it
    // is an error.
    const Case cases[] = {
        {"1.5", '.', true, 1.5},
        {"  -2.25  ", '.', true, -2.25},
        {"\t+3\t", '.', true, 3.0},
        {"1e3", '.', true, 1000.0},
        {"2.5E-1", '.', true, 0.25},
        {"1E+2", '.', true, 100.0},
        {".5", '.', true, 0.5},
        {"5.", '.', true, 5.0},
        {"1,5", ',', true, 1.5},
        {"1,5", '.', false, 0},  // a comma where the locale uses a point
        {"1.5", ',', false, 0},  // and the other way round
        {"", '.', false, 0},
        {"   ", '.', false, 0},
        {".", '.', false, 0},
        {"-", '.', false, 0},
        {"1.2.3", '.', false, 0},
        {"1e", '.', false, 0},
        {"1e+", '.', false, 0},
        {"abc", '.', false, 0},
        {"12a", '.', false, 0},
        {"1 2", '.', false, 0},
        {"0x10", '.', false, 0},
        {"1,000", '.', false, 0},  // no thousands separators
        {"1e400", '.', false, 0},  // beyond the double range
        {"inf", '.', false, 0},
        {"nan", '.', false, 0},
        {"1e-400", '.', true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' sep " + c.sep);
        const auto v = ParseDecimal(c.text, c.sep);
        // Has to stop the test on a mismatch, as the value is read from the optional just below.
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(*v, c.value);
        }
    }
}

TEST(Numbers, ParseDecimalIsNearestDouble) {
    // Compared exactly, whereas EXPECT_DOUBLE_EQ in the grammar test lets the last few bits
    // differ.
    EXPECT_EQ(*ParseDecimal("0.05", '.'), 0.05);
    EXPECT_EQ(*ParseDecimal("0.35", '.'), 0.35);
    EXPECT_EQ(*ParseDecimal("0.000756", '.'), 0.000756);
}

// Every plain decimal reads as the nearest double, whatever way the parser
// takes: short ones are divided, long ones and exponents go to strtod.
TEST(Numbers, ParseDecimalMatchesTheNearestDoubleEverywhere) {
    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937_64 rng(20261217);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 19);
        std::string number;
        for (int d = 0; d < digits; ++d) number.push_back(static_cast<char>('0' + rng() % 10));
        // Adding 1 lets the separator also land behind the last digit, so forms such as .5 and 5.
        // are covered.
        const auto point = rng() % (number.size() + 1);
        const bool sign = rng() % 3 == 0;
        const bool negative = sign && rng() % 2 == 0;
        // The reference is built with a point and without a plus sign, because std::from_chars
        // accepts neither a comma nor a leading plus.
        std::string reference = number;
        reference.insert(point, ".");
        if (negative) reference.insert(0, "-");
        for (const char sep : {'.', ','}) {
            std::string text = number;
            text.insert(point, 1, sep);
            if (sign) text.insert(0, negative ? "-" : "+");
            double expected = 0;
            const auto res =
                std::from_chars(reference.data(), reference.data() + reference.size(), expected);
            ASSERT_EQ(res.ec, std::errc()) << reference;
            const auto v = ParseDecimal(text, sep);
            ASSERT_TRUE(v.has_value()) << text;
            // Comparing bits tells -0.0 from 0.0, which == treats as equal, so a negative zero
            // must keep its sign.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*v), std::bit_cast<std::uint64_t>(expected))
                << text << " read as " << *v << " instead of " << expected;
        }
    }
}

TEST(Numbers, ParseInt32) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int
    // before the minus is applied. One step past either end is refused, not wrapped.
    const Case cases[] = {
        {"0", true, 0},
        {"1500", true, 1500},
        {"-5", true, -5},
        {"+7", true, 7},
        {" 3 ", true, 3},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"3.0", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"abc", false, 0},
        {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = ParseInt32(c.text);
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*v, c.value);
        }
    }
}

TEST(Numbers, FormatFixed) {
    struct Case {
        double x;
        int decimals;
        char sep;
        const char* text;
    };
    const Case cases[] = {
        {24.0, 2, '.', "24.00"},           {0.0, 2, '.', "0.00"},
        {-0.05, 2, '.', "-0.05"},          {1.2345, 4, '.', "1.2345"},
        {1.2345, 4, ',', "1,2345"},        {1500.0, 2, '.', "1500.00"},
        {1234567.0, 2, '.', "1234567.00"},  // never a group separator
        {3.78, 4, '.', "3.7800"},          {0.0065861480, 4, '.', "0.0066"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatFixed(c.x, c.decimals, c.sep), c.text);
    }
}

// The product is formed in long double and then rounded, with exact halves going to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4. The double nearest 0.35 lies slightly below it, so ten
// times it stays under 3.5 and gives 3. In plain double arithmetic the product would become
// exactly 3.5 and give 4. The cases depend on a long double wider than double.
TEST(Numbers, ScaleRoundIsExtendedTiesToEven) {
    struct Case {
        long double factor;
        double x;
        std::int64_t expected;
    };
    const Case cases[] = {
        {1, 2.5, 2},     {1, 3.5, 4},   {1, -2.5, -2}, {10, 0.05, 1},   {10000, 0.35, 3500},
        {100, 0.35, 35}, {10, 0.35, 3}, {10, 0.45, 5}, {10, 12.5, 125}, {10, 0.25, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " x " << c.x);
        const auto v = ScaleRound(c.factor, c.x);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.expected);
    }
    // 1e19 is above the largest 64-bit integer, about 9.22e18, so there is no result. The last
    // value is exactly the smallest one and still counts.
    EXPECT_FALSE(ScaleRound(1, 1e19).has_value());
    EXPECT_FALSE(ScaleRound(100, -1e300).has_value());
    EXPECT_TRUE(ScaleRound(1, -9223372036854775808.0).has_value());
}

// Low16 keeps the remainder modulo 65536: -5 gives 65531 and 70000 gives 4464. Signed16 subtracts
// 65536 from values above 32767, so 40000 gives -25536.
TEST(Numbers, Sixteen) {
    EXPECT_EQ(Low16(-5), 65531);
    EXPECT_EQ(Low16(70000), 4464);
    EXPECT_EQ(Low16(65536), 0);
    EXPECT_EQ(Signed16(65531), -5);
    EXPECT_EQ(Signed16(40000), -25536);
    EXPECT_EQ(Signed16(32767), 32767);
}
