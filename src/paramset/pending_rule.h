#pragma once
// Which value cells of a card's parameter grid hold a change the card does
// not have yet: what "发送修改" would store for the cell against what the
// card last reported. Plain C++.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "catalogue/parameter_texts.h"

namespace qn {

// How a value cell is marked: a change not sent, or after a verify whether
// the card holds what was sent.
enum class CellMark { kNone, kPending, kAgrees, kDiffers };

// The control mode a send puts in force: what the mode's cell reads as
// (a byte, as the send reads it), else `fallback`.
std::uint8_t ModeInForce(std::string_view modeCell, std::uint8_t fallback, char sep);

// Where a cell's text is read when it is sent: the control parameter under
// the mode in force, every other parameter at its own place.
Place SendPlace(const Catalogue& cat, int card, const TQNvarobj& rec, std::uint8_t modeInForce);

// A change is pending when sending the cell would store anything but
// `reportedRaw`: its text is no number that fits `place` (the send would
// refuse it), or it reads as another raw value. The same number in another
// form (1.5 for 1.50) is no change, as for the send. A cell that still shows
// kNeverHeardText holds nothing typed and is not pending.
bool CellPending(const Place& place, std::string_view cell, std::string_view reportedRaw, char sep);

struct PendingCell {
    const TQNvarobj* record = nullptr;
    std::string reported;  // what the card last reported, as the grid shows it
};

struct PendingScan {
    std::uint8_t mode = 0;  // the control mode in force at a send
    std::vector<PendingCell> cells;
};

// The pending cells of `card`, in row order. `reported` holds what the card
// last reported (or the defaults before any report); `texts` the value
// texts the operator has. Parameters never written (the version) and those
// without a text are never pending.
PendingScan ScanPending(const Catalogue& reported, int card, const ParameterTexts& texts, char sep);

}  // namespace qn
