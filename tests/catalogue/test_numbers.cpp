#include <gtest/gtest.h>

#include "catalogue/numbers.h"

using namespace qn;

TEST(Numbers, ParseDecimalGrammar) {
    struct Case {
        const char* text;
        char sep;
        bool ok;
        double value;
    };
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
        ASSERT_EQ(v.has_value(), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(*v, c.value);
        }
    }
}

TEST(Numbers, ParseDecimalIsNearestDouble) {
    EXPECT_EQ(*ParseDecimal("0.05", '.'), 0.05);
    EXPECT_EQ(*ParseDecimal("0.35", '.'), 0.35);
    EXPECT_EQ(*ParseDecimal("0.000756", '.'), 0.000756);
}

TEST(Numbers, ParseInt32) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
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
    EXPECT_FALSE(ScaleRound(1, 1e19).has_value());
    EXPECT_FALSE(ScaleRound(100, -1e300).has_value());
    EXPECT_TRUE(ScaleRound(1, -9223372036854775808.0).has_value());
}

TEST(Numbers, Sixteen) {
    EXPECT_EQ(Low16(-5), 65531);
    EXPECT_EQ(Low16(70000), 4464);
    EXPECT_EQ(Low16(65536), 0);
    EXPECT_EQ(Signed16(65531), -5);
    EXPECT_EQ(Signed16(40000), -25536);
    EXPECT_EQ(Signed16(32767), 32767);
}
