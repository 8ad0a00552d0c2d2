#include "catalogue/conversion.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/numbers.h"
#include "catalogue/ui_text.h"

namespace qn {

ModeScale ControlModeDisplay(std::uint8_t mode) {
    switch (mode) {
        case 0:
            return {1, "R/M", true};
        case 1:
            return {10, "V", false};
        case 2:
            return {100, "A", false};
        case 3:
            return {100, "N*M", false};
        case 4:
            return {1, "RPM", false};
        case 5:
            return {10, "Deg", false};
        case 6:
            return {10, "RND", false};
        default:
            return {100, "", false};
    }
}

int ControlModeFactor(std::uint8_t mode) {
    switch (mode) {
        case 0:
        case 4:
            return 1;
        case 1:
        case 5:
        case 6:
            return 10;
        default:
            return 100;
    }
}

std::uint8_t CardControlMode(const Catalogue& cat, int card) {
    const TQNvarobj* mode = cat.ByAddress(card, 0, 2);
    if (!mode) return 0;
    const auto v = ParseInt32(mode->value);
    if (!v) return 0;
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(*v) & 0xFFu);
}

namespace {

// 10^k for a divisor that is a power of ten (10 to 10^9), else 0.
int PowerOfTen(int divisor) {
    int k = 0;
    for (long long p = 1; p < divisor; p *= 10) ++k;
    long long p = 1;
    for (int i = 0; i < k; ++i) p *= 10;
    return p == divisor && k >= 1 && k <= 9 ? k : 0;
}

std::string Divided(std::int16_t n, int divisor, int decimals, char sep) {
    // A power of ten shown with at least as many decimals: the digits of n
    // with the separator placed, which is what the division below prints
    // (the double lies far closer to n / 10^k than half a unit of the last
    // decimal shown), without the cost of printing a double. Live values
    // take this way thousands of times a second.
    if (const int k = PowerOfTen(divisor); k > 0 && decimals >= k && decimals <= 9) {
        char digits[8];
        const int magnitude = n < 0 ? -static_cast<int>(n) : n;
        const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
        const std::string_view d(digits, static_cast<std::size_t>(end - digits));
        std::string out;
        out.reserve(static_cast<std::size_t>(decimals) + 8);
        if (n < 0) out.push_back('-');
        const auto places = static_cast<std::size_t>(k);
        if (d.size() > places) {
            out.append(d.substr(0, d.size() - places));
            out.push_back(sep);
            out.append(d.substr(d.size() - places));
        } else {
            out.push_back('0');
            out.push_back(sep);
            out.append(places - d.size(), '0');
            out.append(d);
        }
        out.append(static_cast<std::size_t>(decimals - k), '0');
        return out;
    }
    // Divide in extended precision, then round to double, as the cards' tool always did.
    const double x =
        static_cast<double>(static_cast<long double>(n) / static_cast<long double>(divisor));
    return FormatFixed(x, decimals, sep);
}

// What the card keeps of a raw value at its place, as it reports it back.
std::int64_t Held(int datatype, std::int64_t raw) {
    const std::uint16_t low = Low16(raw);
    switch (datatype) {
        case dtByte:
            return low & 0xFF;
        case dtLowNibble:
        case dtHighNibble:
            return low & 0x0F;
        default:
            return low;
    }
}

// Decimals that resolve one raw unit: 1 for tenths, 2 for hundredths; the
// shown decimals for a factor that is no power of ten.
int ResolvedDecimals(const Place& place) {
    int d = 0;
    for (long long f = 1; f < place.factor && d < 9; f *= 10) ++d;
    long long power = 1;
    for (int i = 0; i < d; ++i) power *= 10;
    return power == place.factor ? d : place.decimals;
}

}  // namespace

Place ControlParameterPlace(std::uint8_t mode) {
    const ModeScale m = ControlModeDisplay(mode);
    return {dtWord, m.factor, m.integer ? 0 : 2};
}

Place PlaceOf(const Catalogue& cat, int card, const TQNvarobj& rec) {
    if (IsControlParameter(rec)) {
        Place p = ControlParameterPlace(CardControlMode(cat, card));
        p.datatype = rec.datatype;
        return p;
    }
    const bool pi = rec.group == 48 || rec.group == 49;
    return {rec.datatype, rec.scale, rec.scale == 1 ? 0 : pi ? 4 : 2};
}

std::string ShowRaw(const Place& place, std::int64_t raw, char sep) {
    const std::int16_t n = Signed16(raw);
    if (place.factor == 0) return {};  // a divisor of zero converts to nothing
    if (place.factor == 1 && place.decimals == 0) return std::to_string(n);
    return Divided(n, place.factor, place.decimals, sep);
}

DisplayText RawToDisplay(const Catalogue& cat, int card, const TQNvarobj& rec, char sep) {
    DisplayText out;
    if (rec.datatype == dtText) {
        out.text = rec.value;
        return out;
    }
    const auto parsed = ParseInt32(rec.value);
    if (!parsed) return out;
    out.text = ShowRaw(PlaceOf(cat, card, rec), *parsed, sep);
    if (IsControlParameter(rec)) out.unit = ControlModeDisplay(CardControlMode(cat, card)).unit;
    return out;
}

std::optional<double> RawToNumber(const Catalogue& cat, int card, const TQNvarobj& rec) {
    if (rec.datatype == dtText) return std::nullopt;
    const auto parsed = ParseInt32(rec.value);
    if (!parsed) return std::nullopt;
    const Place place = PlaceOf(cat, card, rec);
    if (place.factor == 0) return std::nullopt;
    return static_cast<double>(Signed16(*parsed)) / place.factor;
}

namespace {

// A plain decimal number: blanks, a sign, digits with at most one separator
// (at least one digit), blanks. Its digits without the separator, the count
// of decimals once trailing zeros are dropped, and the sign.
struct PlainDecimal {
    bool negative = false;
    std::string digits;  // leading zeros kept, trailing decimal zeros dropped
    int decimals = 0;
};

std::optional<PlainDecimal> ReadPlain(std::string_view t, char sep) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    PlainDecimal out;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        out.negative = t.front() == '-';
        t.remove_prefix(1);
    }
    bool seenSep = false;
    int digits = 0;
    for (const char c : t) {
        if (c >= '0' && c <= '9') {
            out.digits.push_back(c);
            ++digits;
            if (seenSep) ++out.decimals;
        } else if (c == sep && !seenSep) {
            seenSep = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    while (out.decimals > 0 && out.digits.back() == '0') {
        out.digits.pop_back();
        --out.decimals;
    }
    return out;
}

}  // namespace

int PlaceDecimals(const Place& place) {
    return place.factor == 1 ? 0 : ResolvedDecimals(place);
}

TypedNumber ReadTyped(const Place& place, std::string_view text, char sep) {
    TypedNumber out;
    const std::optional<PlainDecimal> plain = ReadPlain(text, sep);
    if (!plain) return out;
    out.fit = Fit::kOutOfRange;
    if (place.factor == 0) return out;
    std::int64_t product = 0;
    const int k = place.factor == 1 ? 0 : PowerOfTen(place.factor);
    if (place.factor == 1 || k > 0) {
        // A power of ten: the digits themselves, shifted; no arithmetic
        // that could round.
        if (plain->decimals > k) {
            out.fit = Fit::kTooFine;
            return out;
        }
        std::string whole = plain->digits;
        whole.append(static_cast<std::size_t>(k - plain->decimals), '0');
        const auto first = whole.find_first_not_of('0');
        whole = first == std::string::npos ? "0" : whole.substr(first);
        if (whole.size() > 15) return out;  // far beyond any place
        product = std::stoll(whole);
        if (plain->negative) product = -product;
    } else {
        // Any other factor: the product must come out whole.
        const auto x = ParseDecimal(text, sep);
        if (!x) return out;
        const long double exact = static_cast<long double>(place.factor) * *x;
        const auto rounded = ScaleRound(static_cast<long double>(place.factor), *x);
        if (!rounded) return out;
        if (std::fabs(static_cast<long double>(*rounded) - exact) > 1e-6L) {
            out.fit = Fit::kTooFine;
            return out;
        }
        product = *rounded;
    }
    out.raw = Low16(product);
    // The display shows the held value as a signed 16-bit number over the
    // factor, exact at its decimals: it reads back as the typed number
    // exactly when that number comes back whole.
    if (Signed16(Held(place.datatype, product)) == product) out.fit = Fit::kFits;
    return out;
}

std::string PlaceResolution(const Place& place) {
    const int decimals = PlaceDecimals(place);
    return decimals == 0
               ? UiText("qn::Conversion", "必须是整数")
               : TextArg(UiText("qn::Conversion", "最多 %1 位小数"), {std::to_string(decimals)});
}

std::string TypedRefusal(const Place& place, Fit fit, char sep) {
    const std::string resolution = PlaceResolution(place);
    const std::string range = PlaceRange(place, sep);
    switch (fit) {
        case Fit::kFits:
            return {};
        case Fit::kNoNumber:
            return TextArg(UiText("qn::Conversion", "不是数字（%1，%2）"), {range, resolution});
        case Fit::kTooFine:
            return TextArg(UiText("qn::Conversion", "%1（%2）"), {resolution, range});
        case Fit::kOutOfRange:
            return TextArg(UiText("qn::Conversion", "超出范围（%1）"), {range});
    }
    return {};
}

std::string PlaceRange(const Place& place, char sep) {
    if (place.factor == 0) return {};
    const bool narrow =
        place.datatype == dtByte || place.datatype == dtLowNibble || place.datatype == dtHighNibble;
    const std::int64_t lowest = narrow ? 0 : -32768;
    const std::int64_t highest = place.datatype == dtByte ? 0xFF : narrow ? 0x0F : 32767;
    const int decimals = ResolvedDecimals(place);
    auto shown = [&](std::int64_t raw) {
        if (place.factor == 1) return std::to_string(raw);
        return FormatFixed(static_cast<double>(static_cast<long double>(raw) / place.factor),
                           decimals, sep);
    };
    // A negative factor turns the ends round.
    const std::string range = UiText("qn::Conversion", "%1 到 %2");
    return place.factor > 0 ? TextArg(range, {shown(lowest), shown(highest)})
                            : TextArg(range, {shown(highest), shown(lowest)});
}

RawValue DisplayToRaw(const Catalogue& cat, int card, const TQNvarobj& rec, std::string_view typed,
                      char sep) {
    RawValue out;
    if (rec.datatype == dtText) {
        out.raw = std::string(typed);
        out.number = true;
        out.fits = true;
        out.fit = Fit::kFits;
        return out;
    }
    const TypedNumber t = ReadTyped(PlaceOf(cat, card, rec), typed, sep);
    out.number = t.fit != Fit::kNoNumber;
    out.fits = t.fit == Fit::kFits;
    out.fit = t.fit;
    out.raw = std::to_string(t.raw);
    return out;
}

namespace {

// A plain unsigned decimal with '.', as the unit column writes numbers.
std::optional<long double> UnitNumber(std::string_view t) {
    if (t.empty()) return std::nullopt;
    long double v = 0;
    long double scale = 0;
    for (const char c : t) {
        if (c >= '0' && c <= '9') {
            if (scale > 0) {
                scale /= 10;
                v += (c - '0') * scale;
            } else {
                v = v * 10 + (c - '0');
            }
        } else if (c == '.' && scale == 0) {
            scale = 1;
        } else {
            return std::nullopt;
        }
    }
    return v;
}

}  // namespace

std::optional<StatedRange> StatedRangeOf(const TQNvarobj& rec) {
    if (rec.kind != kParameter || rec.datatype == dtText) return std::nullopt;
    const std::string_view unit = rec.unit;
    StatedRange out;
    out.text = rec.unit;
    if (const auto lt = unit.find('<'); lt != std::string_view::npos) {
        const auto high = UnitNumber(unit.substr(lt + 1));
        if (!high) return std::nullopt;
        out.high = *high;
        out.below = true;
        return out;
    }
    // "3-30": digits, a dash, digits (and nothing else).
    const auto dash = unit.find('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    const auto low = UnitNumber(unit.substr(0, dash));
    const auto high = UnitNumber(unit.substr(dash + 1));
    if (!low || !high) return std::nullopt;
    out.hasLow = true;
    out.low = *low;
    out.high = *high;
    return out;
}

bool OutsideStatedRange(const Catalogue& cat, int card, const TQNvarobj& rec, std::uint16_t raw) {
    const std::optional<StatedRange> range = StatedRangeOf(rec);
    if (!range) return false;
    const Place place = PlaceOf(cat, card, rec);
    if (place.factor == 0) return false;
    // The value as the grid shows it: the held raw value over the factor.
    const long double shown = static_cast<long double>(Signed16(Held(place.datatype, raw))) /
                              static_cast<long double>(place.factor);
    if (range->hasLow && shown < range->low) return true;
    return range->below ? shown >= range->high : shown > range->high;
}

}  // namespace qn
