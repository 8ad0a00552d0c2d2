#pragma once
// The motor panel's rules: what each control mode shows, and how the typed
// set-point becomes the 16-bit value of a set-point frame. Plain C++.

#include <cstdint>
#include <string>
#include <string_view>

namespace qn {

struct PanelMode {
    const char* item;       // the text of the mode's entry in the list
    const char* unit;       // the unit label beside the set-point
    const char* resetText;  // what the set-point box shows after choosing the mode
    int factor;             // set-point units per typed unit
    bool whole;             // typed as a whole number (speed and V/F)
};

inline constexpr int kPanelModeCount = 7;

// Modes 0 to 6; nullptr for any other index.
const PanelMode* FindPanelMode(int mode);

enum class SetpointError {
    kNone,
    kUnreadable,  // not a number of the form the mode asks for
    kOutOfRange,  // the card would not show it back as typed (ReadTyped)
};

struct Setpoint {
    SetpointError error = SetpointError::kNone;
    std::uint16_t value = 0;  // the low 16 bits, as the frame carries them
};

// Modes 0 and 4: a whole number, or one whose fraction is all zeros
// ("1500.0", "0.00", which the panel itself writes for mode 4). Other modes:
// a decimal number with `sep` and an optional exponent, times the factor in
// extended precision, rounded to nearest with ties to even (0.35 in mode 1
// gives 3: the double nearest 0.35 lies below it). Sent only within
// -32768..32767 after the factor: the card shows the value as a signed word.
Setpoint ReadSetpoint(int mode, std::string_view text, char sep);

// The operator's message for a set-point that is not sent.
std::string SetpointMessage(int mode, SetpointError error, char sep);

}  // namespace qn
