#pragma once
// What the live values "故障码" and "系统状态" mean. The codes and their
// words are the legend the parameter page shows beside the grids.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qn {

struct FaultMeaning {
    int code;
    const char* text;
};

// Every code of the legend, in its order: 0 正常, 1 旋变故障, ... 17 母线电压过高.
std::span<const FaultMeaning> FaultLegend();

// The words for a code; a code the legend lacks says so: "未知故障码 23".
std::string FaultText(int code);

// The tool tip of the "故障码" row for the cell text the grid shows: the
// code and its words ("故障码 2：U相过流保护"). Nothing when the text is
// no whole number.
std::optional<std::string> FaultTip(std::string_view cellText);

// The code shown, when the cell holds a whole number.
std::optional<int> FaultCode(std::string_view cellText);

// The cards report their state as six characters, shown as three in the
// value column and three in the unit column: "RUN"+"ING", "BRK"+"ING",
// "STO"+"P  ", and "ERR"+"OR " while a fault has switched the drive off.
// The state is an error state when its first three characters are "ERR";
// the unit half is not needed, and a card whose text is cut there is still
// in error.
bool IsErrorState(std::string_view stateValue);

// The live records these rules apply to, by their place in the frames.
inline constexpr int kFaultCodeGroup = 10, kFaultCodeSubindex = 1;
inline constexpr int kStateGroup = 6, kStateSubindex = 0;

}  // namespace qn
