#include "commands/parameter_scan.h"

#include <cstdint>

#include "catalogue/gbk.h"
#include "link/frames.h"

namespace qn {

bool FitsPlace(const TQNvarobj& rec, const RawValue& raw) {
    if (rec.datatype == dtText) return true;
    if (!raw.number || !raw.fits16) return false;
    // With fits16 the raw text is the product itself for 0..65535 and the
    // product + 65536 for a negative one; a negative product is 32768 or
    // more here, so byte and nibble need no sign of their own.
    const unsigned long v = std::stoul(raw.raw);
    switch (rec.datatype) {
        case dtByte:
            return v <= 0xFF;
        case dtLowNibble:
        case dtHighNibble:
            return v <= 0x0F;
        default:
            return true;  // a word takes -32768..65535
    }
}

ParameterScan ScanModifiedParameters(Catalogue& cat, int card,
                                     const std::vector<std::string>& column2, char sep) {
    ParameterScan scan;
    if (!Catalogue::ValidCard(card)) return scan;
    std::vector<int> groups;  // first-met order
    for (std::size_t r = 1; r < column2.size(); ++r) {
        TQNvarobj* rec = cat.ByRow(card, static_cast<int>(r), kParameter);
        if (!rec) continue;
        const RawValue raw = DisplayToRaw(cat, card, *rec, column2[r], sep);
        if (!FitsPlace(*rec, raw)) {
            scan.unsendable.push_back(rec->caption);
            continue;  // later rows are still read, so one message names them all
        }
        // The record holds its value cut to its byte limit; so does the
        // comparison, or a long text would count as changed at every click.
        const std::string next = GbkFit(raw.raw, kValueBytes);
        if (next == rec->value) continue;
        scan.changes.push_back({rec->group, rec->subindex, rec->value, next});
        rec->setValue(next);
        bool met = false;
        for (int g : groups) met = met || g == rec->group;
        if (!met) groups.push_back(rec->group);
    }
    if (!scan.unsendable.empty()) {
        UndoParameterChanges(cat, card, scan.changes);
        scan.changes.clear();
        return scan;
    }
    // A group's frame is packed once all rows are read: the same bytes the
    // last change of the group would have packed, since only rows of a group
    // change its records.
    for (int g : groups) scan.frames.Set(std::to_string(g), BuildGroupFrame(cat, card, g));
    return scan;
}

void UndoParameterChanges(Catalogue& cat, int card, const std::vector<ParameterChange>& changes) {
    // Backwards, so that a record changed twice ends at its first value.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        TQNvarobj* rec = cat.ByAddress(card, it->group, it->subindex);
        if (rec && rec->value == it->after) rec->setValue(it->before);
    }
}

std::string UnsendableMessage(const std::vector<std::string>& captions) {
    std::string names;
    for (const std::string& c : captions) {
        if (!names.empty()) names += "、";
        names += c;
    }
    return "以下参数不是数字或超出范围：" + names + "。未发送任何参数，请改正后再发送！";
}

}  // namespace qn
