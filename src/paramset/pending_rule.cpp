/*
 * Decides which grid cells would change the card if they were sent. ScanPending first settles the
 * control mode, then takes each writable record that has a text through SendPlace and CellPending.
 * That order matters, because the control parameter's place depends on the mode. The result holds
 * plain pointers to records, not copies.
 */
#include "paramset/pending_rule.h"

#include "catalogue/numbers.h"

namespace qn {

std::uint8_t ModeInForce(std::string_view modeCell, std::uint8_t fallback, char sep) {
    const TypedNumber t = ReadTyped(Place{dtByte, 1, 0}, modeCell, sep);
    return t.fit == Fit::kFits ? static_cast<std::uint8_t>(t.raw) : fallback;
}

Place SendPlace(const Catalogue& cat, int card, const TQNvarobj& rec, std::uint8_t modeInForce) {
    if (!IsControlParameter(rec)) return PlaceOf(cat, card, rec);
    Place p = ControlParameterPlace(modeInForce);
    // The mode decides the rest of the place; the datatype stays the record's own.
    p.datatype = rec.datatype;
    return p;
}

bool CellPending(const Place& place, std::string_view cell, std::string_view reportedRaw,
                 char sep) {
    // Nothing typed over a value never heard: nothing to send.
    if (cell == kNeverHeardText) return false;
    const TypedNumber t = ReadTyped(place, cell, sep);
    if (t.fit != Fit::kFits) return true;
    const auto reported = ParseInt32(reportedRaw);
    // With no integer reported there is nothing to match, so the cell counts as pending.
    return !reported || static_cast<std::int64_t>(t.raw) != *reported;
}

PendingScan ScanPending(const Catalogue& reported, int card, const ParameterTexts& texts,
                        char sep) {
    PendingScan scan;
    if (!Catalogue::ValidCard(card)) return scan;
    scan.mode = CardControlMode(reported, card);
    // A mode text that does not fit a byte leaves the reported mode in force.
    if (const auto mode = texts.find({0, 2}); mode != texts.end())
        scan.mode = ModeInForce(mode->second, scan.mode, sep);
    for (const TQNvarobj* rec : ParametersByRow(reported, card)) {
        const auto text = texts.find(PlaceKey(*rec));
        if (!Writable(*rec) || text == texts.end()) continue;
        const Place place = SendPlace(reported, card, *rec, scan.mode);
        if (CellPending(place, text->second, rec->value, sep)) {
            scan.cells.push_back({rec, RawToDisplay(reported, card, *rec, sep).text});
        }
    }
    return scan;
}

}  // namespace qn
