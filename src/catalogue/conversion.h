#pragma once
// Raw record values to what the grids show, and typed text back to raw.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace qn {

// What a grid shows of a value the card has not reported yet: no number,
// so that nothing reads it as the card's (the program's defaults are not).
inline constexpr std::string_view kNeverHeardText = "—";

struct DisplayText {
    std::string text;
    // Non-empty only where the conversion brings its own unit (the control
    // parameter); empty means "the record's own unit stands".
    std::string unit;
};

enum class Fit {
    kFits,
    kNoNumber,    // not a plain decimal number (an exponent, a second separator, text)
    kTooFine,     // more decimals than the place resolves: it would be rounded
    kOutOfRange,  // the card would not show it back as typed
};

struct RawValue {
    std::string raw = "0";  // unsigned decimal 0..65535, or the text for dtText
    bool number = false;    // the typed text was a number (always true for dtText)
    // The card will show the number back as typed (see ReadTyped); always
    // true for dtText.
    bool fits = false;
    Fit fit = Fit::kNoNumber;  // kFits for dtText
};

// The control parameter is recognised by its place alone.
inline bool IsControlParameter(const TQNvarobj& r) {
    return r.kind == kParameter && r.group == 0 && r.subindex == 3;
}

// The card's stored control mode (parameter 0-2) as an unsigned byte; 0 when
// the record is missing or its value is no integer.
std::uint8_t CardControlMode(const Catalogue& cat, int card);

DisplayText RawToDisplay(const Catalogue& cat, int card, const TQNvarobj& rec, char sep);
// The number a numeric record holds, as RawToDisplay shows it (the raw value
// as a signed word over its factor); nothing for a text, a value that is no
// integer or a factor of zero.
std::optional<double> RawToNumber(const Catalogue& cat, int card, const TQNvarobj& rec);

RawValue DisplayToRaw(const Catalogue& cat, int card, const TQNvarobj& rec, std::string_view typed,
                      char sep);

// Divisor/multiplier and unit of the control parameter under a control mode.
struct ModeScale {
    int factor;
    const char* unit;  // empty for an unknown mode
    bool integer;      // shown without decimals
};
ModeScale ControlModeDisplay(std::uint8_t mode);
int ControlModeFactor(std::uint8_t mode);

// Where a number goes: how the card holds it (a byte, a word, a nibble) and
// how the program shows it (divided by `factor`, with `decimals` decimals;
// 0 decimals is a whole number).
struct Place {
    int datatype = dtWord;
    int factor = 1;
    int decimals = 0;
};

// The place of a numeric record, under the card's control mode in force for
// the control parameter.
Place PlaceOf(const Catalogue& cat, int card, const TQNvarobj& rec);
// The control parameter's place under `mode`: what the motor panel sends
// is shown back in the parameter grid this way.
Place ControlParameterPlace(std::uint8_t mode);

// The display conversion of a raw value held at `place` (its low 16 bits,
// read as a signed number); empty for a factor of 0.
std::string ShowRaw(const Place& place, std::int64_t raw, char sep);

struct TypedNumber {
    Fit fit = Fit::kNoNumber;
    // The typed number times the factor, exactly, in its low 16 bits: what
    // is stored and sent. 0 when no number, too fine or beyond any range.
    std::uint16_t raw = 0;
};

// The one reading of every number typed for a card: in the grids, the
// motor panel, parameter files and the command line. The text is a plain
// decimal number (blanks around it, a sign, digits with at most one `sep`;
// no exponent) with no more decimals than the place resolves (zeros beyond
// them change nothing and are allowed): nothing is ever rounded on the
// way to a card. It fits only when the raw value it becomes, held at its
// place (a byte keeps 8 bits, a nibble 4, a word 16) and shown by the
// display conversion, reads back as the same number. A word therefore
// takes -32768..32767 after its factor, a byte 0..255, a nibble 0..15.
TypedNumber ReadTyped(const Place& place, std::string_view text, char sep);

// Decimals that resolve one raw unit of the place: 0 for whole numbers,
// 1 for tenths, 2 for hundredths.
int PlaceDecimals(const Place& place);

// The place's resolution for the operator: "必须是整数", "最多 2 位小数".
std::string PlaceResolution(const Place& place);

// Why a typed text does not fit the place, for the operator, with the
// place's range and resolution: "不是数字（-327.68 到 327.67，最多 2 位小数）",
// "最多 2 位小数（-327.68 到 327.67）", "必须是整数（0 到 255）",
// "超出范围（0 到 255）". Empty for kFits.
std::string TypedRefusal(const Place& place, Fit fit, char sep);

// The range a parameter's unit column states, as the operator reads it:
// "V<120" (below 120), "3-30" (3 to 30). It is advice, wider or narrower
// than the field: a value outside it is sent only when the operator says
// so (the window asks, the command line wants --force).
struct StatedRange {
    std::string text;  // as the unit column shows it: "V<120"
    bool hasLow = false;
    long double low = 0;   // inclusive
    long double high = 0;  // inclusive, or exclusive when `below`
    bool below = false;
};
// None where the unit states no range (only a unit, "--").
std::optional<StatedRange> StatedRangeOf(const TQNvarobj& rec);
// Whether the raw value, held at the record's place, lies outside the
// range its unit states. Never for a record that states none.
bool OutsideStatedRange(const Catalogue& cat, int card, const TQNvarobj& rec, std::uint16_t raw);

// The control modes the cards have, and the motor panel lists: 0 to 6.
inline constexpr int kControlModeCount = 7;
inline bool KnownControlMode(std::int64_t mode) {
    return mode >= 0 && mode < kControlModeCount;
}
// The control mode parameter (0-2) is recognised by its place alone.
inline bool IsControlModeParameter(const TQNvarobj& r) {
    return r.kind == kParameter && r.group == 0 && r.subindex == 2;
}

// The typed numbers that fit `place`, for the operator: "-327.68 到 327.67",
// with as many decimals as the factor resolves. Empty for a factor of 0.
std::string PlaceRange(const Place& place, char sep);

}  // namespace qn
