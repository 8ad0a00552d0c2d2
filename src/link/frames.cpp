/*
 * Translates between the text values of catalogue records and the eight-byte frames the cards
 * speak, in both directions. A group's records are found by subindex 0 to 5, and each one's
 * datatype and offset say which payload bits it owns. Packing parses the value's text into those
 * bits; unpacking writes them back as decimal text, and DecodeFrames then builds the display
 * updates from the refreshed record. Nothing is kept between calls: all lasting state is in the
 * catalogue.
 */
#include "link/frames.h"

#include <charconv>

#include "catalogue/conversion.h"
#include "catalogue/gbk.h"
#include "catalogue/numbers.h"

namespace qn {

DeviceFrame CommandFrame(std::uint8_t card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3,
                         std::uint8_t b4, std::uint8_t b5) {
    return {card, code, b2, b3, b4, b5, 0, 0};
}

DeviceFrame RestoreDefaultsFrame(std::uint8_t card) {
    // The card number goes out twice, as address and as first payload byte: card 2 gives 02 41 02
    // 00 55 AA 00 00.
    return CommandFrame(card, fc::kRestore, card, 0, kRestoreMarker[0], kRestoreMarker[1]);
}

namespace {

// Texts travel as GBK bytes, the cards' code page. Control bytes are no
// text to show; they stand as '?', one for one, so nothing after them moves.
std::string ShownText(std::string_view gbk) {
    std::string s = GbkToUtf8(gbk);
    // Checking after the conversion is sound because every byte of a multi-byte UTF-8 character is
    // 0x80 or above, so only real ASCII control characters match.
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return s;
}

// Three bytes of a text field; a zero byte ends the text (the packer pads with zeros).
std::string TextField(const std::uint8_t* p) {
    std::size_t n = 0;
    while (n < 3 && p[n] != 0) ++n;
    return ShownText(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace

bool PackRecord(const TQNvarobj& rec, std::uint8_t* payload) {
    if (rec.datatype == dtText) {
        // The GBK bytes of value and unit, zeros after; a two-byte character
        // that would not fit whole is left out rather than sent cut in half.
        const std::string bytes = Utf8ToGbk(GbkFit(rec.value + rec.unit, 6));
        for (std::size_t i = 0; i < 6; ++i)
            payload[i] = i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0;
        return true;
    }
    // True, not false: PackGroup stops at a false, and a record of another datatype must not keep
    // those after it out of the frame.
    if (rec.datatype != dtByte && rec.datatype != dtWord && rec.datatype != dtLowNibble &&
        rec.datatype != dtHighNibble)
        return true;
    const int off = rec.offset;
    const int width = rec.datatype == dtWord ? 2 : 1;
    // A word needs two bytes, so offset 4 is its last place; at 5 its high byte would land past
    // the payload.
    if (off < 0 || off + width > 6) return true;  // outside the payload: nothing to pack
    const auto v = ParseInt32(rec.value);
    if (!v) return false;
    // Through unsigned, a negative value goes out as two's complement: -2 becomes 0xFFFFFFFE and a
    // word sends FE FF. Bits above the field's width are cut off.
    const auto u = static_cast<std::uint32_t>(*v);
    switch (rec.datatype) {
        case dtByte:
            payload[off] = static_cast<std::uint8_t>(u & 0xFF);
            break;
        case dtWord:
            payload[off] = static_cast<std::uint8_t>(u & 0xFF);
            payload[off + 1] = static_cast<std::uint8_t>((u >> 8) & 0xFF);
            break;
        case dtLowNibble:
            // ORed in, so the byte must hold zero or the high nibble already. Where two records
            // share a byte, the high one has to be packed first: 3 gives 0x30, then a low 5 gives
            // 0x35. The high nibble's plain assignment clears the low four bits.
            payload[off] |= static_cast<std::uint8_t>(u & 0x0F);
            break;
        case dtHighNibble:
            payload[off] = static_cast<std::uint8_t>((u & 0x0F) << 4);
            break;
    }
    return true;
}

bool UnpackRecord(TQNvarobj& rec, const std::uint8_t* payload) {
    if (rec.datatype == dtText) {
        // The split is fixed: bytes 0 to 2 are the value and 3 to 5 the unit, however short either
        // text is.
        rec.setValue(TextField(payload));
        rec.setUnit(TextField(payload + 3));
        return true;
    }
    const int off = rec.offset;
    const int width = rec.datatype == dtWord ? 2 : 1;
    if (off < 0 || off + width > 6) return false;
    unsigned v = 0;
    switch (rec.datatype) {
        case dtByte:
            v = payload[off];
            break;
        case dtWord:
            // Low byte first: DC 05 gives 0x05DC, which is 1500. Values are read as unsigned, so
            // FE FF gives 65534.
            v = payload[off] | (unsigned(payload[off + 1]) << 8);
            break;
        case dtLowNibble:
            v = payload[off] & 0x0F;
            break;
        case dtHighNibble:
            v = payload[off] >> 4;
            break;
        default:
            return false;
    }
    char buf[8];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    rec.value.assign(buf, res.ptr);  // at most five digits: within the value's limit
    return true;
}

DeviceFrame PackGroup(const Catalogue& cat, int card, int group, std::uint8_t code) {
    // Starts as all zeros: bytes no record owns go out as zero, and the low nibble's OR relies on
    // it.
    DeviceFrame f{};
    f[0] = static_cast<std::uint8_t>(card);
    f[1] = code;
    for (int sub = 0; sub <= 5; ++sub) {
        const TQNvarobj* rec = cat.ByAddress(card, group, sub);
        if (!rec) continue;
        if (!PackRecord(*rec, f.data() + 2)) break;
        if (rec->datatype == dtText) break;  // the text took all six bytes
    }
    return f;
}

int UnpackGroup(Catalogue& cat, int card, int group, const DeviceFrame& frame) {
    int n = 0;
    for (int sub = 0; sub <= 5; ++sub) {
        TQNvarobj* rec = cat.ByAddress(card, group, sub);
        if (!rec) continue;
        if (UnpackRecord(*rec, frame.data() + 2)) ++n;
        if (rec->datatype == dtText) break;
    }
    return n;
}

DeviceFrame BuildGroupFrame(const Catalogue& cat, int card, int group) {
    return PackGroup(cat, card, group, static_cast<std::uint8_t>((fc::kWriteGroup + group) & 0xFF));
}

int DecodeFrames(Catalogue& cat, std::span<const std::uint8_t> bytes, char sep,
                 std::vector<RecordUpdate>& out) {
    int frames = 0;
    // Adding to pos rather than subtracting from the size keeps inputs under 8 bytes from wrapping
    // round. With 20 bytes, frames start at 0 and 8.
    for (std::size_t pos = 0; pos + 8 <= bytes.size(); pos += 8) {
        const std::uint8_t* f = bytes.data() + pos;
        const int card = f[0];
        // Stops instead of skipping on: frames carry no start mark, so after a bad one there is
        // nothing by which to find the next boundary.
        if (card < 1 || card > kCardCount || f[1] < fc::kReport) break;
        const int group = f[1] - fc::kReport;
        for (int sub = 0; sub <= 5; ++sub) {
            TQNvarobj* rec = cat.ByAddress(card, group, sub);
            if (!rec) continue;
            // Must come before the conversions below, which read the record's new value.
            if (!UnpackRecord(*rec, f + 2)) continue;
            DisplayText shown = RawToDisplay(cat, card, *rec, sep);
            RecordUpdate& u = out.emplace_back();
            u.card = card;
            u.group = group;
            u.subindex = sub;
            // Points into the catalogue, not at a copy: the update is usable only while that
            // record exists, and a later frame changes what it shows.
            u.record = rec;
            u.text = std::move(shown.text);
            // A text that is no integer counts as 0 here; the text itself is in u.text.
            u.raw = ParseInt32(rec->value).value_or(0);
            u.number = RawToNumber(cat, card, *rec);
            if (rec->datatype == dtText) {
                u.setUnit = true;
                u.unit = rec->unit;
            } else if (!shown.unit.empty()) {
                u.setUnit = true;
                u.unit = std::move(shown.unit);
            }
        }
        // Counted even when the group has no records, so the result can be above zero with nothing
        // appended to `out`.
        ++frames;
    }
    return frames;
}

std::vector<RecordUpdate> DecodeFrames(Catalogue& cat, std::span<const std::uint8_t> bytes,
                                       char sep) {
    std::vector<RecordUpdate> out;
    DecodeFrames(cat, bytes, sep, out);
    return out;
}

std::string FrameHex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s.push_back(' ');
        s.push_back(digits[bytes[i] >> 4]);
        s.push_back(digits[bytes[i] & 0xF]);
    }
    return s;
}

}  // namespace qn
