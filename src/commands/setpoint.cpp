#include "commands/setpoint.h"

#include <array>
#include <optional>

#include "catalogue/conversion.h"
#include "catalogue/numbers.h"
#include "catalogue/ui_text.h"

namespace qn {
namespace {

constexpr std::array<PanelMode, kPanelModeCount> kModes = {{
    {"0速度控制", "RPM", "0", 1, true},
    {"1电压控制", "V", "0.0", 10, false},
    {"2电流控制", "A", "0.00", 100, false},
    {"3扭矩控制", "N*M", "0.00", 100, false},
    {"4VF控制", "RPM", "0.00", 1, true},
    {"5电角度测试", "Deg", "0.0", 10, false},
    {"6设置圈数", "RND", "0.0", 10, false},
}};

// The form of a whole number: blanks, a sign, digits, and at most a
// separator followed by zeros.
bool WholeForm(std::string_view t, char sep) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
    std::size_t i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == 0) return false;
    if (i == t.size()) return true;
    if (t[i] != sep) return false;
    for (++i; i < t.size(); ++i)
        if (t[i] != '0') return false;
    return true;
}

}  // namespace

const PanelMode* FindPanelMode(int mode) {
    if (mode < 0 || mode >= kPanelModeCount) return nullptr;
    return &kModes[static_cast<std::size_t>(mode)];
}

Setpoint ReadSetpoint(int mode, std::string_view text, char sep) {
    Setpoint out;
    const PanelMode* m = FindPanelMode(mode);
    if (!m || (m->whole && !WholeForm(text, sep))) {
        out.error = SetpointError::kUnreadable;
        return out;
    }
    // The card shows the set-point as its control parameter under the mode
    // sent with it: what it would not show back as typed is not sent.
    const TypedNumber t =
        ReadTyped(ControlParameterPlace(static_cast<std::uint8_t>(mode)), text, sep);
    switch (t.fit) {
        case Fit::kNoNumber:
            out.error = SetpointError::kUnreadable;
            break;
        case Fit::kOutOfRange:
            out.error = SetpointError::kOutOfRange;
            break;
        case Fit::kFits:
            out.value = t.raw;
            break;
    }
    return out;
}

std::string SetpointMessage(int mode, SetpointError error, char sep) {
    const PanelMode* m = FindPanelMode(mode);
    if (!m || error == SetpointError::kNone) return {};
    if (error == SetpointError::kUnreadable) {
        return m->whole ? UiText("qn::Setpoint", "控制参数必须是整数，命令未发送！")
                        : UiText("qn::Setpoint", "控制参数不是有效的数字，命令未发送！");
    }
    return TextArg(
        UiText("qn::Setpoint", "控制参数超出范围（%1 %2），命令未发送！"),
        {PlaceRange(ControlParameterPlace(static_cast<std::uint8_t>(mode)), sep), m->unit});
}

}  // namespace qn
