#include "catalogue/conversion.h"

#include "catalogue/numbers.h"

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

std::string Divided(std::int16_t n, int divisor, int decimals, char sep) {
    // Divide in extended precision, then round to double, as the cards' tool always did.
    const double x =
        static_cast<double>(static_cast<long double>(n) / static_cast<long double>(divisor));
    return FormatFixed(x, decimals, sep);
}

}  // namespace

DisplayText RawToDisplay(const Catalogue& cat, int card, const TQNvarobj& rec, char sep) {
    DisplayText out;
    if (rec.datatype == dtText) {
        out.text = rec.value;
        return out;
    }
    const auto parsed = ParseInt32(rec.value);
    if (!parsed) return out;
    const std::int16_t n = Signed16(*parsed);

    if (!IsControlParameter(rec)) {
        if (rec.scale == 1) {
            out.text = std::to_string(n);
        } else if (rec.scale == 0) {
            return out;  // a divisor of zero converts to nothing
        } else {
            const bool pi = rec.group == 48 || rec.group == 49;
            out.text = Divided(n, rec.scale, pi ? 4 : 2, sep);
        }
        return out;
    }

    const ModeScale m = ControlModeDisplay(CardControlMode(cat, card));
    out.unit = m.unit;
    out.text = m.integer ? std::to_string(n) : Divided(n, m.factor, 2, sep);
    return out;
}

RawValue DisplayToRaw(const Catalogue& cat, int card, const TQNvarobj& rec, std::string_view typed,
                      char sep) {
    RawValue out;
    if (rec.datatype == dtText) {
        out.raw = std::string(typed);
        out.number = true;
        out.fits16 = true;
        return out;
    }
    const auto x = ParseDecimal(typed, sep);
    if (!x) return out;
    out.number = true;
    const int factor =
        IsControlParameter(rec) ? ControlModeFactor(CardControlMode(cat, card)) : rec.scale;
    const auto product = ScaleRound(static_cast<long double>(factor), *x);
    if (!product) return out;
    out.fits16 = *product >= -32768 && *product <= 65535;
    out.raw = std::to_string(Low16(*product));
    return out;
}

}  // namespace qn
