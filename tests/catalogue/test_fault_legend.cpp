// Fault codes in words, and which state text is an error state.

#include <gtest/gtest.h>

#include <set>

#include "catalogue/fault_legend.h"

using namespace qn;

// The codes are not contiguous: after 7 the legend jumps to 16, so a code cannot serve as a
// position in the list.
TEST(FaultLegend, EveryCodeOfTheLegendInItsWords) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "正常"},          {1, "旋变故障"},         {2, "U相过流保护"}, {3, "V相过流保护"},
        {4, "W相过流保护"},   {5, "母线电流过流保护"}, {6, "硬件保护"},    {7, "温度保护"},
        {16, "母线电压过低"}, {17, "母线电压过高"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(FaultText(c.code), c.text);
    }
    // And the legend holds those ten and nothing else.
    std::set<int> codes;
    for (const FaultMeaning& m : FaultLegend()) codes.insert(m.code);
    // The set compares codes whatever their order in the legend. A code listed twice would not
    // show up here.
    EXPECT_EQ(codes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 16, 17}));
}

TEST(FaultLegend, AnUnknownCodeSaysSo) {
    // Takes values from inside the gap, just past the end and below zero. Each gets a text that
    // repeats the number.
    for (int code : {8, 9, 15, 18, 99, 255, -1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FaultText(code), "未知故障码 " + std::to_string(code));
    }
}

TEST(FaultLegend, TipOfTheCellText) {
    struct Case {
        const char* cell;
        std::optional<std::string> tip;
    };
    // The cell has to hold a whole number to get a tip. An unknown code such as 12 still gets one,
    // with the number appearing twice, while empty, worded or fractional cells get none.
    const Case cases[] = {
        {"0", "故障码 0：正常"},
        {"2", "故障码 2：U相过流保护"},
        {"17", "故障码 17：母线电压过高"},
        {"12", "故障码 12：未知故障码 12"},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(FaultTip(c.cell), c.tip);
    }
}

// The text must begin with ERR in capitals: ERROR counts, while a shorter text, lower case or a
// leading space does not.
TEST(FaultLegend, ErrorStateIsTheErrText) {
    struct Case {
        const char* value;
        bool error;
    };
    // What the cards report (value half): RUN, BRK, STO, ERR.
    const Case cases[] = {
        {"ERR", true}, {"ERROR", true}, {"RUN", false}, {"BRK", false},  {"STO", false},
        {"", false},   {"ER", false},   {"err", false}, {" ERR", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IsErrorState(c.value), c.error);
    }
}
