// Raw values to display texts and back, for every record of the catalogue
// under any control mode, and for records of any scale.
//
// Input: record, card, control mode, flags, raw word, a 32-bit number (a
// scale, or an odd stored mode), then the typed text.
//
// Properties:
// - a raw value 0..65535 shown by RawToDisplay reads back through
//   DisplayToRaw to itself, and fits where the card can report it (a byte
//   0..255, a nibble 0..15, any word); any 32-bit stored value reads back to
//   its low 16 bits;
// - a typed text that DisplayToRaw takes as a fitting number gives a raw value
//   that survives the same trip; a text that is no number gives "0";
// - every typed number it takes as fitting reads back as itself: packed at
//   its place in a frame, unpacked as the card reports it and shown, it is
//   the typed number rounded to the factor, at the decimals shown; a word
//   fits only within -32768..32767 after its factor, a byte 0..255, a
//   nibble 0..15;
// - DisplayToRaw always gives an unsigned decimal 0..65535 for a number
//   record, the text unchanged for a text record;
// - with any scale (zero and negative included) nothing crashes and every
//   display text is a number in the parser's grammar, or empty for scale 0.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "catalogue/numbers.h"
#include "fuzz_catalogue.h"
#include "fuzz_check.h"
#include "link/frames.h"

namespace {

using qn::TQNvarobj;

bool IsRawWord(const std::string& raw) {
    const auto v = qn::ParseInt32(raw);
    return v && *v >= 0 && *v <= 0xFFFF && std::to_string(*v) == raw;
}

void CheckRoundTrip(const qn::Catalogue& cat, int card, TQNvarobj& rec, std::int64_t stored,
                    char sep) {
    rec.setValue(std::to_string(stored));
    const qn::DisplayText shown = qn::RawToDisplay(cat, card, rec, sep);
    if (rec.scale == 0 && !qn::IsControlParameter(rec)) {
        FUZZ_CHECK(shown.text.empty(), "scale 0 shows '%s'", shown.text.c_str());
        return;
    }
    const auto parsed = qn::ParseDecimal(shown.text, sep);
    FUZZ_CHECK(parsed, "display text '%s' does not parse", shown.text.c_str());
    // Only the catalogue's own scales promise the trip back; any other divisor
    // may lose digits at two decimals.
    const int s = rec.scale;
    const bool exact = qn::IsControlParameter(rec) || s == 1 || s == 10 || s == 100 ||
                       (s == 10000 && (rec.group == 48 || rec.group == 49));
    if (!exact) return;
    const qn::RawValue back = qn::DisplayToRaw(cat, card, rec, shown.text, sep);
    FUZZ_CHECK(back.number, "'%s' does not read back as a number", shown.text.c_str());
    // A value the card can report at this place fits when typed back; a
    // byte or a nibble reports nothing beyond its width.
    const std::uint16_t low = qn::Low16(stored);
    const bool reportable = rec.datatype == qn::dtByte ? low <= 0xFF
                            : rec.datatype == qn::dtLowNibble || rec.datatype == qn::dtHighNibble
                                ? low <= 0x0F
                                : true;
    if (reportable)
        FUZZ_CHECK(back.fits, "'%s', as the card reports it, does not fit", shown.text.c_str());
    FUZZ_CHECK(back.raw == std::to_string(qn::Low16(stored)),
               "stored %lld shows '%s', which reads back as %s", static_cast<long long>(stored),
               shown.text.c_str(), back.raw.c_str());
}

// What the card does with an accepted typed number: keeps it at its place,
// reports it back, and the program shows it.
void CheckTypedReadsBack(const qn::Catalogue& cat, int card, const TQNvarobj& rec,
                         std::string_view typed, const std::string& raw, char sep) {
    const qn::Place place = qn::PlaceOf(cat, card, rec);
    const auto x = qn::ParseDecimal(typed, sep);
    FUZZ_CHECK(x && place.factor != 0, "'%s' fits with no number or a factor of 0",
               std::string(typed).c_str());
    const auto product = qn::ScaleRound(place.factor, *x);
    FUZZ_CHECK(product, "'%s' fits beyond any range", std::string(typed).c_str());

    TQNvarobj held = rec;
    held.offset = 0;
    held.setValue(raw);
    std::uint8_t payload[6] = {};
    FUZZ_CHECK(qn::PackRecord(held, payload), "raw '%s' does not pack", raw.c_str());
    FUZZ_CHECK(qn::UnpackRecord(held, payload), "raw '%s' does not unpack", raw.c_str());
    const std::string shown = qn::RawToDisplay(cat, card, held, sep).text;
    const auto back = qn::ParseDecimal(shown, sep);
    FUZZ_CHECK(back, "card shows '%s', no number", shown.c_str());
    // The typed number at the factor's resolution ...
    const long double rounded =
        static_cast<long double>(*product) / static_cast<long double>(place.factor);
    FUZZ_CHECK(std::fabs(rounded - static_cast<long double>(*x)) <=
                   0.5L / std::fabs(static_cast<long double>(place.factor)) * (1 + 1e-12L),
               "'%s' rounds to %Lg", std::string(typed).c_str(), rounded);
    // ... is what the card shows back, at the decimals shown.
    const long double half = 0.5L * std::pow(10.0L, -place.decimals);
    FUZZ_CHECK(std::fabs(static_cast<long double>(*back) - rounded) <=
                   half * (1 + 1e-9L) + std::fabs(rounded) * 1e-15L,
               "'%s' (raw %s) is shown back as '%s'", std::string(typed).c_str(), raw.c_str(),
               shown.c_str());
    // A word, byte or nibble takes no more than it can show back.
    const bool narrow = rec.datatype == qn::dtByte || rec.datatype == qn::dtLowNibble ||
                        rec.datatype == qn::dtHighNibble;
    const std::int64_t highest = rec.datatype == qn::dtByte ? 0xFF : narrow ? 0x0F : 32767;
    FUZZ_CHECK(*product >= (narrow ? 0 : -32768) && *product <= highest, "'%s' fits as %lld",
               std::string(typed).c_str(), static_cast<long long>(*product));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHead = 10;
    if (size < kHead) return 0;
    const int which = data[0];
    const int card = data[1] % qn::kCardCount + 1;
    const std::uint8_t mode = data[2];
    const std::uint8_t flags = data[3];
    const std::uint16_t raw = static_cast<std::uint16_t>(data[4] | (data[5] << 8));
    std::int32_t number;
    std::memcpy(&number, data + 6, sizeof number);
    const std::string_view typed(reinterpret_cast<const char*>(data + kHead), size - kHead);
    const char sep = (flags & 1) ? ',' : '.';

    static const qn::Catalogue fresh = qn::Catalogue::Standard();
    static qn::Catalogue cat = qn::Catalogue::Standard();
    qnfuzz::ResetRecords(cat, fresh);
    // The stored control mode: a plain mode byte, or any 32-bit number (its low
    // byte counts).
    TQNvarobj* modeRec = cat.ByAddress(card, 0, 2);
    modeRec->setValue((flags & 2) ? std::to_string(number) : std::to_string(mode));

    const auto& records = cat.AddressIndex(card);
    TQNvarobj custom;
    TQNvarobj* rec;
    if (which < static_cast<int>(records.size())) {
        rec = records[which].second;
        if (rec == modeRec) return 0;  // its value is the mode chosen above
    } else {
        // A record of any scale and place, to find what the catalogue's own
        // scales do not reach.
        custom.group = data[4] % 64;
        custom.subindex = data[5] % 6;
        custom.datatype = (flags & 4) ? qn::dtByte : qn::dtWord;
        custom.scale = number;
        rec = &custom;
    }

    if (rec->datatype == qn::dtText) {
        const qn::RawValue r = qn::DisplayToRaw(cat, card, *rec, typed, sep);
        FUZZ_CHECK(r.raw == typed && r.number && r.fits, "text record changed the typed text");
        rec->setValue(typed);
        FUZZ_CHECK(qn::RawToDisplay(cat, card, *rec, sep).text == rec->value,
                   "text record shows something else");
        return 0;
    }

    CheckRoundTrip(cat, card, *rec, raw, sep);
    CheckRoundTrip(cat, card, *rec, number, sep);

    const qn::RawValue r = qn::DisplayToRaw(cat, card, *rec, typed, sep);
    FUZZ_CHECK(IsRawWord(r.raw), "raw '%s' is no word", r.raw.c_str());
    if (!r.number || !r.fits) {
        if (!r.number) FUZZ_CHECK(r.raw == "0", "no number, yet raw %s", r.raw.c_str());
        return 0;
    }
    CheckTypedReadsBack(cat, card, *rec, typed, r.raw, sep);
    const auto asStored = qn::ParseInt32(r.raw);
    CheckRoundTrip(cat, card, *rec, *asStored, sep);
    return 0;
}
