#pragma once
// Raw record values to what the grids show, and typed text back to raw.

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace qn {

struct DisplayText {
    std::string text;
    // Non-empty only where the conversion brings its own unit (the control
    // parameter); empty means "the record's own unit stands".
    std::string unit;
};

struct RawValue {
    std::string raw = "0";  // unsigned decimal 0..65535, or the text for dtText
    bool number = false;    // the typed text was a number (always true for dtText)
    // The card will show the number back as typed (see ReadTyped); always
    // true for dtText.
    bool fits = false;
};

// The control parameter is recognised by its place alone.
inline bool IsControlParameter(const TQNvarobj& r) {
    return r.kind == kParameter && r.group == 0 && r.subindex == 3;
}

// The card's stored control mode (parameter 0-2) as an unsigned byte; 0 when
// the record is missing or its value is no integer.
std::uint8_t CardControlMode(const Catalogue& cat, int card);

DisplayText RawToDisplay(const Catalogue& cat, int card, const TQNvarobj& rec, char sep);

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

enum class Fit { kFits, kNoNumber, kOutOfRange };

struct TypedNumber {
    Fit fit = Fit::kNoNumber;
    // The typed number times the factor, rounded to nearest with ties to
    // even, in its low 16 bits: what is stored and sent. 0 when no number
    // or beyond any range.
    std::uint16_t raw = 0;
};

// The one rule for every number typed for a card, in the grids and in the
// motor panel: it fits only when the raw value it becomes, held at its
// place (a byte keeps 8 bits, a nibble 4, a word 16) and shown by the
// display conversion, reads back as the same number at the place's
// resolution. A word therefore takes -32768..32767 after its factor, a byte
// 0..255, a nibble 0..15; finer digits are rounded as the factor allows.
TypedNumber ReadTyped(const Place& place, std::string_view text, char sep);

// The typed numbers that fit `place`, for the operator: "-327.68 到 327.67",
// with as many decimals as the factor resolves. Empty for a factor of 0.
std::string PlaceRange(const Place& place, char sep);

}  // namespace qn
