#include "tuning/pi_calc.h"

#include <cmath>
#include <cstdint>

#include "catalogue/numbers.h"

namespace qn {
namespace {

// Loop sample time of the cards' controller.
constexpr double kT = 0.0001;
// The constant the cards' tuning rule was derived with (not the full pi).
constexpr double kPi = 3.1415926;

// Rounded to double; a result that is not finite is a failure. Negative
// zero shows as zero.
std::optional<double> Finish(long double v) {
    const double d = static_cast<double>(v);
    if (!std::isfinite(d)) return std::nullopt;
    return d + 0.0;
}

std::optional<double> Divide(long double num, long double den) {
    if (den == 0.0L) return std::nullopt;
    return Finish(num / den);
}

// p × k as a 32-bit integer product; one that does not fit is a failure
// rather than a silently wrapped number.
std::optional<std::int32_t> PolePairProduct(std::int32_t p, std::int32_t k) {
    const std::int64_t v = static_cast<std::int64_t>(p) * k;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::optional<PiResults> ComputePi(const PiInputs& in, char sep) {
    const auto r = ParseDecimal(in.resistance, sep);
    if (!r) return std::nullopt;
    const auto l = ParseDecimal(in.inductance, sep);
    if (!l) return std::nullopt;
    const auto p = ParseInt32(in.polePairs);
    if (!p) return std::nullopt;
    const auto psi = ParseDecimal(in.flux, sep);
    if (!psi) return std::nullopt;
    const auto j = ParseDecimal(in.inertia, sep);
    if (!j) return std::nullopt;

    const long double T = kT;
    const auto p150 = PolePairProduct(*p, 150);
    const auto p1500 = PolePairProduct(*p, 1500);
    if (!p150 || !p1500) return std::nullopt;

    const auto iqkp = Divide(static_cast<long double>(*l), 2.0L * T);
    const auto iqki = Divide(static_cast<long double>(*r), 2.0L * T);
    const long double num = static_cast<long double>(kPi) * static_cast<long double>(*j);
    // Denominators multiplied from left to right, all in extended precision.
    const auto spdkp = Divide(num, static_cast<long double>(*p150) * *psi * T);
    const auto spdki = Divide(num, static_cast<long double>(*p1500) * *psi * T * T);
    if (!iqkp || !iqki || !spdkp || !spdki) return std::nullopt;

    return PiResults{FormatFixed(*iqkp, 4, sep), FormatFixed(*iqki, 4, sep),
                     FormatFixed(*spdkp, 4, sep), FormatFixed(*spdki, 4, sep)};
}

}  // namespace qn
