// The number parsers against the C library, on the texts both grammars can
// read. Input: one byte choosing the separator ('.' or ','), then the text.
//
// Properties:
// - ParseDecimal: within the alphabet of the grammar (digits, signs, E/e, the
//   two separators, blanks) it accepts exactly what strtod in the "C" locale
//   reads whole (with the pinned separator turned into a point), with the very
//   same double, sign of zero included; a number beyond the double range is
//   refused; any other character makes it refuse;
// - ParseInt32 likewise against strtoll within digits, signs and blanks, and
//   the signed 32-bit range;
// - what FormatFixed writes reads back, to within half its last decimal.

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "catalogue/numbers.h"
#include "fuzz_check.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool InDecimalAlphabet(std::string_view t) {
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == '.' ||
              c == ',' || IsBlank(c)))
            return false;
    return true;
}

bool InIntegerAlphabet(std::string_view t) {
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || IsBlank(c))) return false;
    return true;
}

std::string TrimEnd(std::string s) {
    while (!s.empty() && IsBlank(s.back())) s.pop_back();
    return s;
}

locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// strtod's reading of the text with `sep` as the decimal separator: the
// separator becomes a point and the other one a character strtod stops at
// (not a letter: "0x" would start a hexadecimal number). Trailing blanks are ours to skip.
bool OracleDecimal(std::string_view text, char sep, double& out) {
    std::string t(text);
    for (char& c : t) {
        if (c == sep)
            c = '.';
        else if (c == '.' || c == ',')
            c = '#';
    }
    t = TrimEnd(t);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = strtod_l(t.c_str(), &end, CLocale());
    if (end != t.c_str() + t.size()) return false;
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool OracleInt32(std::string_view text, std::int32_t& out) {
    const std::string t = TrimEnd(std::string(text));
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (end != t.c_str() + t.size() || errno == ERANGE) return false;
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

bool SameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const char sep = (data[0] & 1) ? ',' : '.';
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto got = qn::ParseDecimal(text, sep);
    if (!InDecimalAlphabet(text)) {
        FUZZ_CHECK(!got, "accepted a text outside the grammar's alphabet");
    } else {
        double want = 0;
        const bool ok = OracleDecimal(text, sep, want);
        FUZZ_CHECK(ok == got.has_value(), "ParseDecimal %s, strtod %s", got ? "accepts" : "refuses",
                   ok ? "accepts" : "refuses");
        if (ok) FUZZ_CHECK(SameDouble(*got, want), "ParseDecimal %.17g, strtod %.17g", *got, want);
    }

    const auto whole = qn::ParseInt32(text);
    if (!InIntegerAlphabet(text)) {
        FUZZ_CHECK(!whole, "ParseInt32 accepted a text outside its alphabet");
    } else {
        std::int32_t want = 0;
        const bool ok = OracleInt32(text, want);
        FUZZ_CHECK(ok == whole.has_value(), "ParseInt32 %s, strtoll %s",
                   whole ? "accepts" : "refuses", ok ? "accepts" : "refuses");
        if (ok) FUZZ_CHECK(*whole == want, "ParseInt32 %d, strtoll %d", *whole, want);
    }

    // The formatter writes what the parser reads.
    if (got) {
        for (int decimals : {0, 2, 4}) {
            const std::string shown = qn::FormatFixed(*got, decimals, sep);
            const auto back = qn::ParseDecimal(shown, sep);
            FUZZ_CHECK(back, "FormatFixed wrote '%s', which does not parse", shown.c_str());
            const double tolerance = 0.5 * std::pow(10.0, -decimals) + std::fabs(*got) * 1e-15;
            FUZZ_CHECK(std::fabs(*back - *got) <= tolerance, "'%s' is not %.17g", shown.c_str(),
                       *got);
        }
    }
    return 0;
}
