// DecodeFrames on any bytes, for every card, with both decimal separators.
//
// Properties:
// - frames are applied exactly up to the first whole frame with a bad header
//   (card outside 1..4 or code below 0x80); a tail of fewer than 8 bytes and
//   everything after a bad header leave the records untouched;
// - every update names the record of its frame's card and group, in ascending
//   subindex order;
// - a numeric record's value is the decimal text of an integer that fits its
//   width, packs back into the bytes it came from, and its display text reads
//   back (DisplayToRaw) to the same raw value;
// - a text record's value and unit are well-formed UTF-8 within their limits;
// - one call over all frames gives what one call per frame gives, and the
//   comma separator gives the same texts with a comma.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "catalogue/numbers.h"
#include "fuzz_catalogue.h"
#include "fuzz_check.h"
#include "fuzz_text.h"
#include "link/frames.h"

namespace {

using qn::Catalogue;
using qn::RecordUpdate;
using qn::TQNvarobj;

bool GoodHeader(const std::uint8_t* f) {
    return f[0] >= 1 && f[0] <= qn::kCardCount && f[1] >= qn::fc::kReport;
}

bool Numeric(const TQNvarobj& r) {
    return r.datatype == qn::dtByte || r.datatype == qn::dtWord || r.datatype == qn::dtLowNibble ||
           r.datatype == qn::dtHighNibble;
}

long MaxOf(const TQNvarobj& r) {
    switch (r.datatype) {
        case qn::dtByte:
            return 0xFF;
        case qn::dtWord:
            return 0xFFFF;
        default:
            return 0x0F;
    }
}

// The record's value packed alone must give the bits of the frame it came from.
void CheckPacksBack(const TQNvarobj& r, const std::uint8_t* frame) {
    std::uint8_t payload[6] = {};
    FUZZ_CHECK(qn::PackRecord(r, payload), "value %s of %d-%d does not pack", r.value.c_str(),
               r.group, r.subindex);
    const std::uint8_t* got = frame + 2;
    const int off = r.offset;
    switch (r.datatype) {
        case qn::dtByte:
            FUZZ_CHECK(payload[off] == got[off], "byte %d-%d", r.group, r.subindex);
            break;
        case qn::dtWord:
            FUZZ_CHECK(payload[off] == got[off] && payload[off + 1] == got[off + 1], "word %d-%d",
                       r.group, r.subindex);
            break;
        case qn::dtLowNibble:
            FUZZ_CHECK((payload[off] & 0x0F) == (got[off] & 0x0F), "low nibble %d-%d", r.group,
                       r.subindex);
            break;
        case qn::dtHighNibble:
            FUZZ_CHECK((payload[off] >> 4) == (got[off] >> 4), "high nibble %d-%d", r.group,
                       r.subindex);
            break;
    }
}

// What one decoded frame did to the records of catalogue `cat`.
void CheckFrameUpdates(const Catalogue& cat, const std::uint8_t* frame,
                       std::span<const RecordUpdate> ups, char sep) {
    const int card = frame[0];
    const int group = frame[1] - qn::fc::kReport;
    int lastSub = -1;
    for (const RecordUpdate& u : ups) {
        FUZZ_CHECK(u.card == card && u.group == group, "update %d/%d from frame %d/%d", u.card,
                   u.group, card, group);
        FUZZ_CHECK(u.subindex > lastSub && u.subindex <= 5, "subindex %d after %d", u.subindex,
                   lastSub);
        lastSub = u.subindex;
        FUZZ_CHECK(u.record && u.record == cat.ByAddress(card, group, u.subindex),
                   "update's record is not %d-%d of card %d", group, u.subindex, card);
        const TQNvarobj& r = *u.record;
        if (r.datatype == qn::dtText) {
            FUZZ_CHECK(u.text == r.value && u.setUnit && u.unit == r.unit, "text update");
            FUZZ_CHECK(qnfuzz::ValidUtf8(r.value) && qnfuzz::ValidUtf8(r.unit),
                       "text is not UTF-8");
            FUZZ_CHECK(qn::GbkLength(r.value) <= qn::kValueBytes &&
                           qn::GbkLength(r.unit) <= qn::kUnitBytes,
                       "text over its limit");
            continue;
        }
        FUZZ_CHECK(Numeric(r), "datatype %d decoded", r.datatype);
        const auto v = qn::ParseInt32(r.value);
        FUZZ_CHECK(v && *v >= 0 && *v <= MaxOf(r), "value '%s' out of its width", r.value.c_str());
        CheckPacksBack(r, frame);
        FUZZ_CHECK(!u.text.empty(), "empty display text for %d-%d", group, u.subindex);
        FUZZ_CHECK(!u.setUnit || qn::IsControlParameter(r), "a unit for a plain number");
        const qn::RawValue back = qn::DisplayToRaw(cat, card, r, u.text, sep);
        FUZZ_CHECK(back.number && back.fits && back.raw == r.value, "'%s' reads back as %s, not %s",
                   u.text.c_str(), back.raw.c_str(), r.value.c_str());
    }
}

bool SameRecords(const Catalogue& a, const Catalogue& b) {
    for (int card = 1; card <= qn::kCardCount; ++card) {
        const auto& ia = a.AddressIndex(card);
        const auto& ib = b.AddressIndex(card);
        for (std::size_t i = 0; i < ia.size(); ++i)
            if (ia[i].second->value != ib[i].second->value ||
                ia[i].second->unit != ib[i].second->unit)
                return false;
    }
    return true;
}

std::string WithComma(std::string s) {
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Catalogue fresh = Catalogue::Standard();
    static Catalogue whole = Catalogue::Standard();
    static Catalogue stepped = Catalogue::Standard();
    static Catalogue comma = Catalogue::Standard();
    qnfuzz::ResetRecords(whole, fresh);
    qnfuzz::ResetRecords(stepped, fresh);
    qnfuzz::ResetRecords(comma, fresh);
    const std::span<const std::uint8_t> bytes(data, size);

    std::size_t good = 0;
    while ((good + 1) * 8 <= size && GoodHeader(data + good * 8)) ++good;

    // One call over everything.
    std::vector<RecordUpdate> all;
    const int applied = qn::DecodeFrames(whole, bytes, '.', all);
    FUZZ_CHECK(applied >= 0 && static_cast<std::size_t>(applied) == good,
               "%d frames applied, %zu before the first bad header", applied, good);

    // One call per frame, checking each frame's updates as they are made.
    std::vector<RecordUpdate> steps;
    bool touched[qn::kCardCount + 1][256] = {};
    for (std::size_t i = 0; (i + 1) * 8 <= size; ++i) {
        const std::uint8_t* f = data + i * 8;
        const std::size_t before = steps.size();
        const int n = qn::DecodeFrames(stepped, bytes.subspan(i * 8, 8), '.', steps);
        if (i == good) {
            FUZZ_CHECK(n == 0 && steps.size() == before, "frame %zu with a bad header applied", i);
            break;
        }
        FUZZ_CHECK(n == 1, "valid frame %zu not applied", i);
        touched[f[0]][f[1] - qn::fc::kReport] = true;
        CheckFrameUpdates(stepped, f, std::span(steps).subspan(before), '.');
    }
    FUZZ_CHECK(steps.size() == all.size(), "%zu updates one by one, %zu in one call", steps.size(),
               all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const RecordUpdate& a = all[i];
        const RecordUpdate& b = steps[i];
        FUZZ_CHECK(a.card == b.card && a.group == b.group && a.subindex == b.subindex &&
                       a.text == b.text && a.setUnit == b.setUnit && a.unit == b.unit,
                   "update %zu differs between one call and one call per frame", i);
    }
    FUZZ_CHECK(SameRecords(whole, stepped), "records differ between the two ways");

    // Records of groups that no applied frame carried keep their values.
    for (int card = 1; card <= qn::kCardCount; ++card) {
        const auto& now = whole.AddressIndex(card);
        const auto& was = fresh.AddressIndex(card);
        for (std::size_t i = 0; i < now.size(); ++i) {
            const TQNvarobj& r = *now[i].second;
            if (r.group >= 0 && r.group < 256 && touched[card][r.group]) continue;
            FUZZ_CHECK(r.value == was[i].second->value && r.unit == was[i].second->unit,
                       "record %d-%d of card %d changed without a frame", r.group, r.subindex,
                       card);
        }
    }

    // The comma locale: the same decoding, the separator swapped.
    std::vector<RecordUpdate> commas;
    FUZZ_CHECK(qn::DecodeFrames(comma, bytes, ',', commas) == applied, "comma: frames applied");
    FUZZ_CHECK(commas.size() == all.size(), "comma: number of updates");
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool text = all[i].record->datatype == qn::dtText;
        FUZZ_CHECK(commas[i].text == (text ? all[i].text : WithComma(all[i].text)),
                   "comma: '%s' against '%s'", commas[i].text.c_str(), all[i].text.c_str());
    }
    FUZZ_CHECK(SameRecords(whole, comma), "records differ with the comma separator");
    return 0;
}
