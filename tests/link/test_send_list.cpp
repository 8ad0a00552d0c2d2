// The frames of one transmission under their keys: order of first setting,
// replacement in place, keys without regard to letter case.

#include <gtest/gtest.h>

#include "link/send_list.h"

using namespace qn;

namespace {

DeviceFrame F(std::uint8_t card, std::uint8_t code) {
    return {card, code, 0x00, 0x3D, 0xFF, 0x00, 0x3D, 0xAA};
}

std::vector<std::string> Keys(const SendList& l) {
    std::vector<std::string> out;
    for (const auto& e : l.entries()) out.push_back(e.key);
    return out;
}

}  // namespace

TEST(SendList, ASecondSettingOfAKeyReplacesItsFrameInItsPlace) {
    SendList l;
    l.Set("48", F(1, 0x70));
    l.Set("49", F(1, 0x71));
    l.Set("48", F(2, 0x70));
    EXPECT_EQ(Keys(l), (std::vector<std::string>{"48", "49"}));
    EXPECT_EQ(l.entries()[0].frame, F(2, 0x70));
    EXPECT_EQ(l.entries()[1].frame, F(1, 0x71));
}

TEST(SendList, KeysCompareWithoutLetterCaseAndClearEmpties) {
    SendList l;
    l.Set("a", F(1, 0x40));
    l.Set("A", F(3, 0x40));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l.entries()[0].key, "a") << "the first spelling stays";
    EXPECT_EQ(l.entries()[0].frame, F(3, 0x40));
    l.Clear();
    EXPECT_TRUE(l.empty());
}
