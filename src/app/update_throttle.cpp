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
    for (const RecordUpdate& u : updates) {
        const auto [it, fresh] = at_.try_emplace(u.record, order_.size());
        if (fresh) {
            order_.push_back(u);
            continue;
        }
        RecordUpdate& kept = order_[it->second];
        kept.text = u.text;
        if (u.setUnit) {
            kept.setUnit = true;
            kept.unit = u.unit;
        }
    }
    if (!timer_.isActive())
        timer_.start(static_cast<int>(std::max<qint64>(kFlushMs, holdUntil_ - now)));
}

void UpdateThrottle::Flush() {
    timer_.stop();
    if (order_.empty()) return;
    holdUntil_ = clock_() + kFlushMs;
    std::vector<RecordUpdate> out;
    out.swap(order_);
    at_.clear();
    apply_(out);
}

}  // namespace qn
