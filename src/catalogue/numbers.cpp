#include "catalogue/numbers.h"

#include <locale.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qn {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
}

// strtod follows LC_NUMERIC, which the window toolkit sets from the user's
// environment; parse in a fixed "C" locale instead.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Plain decimals of at most 15 digits (every value a grid shows): the
// digits as a whole number over a power of ten. Both are exact doubles, so
// the one division rounds to the nearest double, as strtod does.
std::optional<double> ShortDecimal(std::string_view t, char sep) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) ++i;
    std::uint64_t whole = 0;
    int digits = 0;
    int decimals = 0;
    bool seenSep = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (IsDigit(c)) {
            if (++digits > 15) return std::nullopt;
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
            if (seenSep) ++decimals;
        } else if (c == sep && !seenSep) {
            seenSep = true;
        } else {
            return std::nullopt;  // an exponent or a fault: the full parse decides
        }
    }
    if (digits == 0) return std::nullopt;
    const double v = static_cast<double>(whole) / kPowers[decimals];
    return negative ? -v : v;
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text, char sep) {
    const std::string_view t = TrimBlanks(text);
    if (const auto quick = ShortDecimal(t, sep)) return quick;
    std::string norm;
    norm.reserve(t.size());
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) norm.push_back(t[i++]);
    int digits = 0;
    bool seenSep = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (IsDigit(c)) {
            ++digits;
            norm.push_back(c);
        } else if (c == sep && !seenSep) {
            seenSep = true;
            norm.push_back('.');
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        norm.push_back('e');
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) norm.push_back(t[i++]);
        int expDigits = 0;
        for (; i < t.size() && IsDigit(t[i]); ++i, ++expDigits) norm.push_back(t[i]);
        if (expDigits == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const double v = strtod_l(norm.c_str(), &end, CLocale());
    if (end != norm.c_str() + norm.size()) return std::nullopt;
    if (!std::isfinite(v)) return std::nullopt;
    // ERANGE with a finite result is an underflow towards zero: the number
    // is simply tiny. Overflow gives HUGE_VAL, caught above.
    return v;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::string_view t = TrimBlanks(text);
    bool neg = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : t) {
        if (!IsDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) return std::nullopt;
    }
    if (neg) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::string FormatFixed(double x, int decimals, char sep) {
    std::array<char, 400> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
    std::string out(buf.data(), res.ptr);
    if (sep != '.') {
        for (char& c : out)
            if (c == '.') c = sep;
    }
    return out;
}

std::optional<std::int64_t> ScaleRound(long double factor, double x) {
    const long double product = factor * static_cast<long double>(x);
    if (!std::isfinite(product)) return std::nullopt;
    const long double r = std::nearbyint(product);
    // 2^63 is exact in an 80-bit long double; the range is [-2^63, 2^63).
    constexpr long double kLimit = 9223372036854775808.0L;
    if (r >= kLimit || r < -kLimit) return std::nullopt;
    return static_cast<std::int64_t>(r);
}

}  // namespace qn
