#include "commands/parameter_scan.h"

#include <cstdint>
#include <string>

#include "catalogue/gbk.h"
#include "catalogue/ui_text.h"
#include "link/frames.h"

namespace qn {

namespace {

// Why a cell cannot be sent. A control parameter out of range names the
// mode whose range it is, and says so when the same click changes the mode.
std::string Reason(const Catalogue& cat, int card, const TQNvarobj& rec, const RawValue& raw,
                   bool modeChanged, char sep) {
    if (!raw.number) return UiText("qn::ParameterScan", "不是数字");
    const std::string range = PlaceRange(PlaceOf(cat, card, rec), sep);
    if (!IsControlParameter(rec))
        return TextArg(UiText("qn::ParameterScan", "超出范围（%1）"), {range});
    const std::uint8_t mode = CardControlMode(cat, card);
    const std::string unit = ControlModeDisplay(mode).unit;
    const std::string limits = unit.empty() ? range : range + " " + unit;
    if (!modeChanged) return TextArg(UiText("qn::ParameterScan", "超出范围（%1）"), {limits});
    return TextArg(UiText("qn::ParameterScan", "超出范围（控制模式同时改为 %1，范围为 %2）"),
                   {std::to_string(mode), limits});
}

}  // namespace

ParameterScan ScanModifiedParameters(Catalogue& cat, int card,
                                     const std::vector<std::string>& column2, char sep) {
    ParameterScan scan;
    if (!Catalogue::ValidCard(card)) return scan;
    std::vector<int> groups;  // first-met order
    for (std::size_t r = 1; r < column2.size(); ++r) {
        TQNvarobj* rec = cat.ByRow(card, static_cast<int>(r), kParameter);
        if (!rec || !Writable(*rec)) continue;
        const RawValue raw = DisplayToRaw(cat, card, *rec, column2[r], sep);
        if (!raw.fits) {
            bool modeChanged = false;
            for (const ParameterChange& c : scan.changes)
                modeChanged = modeChanged || (c.group == 0 && c.subindex == 2);
            scan.unsendable.push_back(
                {ShownCaption(*rec), Reason(cat, card, *rec, raw, modeChanged, sep)});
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

std::string UnsendableMessage(const std::vector<Unsendable>& cells) {
    std::string text =
        UiText("qn::ParameterScan", "以下参数不能发送，未发送任何参数，请改正后再发送：");
    // The caption and why, in the order the language puts them.
    const std::string line = UiText("qn::ParameterScan", "%1%2");
    for (const Unsendable& c : cells) text += "\n" + TextArg(line, {c.caption, c.reason});
    return text;
}

}  // namespace qn
