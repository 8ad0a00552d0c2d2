#include "curves/curve_store.h"

#include <algorithm>

#include "catalogue/numbers.h"
#include "catalogue/record_update.h"

namespace qn {

int CurveStore::Feed(const std::vector<RecordUpdate>& updates, std::int64_t nowMs, char /*sep*/,
                     std::int64_t wallNowMs) {
    int taken = 0;
    for (const RecordUpdate& u : updates) {
        if (u.card < 1 || u.card > kCurveCardCount) continue;
        if (u.record && u.record->kind != kLive) continue;
        const auto variable = CurveVariableAt(u.group, u.subindex);
        if (!variable) continue;
        // The number itself: the text is the grid's, in the window's
        // decimal separator, and never read back.
        const std::optional<double> value = u.number;
        if (!value) continue;
        std::int64_t at = nowMs;
        if (wallNowMs != 0 && u.arrivedMs != 0) {
            at = nowMs - std::max<std::int64_t>(0, wallNowMs - u.arrivedMs);
            at = std::max(at, lastSampleMs_[static_cast<std::size_t>(u.card - 1)]);
        }
        Add(u.card, *variable, at, *value);
        ++taken;
    }
    return taken;
}

void CurveStore::Add(int card, int variable, std::int64_t nowMs, double value) {
    rings_.at(card - 1).at(variable).Push(nowMs, value);
    const auto c = static_cast<std::size_t>(card - 1);
    lastSampleMs_[c] = std::max(lastSampleMs_[c], nowMs);
    sampled_[c] = true;
    ++version_;
}

void CurveStore::Break(int card, std::int64_t nowMs) {
    if (card < 1 || card > kCurveCardCount) return;
    const auto c = static_cast<std::size_t>(card - 1);
    if (!sampled_[c]) return;  // nothing drawn since the last break to cut
    sampled_[c] = false;
    std::deque<std::int64_t>& b = breaks_[c];
    // No earlier than the card's last sample, so that it falls after it.
    b.push_back(std::max(nowMs, lastSampleMs_[c]));
    // Every break follows a sample of its own: as many as a ring has slots
    // reach back as far as the samples do.
    while (b.size() > kRingCapacity) b.pop_front();
    ++version_;
}

std::vector<std::int64_t> CurveStore::Breaks(int card, std::int64_t fromMs,
                                             std::int64_t toMs) const {
    std::vector<std::int64_t> out;
    for (const std::int64_t t : breaks_.at(card - 1))
        if (t >= fromMs && t <= toMs) out.push_back(t);
    return out;
}

std::size_t CurveStore::bytes() const {
    std::size_t n = 0;
    for (const auto& card : rings_)
        for (const SampleRing& r : card) n += r.bytes();
    for (const auto& b : breaks_) n += b.size() * sizeof(std::int64_t);
    return n;
}

}  // namespace qn
