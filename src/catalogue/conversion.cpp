#include "catalogue/conversion.h"

#include <charconv>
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

TypedNumber ReadTyped(const Place& place, std::string_view text, char sep) {
    TypedNumber out;
    const auto x = ParseDecimal(text, sep);
    if (!x) return out;
    out.fit = Fit::kOutOfRange;
    if (place.factor == 0) return out;
    const auto product = ScaleRound(static_cast<long double>(place.factor), *x);
    if (!product) return out;
    out.raw = Low16(*product);
    // The display shows the held value as a signed 16-bit number over the
    // factor, exact at its decimals: it reads back as the typed number
    // (rounded to the factor) exactly when that number comes back whole.
    if (Signed16(Held(place.datatype, *product)) == *product) out.fit = Fit::kFits;
    return out;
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
        return out;
    }
    const TypedNumber t = ReadTyped(PlaceOf(cat, card, rec), typed, sep);
    out.number = t.fit != Fit::kNoNumber;
    out.fits = t.fit == Fit::kFits;
    out.raw = std::to_string(t.raw);
    return out;
}

}  // namespace qn
