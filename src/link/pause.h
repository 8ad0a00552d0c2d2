#pragma once
// The one way the program waits: a nested event loop with a timer. Window,
// serial and socket events are handled during the wait and the processor
// sleeps; there is no busy loop.

#include <QObject>

namespace qn {

// Waits strictly more than `ms` milliseconds while events are handled; a
// wait of 0 or less still handles the waiting events once. False when
// `owner` was destroyed meanwhile, or when the program is ending (every
// nested loop is told to leave then): the caller must then return at once,
// touching nothing of `owner` and showing nothing.
// Any handler may run inside: re-read shared state after it returns.
[[nodiscard]] bool PumpedDelay(QObject* owner, int ms);

}  // namespace qn
