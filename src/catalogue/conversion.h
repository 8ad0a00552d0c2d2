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
    bool fits16 = false;    // the scaled product lies in -32768..65535 (true for dtText)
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

}  // namespace qn
