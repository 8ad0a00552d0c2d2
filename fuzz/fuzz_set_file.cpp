// The parameter file's reader and its check against a card's records.
//
// Input: one byte (the card, and the control mode 0 to 6 the grid holds),
// then the file's bytes.
//
// Properties:
// - whatever the bytes, the check keeps every problem of the reading, takes
//   at most one value per record, never the version or the card number;
// - every value it takes is one the card shows back as itself: shown at its
//   place and read again as a typed value, it is the same raw value;
// - a file it takes without a problem names a card 1 to 4; once its values
//   stand in the card's records, a save of them reads back, checked again,
//   to exactly those values, with no parameter missing.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "fuzz_catalogue.h"
#include "fuzz_check.h"
#include "paramset/set_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const qn::Catalogue fresh = qn::Catalogue::Standard();
    static qn::Catalogue cat = qn::Catalogue::Standard();
    qnfuzz::ResetRecords(cat, fresh);
    const int card = 1 + (data[0] & 3);
    // The cards have modes 0 to 6 only (they ignore a write of any other),
    // so a card's grid never holds another one.
    const auto mode = static_cast<std::uint8_t>((data[0] >> 2) % qn::kControlModeCount);
    cat.ByAddress(card, 0, 2)->value = std::to_string(mode);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const qn::SetFile file = qn::ReadSetFile(bytes);
    const qn::SetFileCheck check = qn::CheckSetFile(cat, card, file, mode);
    FUZZ_CHECK(check.problems.size() >= file.problems.size(), "a reading problem was dropped");
    std::set<const qn::TQNvarobj*> seen;
    for (const qn::SetFileValue& v : check.values) {
        FUZZ_CHECK(qn::LoadedFromSetFile(*v.record), "%s is never loaded", v.record->name.c_str());
        FUZZ_CHECK(seen.insert(v.record).second, "%s taken twice", v.record->name.c_str());
        const std::string shown = qn::ShowRaw(v.place, v.raw, '.');
        const qn::TypedNumber back = qn::ReadTyped(v.place, shown, '.');
        FUZZ_CHECK(back.fit == qn::Fit::kFits && back.raw == v.raw,
                   "%s raw %u shows '%s', which does not read back", v.record->name.c_str(), v.raw,
                   shown.c_str());
    }
    if (!check.ok()) return 0;
    FUZZ_CHECK(qn::Catalogue::ValidCard(check.fileCard), "taken from card %d", check.fileCard);

    for (const qn::SetFileValue& v : check.values)
        cat.ByAddress(card, v.record->group, v.record->subindex)->value = std::to_string(v.raw);
    const std::string saved = qn::FormatSetFile(cat, card, {"qnpmsm fuzz", check.fileCard, "now"});
    const qn::SetFileCheck again =
        qn::CheckSetFile(cat, card, qn::ReadSetFile(saved), qn::CardControlMode(cat, card));
    FUZZ_CHECK(again.ok(), "a saved file is refused: %s",
               qn::SetFileProblemsText(again.problems).c_str());
    FUZZ_CHECK(again.missing.empty(), "a saved file misses %zu parameters", again.missing.size());
    FUZZ_CHECK(again.fileCard == check.fileCard, "card %d saved as %d", check.fileCard,
               again.fileCard);
    for (const qn::SetFileValue& v : again.values) {
        FUZZ_CHECK(std::to_string(v.raw) == v.record->value, "%s was %s, reads back as %u",
                   v.record->name.c_str(), v.record->value.c_str(), v.raw);
    }
    return 0;
}
