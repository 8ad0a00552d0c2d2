#pragma once
// Number texts as the operator types and sees them: the locale's decimal
// separator is passed in by the caller (the app takes it from the system
// locale, tests pin it), never read from the C locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qn {

// Decimal grammar: optional blanks, optional sign, digits with at most one
// decimal separator `sep` (at least one digit), optional exponent (E or e,
// optional sign, digits), optional blanks. Anything else, the empty text
// included, is an error. The result is the double nearest to the text; a
// number beyond the double range is an error.
std::optional<double> ParseDecimal(std::string_view text, char sep);

// Whole decimal number: optional blanks, optional sign, digits, optional
// blanks; must fit a signed 32-bit integer.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// Fixed-point with exactly `decimals` decimals, a leading minus for negative
// values, `sep` as separator and no thousands separators ("%.Nf").
std::string FormatFixed(double x, int decimals, char sep);

// factor × x in 80-bit extended precision, rounded to nearest with ties to
// even; nullopt when the result lies outside the signed 64-bit range or is
// not finite.
std::optional<std::int64_t> ScaleRound(long double factor, double x);

// a / b rounded towards minus infinity (b > 0), so that buckets of time
// keep their width on both sides of zero.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The low 16 bits of v, as the cards take every word.
inline std::uint16_t Low16(std::int64_t v) {
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFu);
}

// The low 16 bits of v read as a signed number (-32768 to 32767).
inline std::int16_t Signed16(std::int64_t v) {
    return static_cast<std::int16_t>(Low16(v));
}

}  // namespace qn
