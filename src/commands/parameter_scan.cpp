#include "commands/parameter_scan.h"

#include <cstdint>
#include <string>

#include "catalogue/gbk.h"
#include "catalogue/ui_text.h"
#include "link/frames.h"

namespace qn {

namespace {

// Why a cell cannot be sent, with the range and resolution of its place.
// A control parameter out of range names the mode whose range it is, and
// says so when the same click changes the mode.
std::string Reason(const Catalogue& cat, int card, const TQNvarobj& rec, const RawValue& raw,
                   bool modeChanged, char sep) {
    const Place place = PlaceOf(cat, card, rec);
    if (raw.fit != Fit::kOutOfRange || !IsControlParameter(rec))
        return TypedRefusal(place, raw.fit, sep);
    const std::string range = PlaceRange(place, sep);
    const std::uint8_t mode = CardControlMode(cat, card);
    const std::string unit = ControlModeDisplay(mode).unit;
    const std::string limits = unit.empty() ? range : range + " " + unit;
    if (!modeChanged) return TextArg(UiText("qn::ParameterScan", "超出范围（%1）"), {limits});
    return TextArg(UiText("qn::ParameterScan", "超出范围（控制模式同时改为 %1，范围为 %2）"),
                   {std::to_string(mode), limits});
}

// The card's records as `from` holds them, to scan into: the scan reads
// the control parameter under the mode just taken from the same grid, and
// what the card reported stays as it was.
Catalogue Scratch(const Catalogue& from, int card) {
    Catalogue scratch;
    for (const auto& [key, r] : from.AddressIndex(card)) {
        scratch.RegisterVariable(r->name, r->group, r->subindex, r->offset, r->datatype, r->caption,
                                 r->value, r->unit, r->scale, r->row, r->kind);
    }
    return scratch;
}

}  // namespace

ParameterScan ScanModifiedParameters(const Catalogue& reported, int card,
                                     const ParameterTexts& texts, char sep) {
    ParameterScan scan;
    if (!Catalogue::ValidCard(card)) return scan;
    Catalogue cat = Scratch(reported, card);
    std::vector<int> groups;  // first-met order
    for (const TQNvarobj* param : ParametersByRow(cat, card)) {
        TQNvarobj* rec = cat.ByAddress(card, param->group, param->subindex);
        const auto text = texts.find(PlaceKey(*param));
        if (!rec || !Writable(*rec) || text == texts.end()) continue;
        // A value never heard from the card, and nothing typed over it.
        if (text->second == kNeverHeardText) continue;
        const RawValue raw = DisplayToRaw(cat, card, *rec, text->second, sep);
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
        // Only the modes the cards have: those the motor panel lists.
        if (IsControlModeParameter(*rec) && !KnownControlMode(std::stoll(next))) {
            scan.unsendable.push_back(
                {ShownCaption(*rec),
                 TextArg(UiText("qn::ParameterScan", "只能是 0 到 %2（没有模式 %1）"),
                         {next, std::to_string(kControlModeCount - 1)})});
            continue;
        }
        if (rec->datatype != dtText &&
            OutsideStatedRange(cat, card, *rec, static_cast<std::uint16_t>(std::stoul(next)))) {
            scan.outside.push_back({ShownCaption(*rec),
                                    ShowRaw(PlaceOf(cat, card, *rec), std::stol(next), sep),
                                    StatedRangeOf(*rec)->text});
        }
        scan.changes.push_back({rec->group, rec->subindex, rec->value, next});
        rec->setValue(next);
        bool met = false;
        for (int g : groups) met = met || g == rec->group;
        if (!met) groups.push_back(rec->group);
    }
    if (!scan.unsendable.empty()) {
        scan.changes.clear();
        scan.outside.clear();
        return scan;
    }
    // A group's frame is packed once all rows are read: the same bytes the
    // last change of the group would have packed, since only rows of a group
    // change its records.
    for (int g : groups) scan.frames.Set(std::to_string(g), BuildGroupFrame(cat, card, g));
    return scan;
}

std::string OutsideStatedText(const std::vector<OutsideStated>& values) {
    std::string text;
    for (const OutsideStated& v : values) {
        if (!text.empty()) text += "\n";
        text += TextArg(UiText("qn::ParameterScan", "%1 %2 超出建议范围 %3"),
                        {v.caption, v.value, v.range});
    }
    return text;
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
