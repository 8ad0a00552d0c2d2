/*
 * Turns fault codes, and the cell texts that hold them, into words by searching one constant
 * table. A tool tip goes from cell text to number to words, and the words are translated at each
 * call, so the table keeps its source texts.
 */
#include "catalogue/fault_legend.h"

#include <array>

#include "catalogue/numbers.h"
#include "catalogue/ui_text.h"

namespace qn {

namespace {

// Codes jump from 7 to 16, so a code is no index. Keep the array size equal to the entries: a
// larger one adds entries with code 0 and null text.
constexpr std::array<FaultMeaning, 10> kLegend = {{
    {0, QN_TEXT_NOOP("qn::FaultLegend", "正常")},
    {1, QN_TEXT_NOOP("qn::FaultLegend", "旋变故障")},
    {2, QN_TEXT_NOOP("qn::FaultLegend", "U相过流保护")},
    {3, QN_TEXT_NOOP("qn::FaultLegend", "V相过流保护")},
    {4, QN_TEXT_NOOP("qn::FaultLegend", "W相过流保护")},
    {5, QN_TEXT_NOOP("qn::FaultLegend", "母线电流过流保护")},
    {6, QN_TEXT_NOOP("qn::FaultLegend", "硬件保护")},
    {7, QN_TEXT_NOOP("qn::FaultLegend", "温度保护")},
    {16, QN_TEXT_NOOP("qn::FaultLegend", "母线电压过低")},
    {17, QN_TEXT_NOOP("qn::FaultLegend", "母线电压过高")},
}};

}  // namespace

std::span<const FaultMeaning> FaultLegend() {
    return kLegend;
}

std::string FaultText(int code) {
    for (const FaultMeaning& m : kLegend)
        if (m.code == code) return UiText("qn::FaultLegend", m.text);
    return TextArg(UiText("qn::FaultLegend", "未知故障码 %1"), {std::to_string(code)});
}

std::optional<int> FaultCode(std::string_view cellText) {
    const auto v = ParseInt32(cellText);
    if (!v) return std::nullopt;
    return *v;
}

std::optional<std::string> FaultTip(std::string_view cellText) {
    const auto code = FaultCode(cellText);
    if (!code) return std::nullopt;
    return TextArg(UiText("qn::FaultLegend", "故障码 %1：%2"),
                   {std::to_string(*code), FaultText(*code)});
}

bool IsErrorState(std::string_view stateValue) {
    // A text shorter than three characters simply compares unequal.
    return stateValue.substr(0, 3) == "ERR";
}

}  // namespace qn
