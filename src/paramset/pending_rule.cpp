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
    return !reported || static_cast<std::int64_t>(t.raw) != *reported;
}

PendingScan ScanPending(const Catalogue& reported, int card, const std::vector<std::string>& texts,
                        char sep) {
    PendingScan scan;
    if (!Catalogue::ValidCard(card)) return scan;
    scan.mode = CardControlMode(reported, card);
    if (const TQNvarobj* mode = reported.ByAddress(card, 0, 2);
        mode && mode->row >= 0 && static_cast<std::size_t>(mode->row) < texts.size()) {
        scan.mode = ModeInForce(texts[static_cast<std::size_t>(mode->row)], scan.mode, sep);
    }
    for (int row = 1; static_cast<std::size_t>(row) < texts.size(); ++row) {
        const TQNvarobj* rec = reported.ByRow(card, row, kParameter);
        if (!rec || !Writable(*rec)) continue;
        const Place place = SendPlace(reported, card, *rec, scan.mode);
        if (CellPending(place, texts[static_cast<std::size_t>(row)], rec->value, sep)) {
            scan.cells.push_back({rec, RawToDisplay(reported, card, *rec, sep).text});
        }
    }
    return scan;
}

}  // namespace qn
