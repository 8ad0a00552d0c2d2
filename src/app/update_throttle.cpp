#include "app/update_throttle.h"

#include <algorithm>

namespace qn {

UpdateThrottle::UpdateThrottle(Apply apply, QObject* parent, Clock clock)
    : QObject(parent), apply_(std::move(apply)), clock_(std::move(clock)) {
    elapsed_.start();
    if (!clock_) clock_ = [this] { return elapsed_.elapsed(); };
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &UpdateThrottle::Flush);
}

void UpdateThrottle::Take(const std::vector<RecordUpdate>& updates) {
    if (updates.empty()) return;
    const qint64 now = clock_();
    tokens_ = std::min(kBurst, tokens_ + (now - refilledAt_) * kPerSecond / 1000.0);
    refilledAt_ = now;
    const auto n = static_cast<double>(updates.size());
    if (order_.empty() && now >= holdUntil_ && tokens_ >= n) {
        tokens_ -= n;
        apply_(updates);
        return;
    }
    if (order_.empty()) gatheredAt_ = now;
    for (const RecordUpdate& u : updates) {
        Slot& slot = at_[u.record];
        if (slot.generation != generation_) {
            slot = {order_.size(), generation_};
            order_.push_back(u);
            continue;
        }
        RecordUpdate& kept = order_[slot.index];
        kept.text = u.text;
        if (u.setUnit) {
            kept.setUnit = true;
            kept.unit = u.unit;
        }
    }
    // Under a flood the clock decides, not the timer: a loop busy with the
    // flood may run its timers late, and the grids would fall behind.
    if (now - gatheredAt_ >= kFlushMs && now >= holdUntil_) {
        Flush();
        return;
    }
    if (!timer_.isActive())
        timer_.start(static_cast<int>(std::max<qint64>(kFlushMs, holdUntil_ - now)));
}

void UpdateThrottle::Flush() {
    timer_.stop();
    if (order_.empty()) return;
    holdUntil_ = clock_() + kFlushMs;
    // Both lists and the index keep their storage from one write to the
    // next: a flood allocates nothing once every record has been seen.
    ++generation_;
    written_.swap(order_);
    apply_(written_);
    written_.clear();
}

}  // namespace qn
