#pragma once
// When the curve page redraws: at most once per `minGapMs` (ten times a
// second), only while it is shown, and once after any change that came
// while it was hidden. The page owns the timer; this decides.

#include <cstdint>
#include <optional>

namespace qn {

class RedrawGate {
  public:
    explicit RedrawGate(std::int64_t minGapMs = 100) : gap_(minGapMs) {}

    // Something to show changed. Returns the delay after which the page's
    // timer should fire, or nothing when no timer is needed now (hidden,
    // or one is armed already).
    std::optional<std::int64_t> Changed(std::int64_t nowMs);
    // The page was shown or hidden; shown with a change pending arms.
    std::optional<std::int64_t> SetVisible(bool visible, std::int64_t nowMs);

    struct Fired {
        bool draw = false;                  // redraw now
        std::optional<std::int64_t> rearm;  // the timer came early: again after this
    };
    // The page's timer fired.
    Fired Fire(std::int64_t nowMs);

    bool visible() const { return visible_; }
    bool pending() const { return dirty_; }

  private:
    std::optional<std::int64_t> Arm(std::int64_t nowMs);

    std::int64_t gap_;
    std::optional<std::int64_t> lastDraw_;
    bool visible_ = false;
    bool dirty_ = false;
    bool armed_ = false;
};

}  // namespace qn
