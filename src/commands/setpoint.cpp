/*
 * Reads a typed set-point into a 16-bit value, shows such a value as text again, and words the
 * refusal when reading fails. All three go through PanelPlace, so the limits named in a message
 * belong to the same place the text was read at. The table of modes adds the name and unit, and
 * its bounds test decides which modes exist.
 */
#include "commands/setpoint.h"

#include <array>
#include <optional>

#include "catalogue/conversion.h"
#include "catalogue/numbers.h"
#include "catalogue/ui_text.h"

namespace qn {
namespace {

// Indexed by mode number, so the order of the rows matters. A count raised without a new row would
// leave null pointers in the last one.
constexpr std::array<PanelMode, kPanelModeCount> kModes = {{
    {QN_TEXT_NOOP("qn::Setpoint", "0速度控制"), "RPM", "0", 1, true},
    {QN_TEXT_NOOP("qn::Setpoint", "1电压控制"), "V", "0.0", 10, false},
    {QN_TEXT_NOOP("qn::Setpoint", "2电流控制"), "A", "0.00", 100, false},
    {QN_TEXT_NOOP("qn::Setpoint", "3扭矩控制"), "N*M", "0.00", 100, false},
    {QN_TEXT_NOOP("qn::Setpoint", "4VF控制"), "RPM", "0.00", 1, true},
    {QN_TEXT_NOOP("qn::Setpoint", "5电角度测试"), "Deg", "0.0", 10, false},
    {QN_TEXT_NOOP("qn::Setpoint", "6设置圈数"), "RND", "0.0", 10, false},
}};

Place PanelPlace(int mode) {
    // The cast wraps, 256 becoming 0, so a mode from outside needs FindPanelMode's test first.
    return ControlParameterPlace(static_cast<std::uint8_t>(mode));
}

}  // namespace

const PanelMode* FindPanelMode(int mode) {
    if (mode < 0 || mode >= kPanelModeCount) return nullptr;
    return &kModes[static_cast<std::size_t>(mode)];
}

Setpoint ReadSetpoint(int mode, std::string_view text, char sep) {
    Setpoint out;
    if (!FindPanelMode(mode)) {
        // SetpointMessage returns an empty text for such a mode, having no range to name.
        out.error = SetpointError::kUnreadable;
        return out;
    }
    // The card shows the set-point as its control parameter under the mode
    // sent with it: what it would not show back as typed is not sent.
    const TypedNumber t = ReadTyped(PanelPlace(mode), text, sep);
    switch (t.fit) {
        case Fit::kNoNumber:
            out.error = SetpointError::kUnreadable;
            break;
        case Fit::kTooFine:
            out.error = SetpointError::kTooFine;
            break;
        case Fit::kOutOfRange:
            out.error = SetpointError::kOutOfRange;
            break;
        case Fit::kFits:
            // In mode 1, "12.5" gives 125; in mode 0, "-1" gives 65535, its low 16 bits. A refusal
            // leaves 0, also a valid set-point, so callers must test error first.
            out.value = t.raw;
            break;
    }
    return out;
}

std::string ShownSetpoint(int mode, std::uint16_t value, char sep) {
    return ShowRaw(PanelPlace(mode), value, sep);
}

std::string PanelModeName(int mode) {
    const PanelMode* m = FindPanelMode(mode);
    return m ? UiText("qn::Setpoint", m->item) : std::to_string(mode);
}

std::string SetpointMessage(int mode, SetpointError error, char sep) {
    const PanelMode* m = FindPanelMode(mode);
    if (!m || error == SetpointError::kNone) return {};
    const std::string range = PlaceRange(PanelPlace(mode), sep) + " " + m->unit;
    const std::string resolution = PlaceResolution(PanelPlace(mode));
    switch (error) {
        case SetpointError::kUnreadable:
            return TextArg(UiText("qn::Setpoint", "控制参数不是数字（%1，%2），命令未发送！"),
                           {range, resolution});
        case SetpointError::kTooFine:
            // Resolution comes first here, unlike the unreadable case: the order follows the
            // markers in the text.
            return TextArg(UiText("qn::Setpoint", "控制参数%1（%2），命令未发送！"),
                           {resolution, range});
        default:
            return TextArg(UiText("qn::Setpoint", "控制参数超出范围（%1），命令未发送！"), {range});
    }
}

}  // namespace qn
