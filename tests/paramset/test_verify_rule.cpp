// What a verify finds after a write: every parameter of the groups written,
// compared with what the card reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/frames.h"
#include "paramset/verify_rule.h"

using namespace qn;

namespace {

constexpr int kCard = 3;

}  // namespace

TEST(VerifyRule, EveryParameterOfTheGroupsWrittenIsComparedWithTheCardsReport) {
    Catalogue sent = Catalogue::Standard();
    sent.ByAddress(kCard, 2, 2)->value = "20";  // maxcurr
    sent.ByAddress(kCard, 0, 2)->value = "2";   // runmode
    sent.ByAddress(kCard, 0, 3)->value = "250";
    const std::vector<DeviceFrame> writes = {
        BuildGroupFrame(sent, kCard, 2), BuildGroupFrame(sent, kCard, 0),
        BuildGroupFrame(sent, 1, 3),  // another card's: not this verify's
    };

    // The card stored group 0 but kept its old maxcurr.
    Catalogue reported = Catalogue::Standard();
    UnpackGroup(reported, kCard, 0, writes[1]);
    const std::vector<VerifiedParameter> v = VerifyWrites(reported, kCard, writes, '.');

    std::vector<std::string> rows;
    for (const VerifiedParameter& p : v)
        rows.push_back(p.record->caption + " " + p.sent + "/" + p.reported +
                       (p.same ? " =" : " ≠"));
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "电机极对 3/3 =",
                        "额定电压 24/24 =",
                        "额定电流 20/15 ≠",
                        "限制电流 0.00/0.00 =",
                        "上电运行 1/1 =",
                        "电脑可控 1/1 =",
                        "控制模式 2/2 =",
                        "控制参数 2.50/2.50 =",
                    }));
}

// A card that kept its mode: the same raw control parameter reads as another
// quantity, and the mode's row says why.
TEST(VerifyRule, ARejectedModeShowsOnTheModeRow) {
    Catalogue sent = Catalogue::Standard();
    sent.ByAddress(kCard, 0, 2)->value = "2";
    const std::vector<DeviceFrame> writes = {BuildGroupFrame(sent, kCard, 0)};
    const Catalogue reported = Catalogue::Standard();
    const std::vector<VerifiedParameter> v = VerifyWrites(reported, kCard, writes, '.');
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FALSE(v[2].same);
    EXPECT_EQ(v[2].sent, "2");
    EXPECT_EQ(v[2].reported, "0");
    EXPECT_TRUE(v[3].same) << "the raw value is the one sent";
    EXPECT_EQ(v[3].sent, "15.00");
    EXPECT_EQ(v[3].reported, "1500");
}
