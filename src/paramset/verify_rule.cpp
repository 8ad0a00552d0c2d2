/*
 * Compares what a card reports after a write with what it should hold. VerifyWrites rebuilds the
 * expected state in a second catalogue, first copying the reported values and then unpacking the
 * written frames over them, and compares the two record by record for the groups written.
 */
#include "paramset/verify_rule.h"

#include <algorithm>
#include <set>

#include "catalogue/conversion.h"

namespace qn {

std::vector<VerifiedParameter> VerifyWrites(const Catalogue& reported, int card,
                                            const std::vector<DeviceFrame>& writes, char sep) {
    std::vector<VerifiedParameter> out;
    if (!Catalogue::ValidCard(card)) return out;
    // What the card holds if it stored every frame as it came: its reported
    // values with the frames unpacked over them, as a card unpacks a write.
    Catalogue sent = Catalogue::Standard();
    for (const auto& [key, rec] : reported.AddressIndex(card)) {
        if (!rec) continue;
        if (TQNvarobj* s = sent.ByAddress(card, rec->group, rec->subindex)) {
            // Anything a frame does not set stays equal to the report and so cannot show up as a
            // difference.
            s->value = rec->value;
            s->unit = rec->unit;
        }
    }
    std::set<int> groups;
    for (const DeviceFrame& f : writes) {
        if (f[0] != card || f[1] < fc::kWriteGroup || f[1] >= fc::kReport) continue;
        // Code 0x42 is group 2.
        const int group = f[1] - fc::kWriteGroup;
        UnpackGroup(sent, card, group, f);
        groups.insert(group);
    }
    for (const auto& [key, rec] : reported.AddressIndex(card)) {
        if (!rec || rec->kind != kParameter || !groups.count(rec->group)) continue;
        const TQNvarobj* s = sent.ByAddress(card, rec->group, rec->subindex);
        if (!s) continue;
        // `same` rests on the stored value and unit, not on the two display texts.
        out.push_back({rec, RawToDisplay(sent, card, *s, sep).text,
                       RawToDisplay(reported, card, *rec, sep).text,
                       s->value == rec->value && s->unit == rec->unit});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.record->row < b.record->row; });
    return out;
}

}  // namespace qn
