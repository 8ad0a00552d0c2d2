/*
 * Holds the fixed table of drawable variables and the lookups on it. A variable's number is its
 * position in the table: CurveVariableAt finds it and the title functions take it, so moving a row
 * renumbers the variables.
 */
#include "curves/curve_variables.h"

#include "catalogue/ui_text.h"

namespace qn {

const std::array<CurveVariable, kCurveVariableCount>& CurveVariables() {
    // ShownCurveTitle looks captions up under the context named here, so the two must stay the
    // same.
    static const std::array<CurveVariable, kCurveVariableCount> kVars = {{
        {QN_TEXT_NOOP("qn::Catalogue", "转速"), 16, 1, "R/M", 0, CurveAxis::Speed},
        {QN_TEXT_NOOP("qn::Catalogue", "Iq电流"), 15, 1, "A", 2, CurveAxis::Currents},
        {QN_TEXT_NOOP("qn::Catalogue", "Id电流"), 15, 0, "A", 2, CurveAxis::Currents},
        {QN_TEXT_NOOP("qn::Catalogue", "母线电压"), 11, 0, "V", 2, CurveAxis::Currents},
        {QN_TEXT_NOOP("qn::Catalogue", "母线电流"), 11, 1, "A", 2, CurveAxis::Currents},
        {QN_TEXT_NOOP("qn::Catalogue", "U相电流"), 11, 2, "A", 2, CurveAxis::Currents},
        {QN_TEXT_NOOP("qn::Catalogue", "V相电流"), 12, 0, "A", 2, CurveAxis::Currents},
        {QN_TEXT_NOOP("qn::Catalogue", "内核温度"), 10, 4, "C", 2, CurveAxis::Temperature},
    }};
    return kVars;
}

// The first match wins, so a group and subindex pair must stand in one row only: 11 and 1 give
// index 4.
std::optional<int> CurveVariableAt(int group, int subindex) {
    const auto& vars = CurveVariables();
    for (int i = 0; i < kCurveVariableCount; ++i)
        if (vars[i].group == group && vars[i].subindex == subindex) return i;
    return std::nullopt;
}

// The card number is not checked, but a variable outside the table makes at() throw.
std::string CurveTitle(int card, int variable) {
    return "卡" + std::to_string(card) + " " + CurveVariables().at(variable).caption;
}

std::string ShownCurveTitle(int card, int variable) {
    // Same words as the live grid's caption of the variable.
    return TextArg(
        UiText("qn::CurveVariables", "卡%1 %2"),
        {std::to_string(card), UiText("qn::Catalogue", CurveVariables().at(variable).caption)});
}

}  // namespace qn
