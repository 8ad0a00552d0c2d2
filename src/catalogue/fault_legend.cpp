#include "catalogue/fault_legend.h"

#include <array>

#include "catalogue/numbers.h"

namespace qn {

namespace {

constexpr std::array<FaultMeaning, 10> kLegend = {{
    {0, "正常"},
    {1, "旋变故障"},
    {2, "U相过流保护"},
    {3, "V相过流保护"},
    {4, "W相过流保护"},
    {5, "母线电流过流保护"},
    {6, "硬件保护"},
    {7, "温度保护"},
    {16, "母线电压过低"},
    {17, "母线电压过高"},
}};

}  // namespace

std::span<const FaultMeaning> FaultLegend() {
    return kLegend;
}

std::string FaultText(int code) {
    for (const FaultMeaning& m : kLegend)
        if (m.code == code) return m.text;
    return "未知故障码 " + std::to_string(code);
}

std::optional<int> FaultCode(std::string_view cellText) {
    const auto v = ParseInt32(cellText);
    if (!v) return std::nullopt;
    return *v;
}

std::optional<std::string> FaultTip(std::string_view cellText) {
    const auto code = FaultCode(cellText);
    if (!code) return std::nullopt;
    return "故障码 " + std::to_string(*code) + "：" + FaultText(*code);
}

bool IsErrorState(std::string_view stateValue) {
    return stateValue.substr(0, 3) == "ERR";
}

}  // namespace qn
