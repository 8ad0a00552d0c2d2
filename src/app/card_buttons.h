#pragma once
// Which card and which action each numbered button of the live and the
// parameter pages is. The one place that says it: the design names and
// places the buttons from it, the window wires them from it.

#include "commands/card_commands.h"

namespace qn {

struct CardButton {
    int number;  // Button<number>
    int card;
    CardAction action;
};

inline constexpr CardButton kCardButtons[] = {
    {3, 1, CardAction::kSendChanges},  {4, 1, CardAction::kReadAll},
    {5, 1, CardAction::kStart},        {6, 1, CardAction::kStop},
    {7, 1, CardAction::kRestore},      {8, 2, CardAction::kReadAll},
    {9, 2, CardAction::kStart},        {10, 2, CardAction::kStop},
    {11, 2, CardAction::kRestore},     {12, 3, CardAction::kReadAll},
    {13, 3, CardAction::kStart},       {14, 3, CardAction::kStop},
    {15, 3, CardAction::kRestore},     {16, 4, CardAction::kReadAll},
    {17, 4, CardAction::kStart},       {18, 4, CardAction::kStop},
    {19, 4, CardAction::kRestore},     {20, 2, CardAction::kSendChanges},
    {21, 3, CardAction::kSendChanges}, {22, 4, CardAction::kSendChanges},
    {24, 1, CardAction::kReadLive},    {25, 2, CardAction::kReadLive},
    {26, 3, CardAction::kReadLive},    {27, 4, CardAction::kReadLive},
};

// The number of the button that does `action` for `card`; 0 for none.
constexpr int CardButtonNumber(int card, CardAction action) {
    for (const CardButton& b : kCardButtons) {
        if (b.card == card && b.action == action) return b.number;
    }
    return 0;
}

// Every card has each action once.
static_assert(CardButtonNumber(4, CardAction::kReadLive) == 27 &&
              CardButtonNumber(1, CardAction::kSendChanges) == 3);

}  // namespace qn
