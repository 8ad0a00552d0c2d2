#pragma once
// Current-loop and speed-loop PI constants from five motor data.

#include <optional>
#include <string>
#include <string_view>

namespace qn {

struct PiInputs {
    std::string resistance;  // R, ohm
    std::string inductance;  // Lq, H
    std::string polePairs;   // p, whole number
    std::string flux;        // rotor flux linkage, Wb
    std::string inertia;     // J, kg·m^2
};

struct PiResults {
    std::string iqkp;   // current proportional
    std::string iqki;   // current integral
    std::string spdkp;  // speed proportional
    std::string spdki;  // speed integral
};

// All four results formatted with four decimals and `sep`, or nothing when
// any input is unreadable or any result is not a finite number (division by
// zero, overflow). Either all four or none.
std::optional<PiResults> ComputePi(const PiInputs& in, char sep);

}  // namespace qn
