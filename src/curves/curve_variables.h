#pragma once
// The live variables that can be drawn as curves, where their values come
// from in the frames, and which axis they share.

#include <array>
#include <optional>
#include <string>

namespace qn {

// Values of one axis share a scale: speed (thousands of R/M) and the core
// temperature (tens of degrees) would flatten the currents (a few A) and the
// bus voltage (tens of V) on a common axis.
enum class CurveAxis { Currents, Speed, Temperature };

struct CurveVariable {
    const char* caption;  // as the live grid names it: "转速"
    int group;
    int subindex;
    const char* unit;  // as the grid shows it
    int decimals;      // as the grid shows it
    CurveAxis axis;
};

inline constexpr int kCurveVariableCount = 8;
inline constexpr int kCurveCardCount = 4;

// In the order the page offers them.
const std::array<CurveVariable, kCurveVariableCount>& CurveVariables();

// Index into CurveVariables() of the live variable at <group>-<subindex>.
std::optional<int> CurveVariableAt(int group, int subindex);

// "卡1 转速": the title of one card's curve of one variable in the CSV file,
// which is the same in every language.
std::string CurveTitle(int card, int variable);

// The same title as the legend shows it, in the window's language.
std::string ShownCurveTitle(int card, int variable);

}  // namespace qn
