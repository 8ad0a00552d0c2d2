#include "curves/curve_variables.h"

namespace qn {

const std::array<CurveVariable, kCurveVariableCount>& CurveVariables() {
    static const std::array<CurveVariable, kCurveVariableCount> kVars = {{
        {"转速", 16, 1, "R/M", 0, CurveAxis::Speed},
        {"Iq电流", 15, 1, "A", 2, CurveAxis::Currents},
        {"Id电流", 15, 0, "A", 2, CurveAxis::Currents},
        {"母线电压", 11, 0, "V", 2, CurveAxis::Currents},
        {"母线电流", 11, 1, "A", 2, CurveAxis::Currents},
        {"U相电流", 11, 2, "A", 2, CurveAxis::Currents},
        {"V相电流", 12, 0, "A", 2, CurveAxis::Currents},
        {"内核温度", 10, 4, "C", 2, CurveAxis::Temperature},
    }};
    return kVars;
}

std::optional<int> CurveVariableAt(int group, int subindex) {
    const auto& vars = CurveVariables();
    for (int i = 0; i < kCurveVariableCount; ++i)
        if (vars[i].group == group && vars[i].subindex == subindex) return i;
    return std::nullopt;
}

std::string CurveTitle(int card, int variable) {
    return "卡" + std::to_string(card) + " " + CurveVariables().at(variable).caption;
}

}  // namespace qn
