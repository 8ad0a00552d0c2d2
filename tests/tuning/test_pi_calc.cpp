/*
 * Checks ComputePi, which turns five motor values given as text into four controller gains, also
 * text with four decimals. The decimal separator passed in governs both reading and writing.
 * Either all four gains come back or none do, so one bad input discards even the gains it does not
 * affect.
 */
#include <gtest/gtest.h>

#include "tuning/pi_calc.h"

using namespace qn;

namespace {
const PiInputs kDesign{"0.015", "0.000756", "3", "0.212", "0.00002"};
}

TEST(PiCalc, DesignTextsGiveTheWorkedExample) {
    const auto r = ComputePi(kDesign, '.');
    ASSERT_TRUE(r.has_value());
    // Both current gains are 5000 times one input: 0.000756 * 5000 = 3.78 and 0.015 * 5000 = 75.
    EXPECT_EQ(r->iqkp, "3.7800");
    EXPECT_EQ(r->iqki, "75.0000");
    EXPECT_EQ(r->spdkp, "0.0066");
    EXPECT_EQ(r->spdki, "6.5861");
}

TEST(PiCalc, ComputedCases) {
    struct Case {
        const char* name;
        PiInputs in;
        char sep;
        PiResults out;
    };
    // Pole pairs and inertia move only the speed gains. Zero inertia with negative pole pairs must
    // print 0.0000, without the minus sign of a floating-point negative zero.
    const Case cases[] = {
        {"comma locale",
         {"0,015", "0,000756", "3", "0,212", "0,00002"},
         ',',
         {"3,7800", "75,0000", "0,0066", "6,5861"}},
        {"inertia 0",
         {"0.015", "0.000756", "3", "0.212", "0"},
         '.',
         {"3.7800", "75.0000", "0.0000", "0.0000"}},
        {"inertia 0, negative pole pairs",
         {"0.015", "0.000756", "-3", "0.212", "0"},
         '.',
         {"3.7800", "75.0000", "0.0000", "0.0000"}},
        {"negative pole pairs",
         {"0.015", "0.000756", "-3", "0.212", "0.00002"},
         '.',
         {"3.7800", "75.0000", "-0.0066", "-6.5861"}},
        {"exponent",
         {"1.5e-2", "7.56E-4", "3", "0.212", "2e-5"},
         '.',
         {"3.7800", "75.0000", "0.0066", "6.5861"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ComputePi(c.in, c.sep);
        // Stops here on an empty result, since the lines below dereference it.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->iqkp, c.out.iqkp);
        EXPECT_EQ(r->iqki, c.out.iqki);
        EXPECT_EQ(r->spdkp, c.out.spdkp);
        EXPECT_EQ(r->spdki, c.out.spdki);
    }
}

TEST(PiCalc, FailuresGiveNoResultAtAll) {
    struct Case {
        const char* name;
        PiInputs in;
        char sep;
    };
    // Pole pairs must be written as an integer, so 3.0 fails though it equals 3. Zero flux fails
    // even where zero inertia alone would give zero speed gains. 1e305 is itself a finite double,
    // but 5000 times it exceeds the limit of about 1.8e308.
    const Case cases[] = {
        {"pole pairs 3.0", {"0.015", "0.000756", "3.0", "0.212", "0.00002"}, '.'},
        {"pole pairs 0", {"0.015", "0.000756", "0", "0.212", "0.00002"}, '.'},
        {"flux 0", {"0.015", "0.000756", "3", "0", "0.00002"}, '.'},
        {"flux and inertia 0", {"0.015", "0.000756", "3", "0", "0"}, '.'},
        {"empty resistance", {"", "0.000756", "3", "0.212", "0.00002"}, '.'},
        {"letters", {"0.015", "abc", "3", "0.212", "0.00002"}, '.'},
        {"point in a comma locale", {"0.015", "0.000756", "3", "0.212", "0.00002"}, ','},
        {"overflow to infinity", {"0.015", "1e305", "3", "0.212", "0.00002"}, '.'},
        {"pole pairs product beyond 32 bits",
         {"0.015", "0.000756", "2000000", "0.212", "0.00002"},
         '.'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ComputePi(c.in, c.sep).has_value());
    }
}
