/*
 * Turns changes, showing and timer firings into timer delays, with one timer outstanding at a
 * time. Changed and SetVisible go through Arm; Fire ends that timer, then draws, arms again or
 * does nothing.
 */
#include "curves/redraw_gate.h"

#include <algorithm>

namespace qn {

std::optional<std::int64_t> RedrawGate::Arm(std::int64_t nowMs) {
    if (!visible_ || !dirty_ || armed_) return std::nullopt;
    armed_ = true;
    if (!lastDraw_) return 0;
    // Gap 100, last draw at 1000, now 1030: wait 70. From 1100 on, 0.
    return std::max<std::int64_t>(0, *lastDraw_ + gap_ - nowMs);
}

std::optional<std::int64_t> RedrawGate::Changed(std::int64_t nowMs) {
    dirty_ = true;
    return Arm(nowMs);
}

std::optional<std::int64_t> RedrawGate::SetVisible(bool visible, std::int64_t nowMs) {
    visible_ = visible;
    if (!visible) armed_ = false;  // the page stops its timer on hiding
    return Arm(nowMs);
}

RedrawGate::Fired RedrawGate::Fire(std::int64_t nowMs) {
    armed_ = false;
    Fired f;
    if (!visible_ || !dirty_) return f;
    if (lastDraw_ && nowMs < *lastDraw_ + gap_) {
        f.rearm = Arm(nowMs);
        return f;
    }
    dirty_ = false;
    lastDraw_ = nowMs;
    f.draw = true;
    return f;
}

}  // namespace qn
