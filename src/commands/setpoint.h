#pragma once
// The motor panel's rules: what each control mode shows, and how the typed
// set-point becomes the 16-bit value of a set-point frame. Plain C++.

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/conversion.h"

namespace qn {

struct PanelMode {
    const char* item;       // the text of the mode's entry in the list
    const char* unit;       // the unit label beside the set-point
    const char* resetText;  // what the set-point box shows after choosing the mode
    int factor;             // set-point units per typed unit
    bool whole;             // typed as a whole number (speed and V/F)
};

inline constexpr int kPanelModeCount = kControlModeCount;

// Modes 0 to 6; nullptr for any other index.
const PanelMode* FindPanelMode(int mode);

enum class SetpointError {
    kNone,
    kUnreadable,  // not a plain decimal number
    kTooFine,     // more decimals than the mode resolves (none in modes 0 and 4)
    kOutOfRange,  // the card would not show it back as typed (ReadTyped)
};

struct Setpoint {
    SetpointError error = SetpointError::kNone;
    std::uint16_t value = 0;  // the low 16 bits, as the frame carries them
};

// The typed set-point read as every number for a card is (ReadTyped) at
// the control parameter's place under `mode`: modes 0 and 4 take whole
// numbers ("1500.0" and "0.00" too: zeros change nothing), mode 1 tenths,
// modes 2 and 3 hundredths; nothing is rounded. Sent only within
// -32768..32767 after the factor: the card shows the value as a signed word.
Setpoint ReadSetpoint(int mode, std::string_view text, char sep);

// The set-point as the card will show it: "100.0" in mode 6.
std::string ShownSetpoint(int mode, std::uint16_t value, char sep);

// The mode's entry in the list, in the window's language: "6设置圈数".
std::string PanelModeName(int mode);

// The operator's message for a set-point that is not sent.
std::string SetpointMessage(int mode, SetpointError error, char sep);

}  // namespace qn
