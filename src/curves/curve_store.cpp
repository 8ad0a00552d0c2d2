#include "curves/curve_store.h"

#include "catalogue/numbers.h"
#include "catalogue/varobj.h"
#include "link/frames.h"

namespace qn {

int CurveStore::Feed(const std::vector<RecordUpdate>& updates, std::int64_t nowMs, char sep) {
    int taken = 0;
    for (const RecordUpdate& u : updates) {
        if (u.card < 1 || u.card > kCurveCardCount) continue;
        if (u.record && u.record->kind != kLive) continue;
        const auto variable = CurveVariableAt(u.group, u.subindex);
        if (!variable) continue;
        const auto value = ParseDecimal(u.text, sep);
        if (!value) continue;
        Add(u.card, *variable, nowMs, *value);
        ++taken;
    }
    return taken;
}

void CurveStore::Add(int card, int variable, std::int64_t nowMs, double value) {
    rings_.at(card - 1).at(variable).Push(nowMs, value);
    ++version_;
}

std::size_t CurveStore::bytes() const {
    std::size_t n = 0;
    for (const auto& card : rings_)
        for (const SampleRing& r : card) n += r.bytes();
    return n;
}

}  // namespace qn
