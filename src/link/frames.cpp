#include "link/frames.h"

#include <charconv>

#include "catalogue/conversion.h"
#include "catalogue/numbers.h"

namespace qn {

DeviceFrame CommandFrame(std::uint8_t card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3,
                         std::uint8_t b4, std::uint8_t b5) {
    return {card, code, b2, b3, b4, b5, 0, 0};
}

DeviceFrame RestoreDefaultsFrame(std::uint8_t card) {
    return CommandFrame(card, fc::kRestore, card, 0, kRestoreMarker[0], kRestoreMarker[1]);
}

namespace {

// Frames carry single bytes of the cards' code page. Only ASCII is sent or
// shown as it is; anything else becomes '?' rather than a wrong character.
std::uint8_t TextByte(char32_t c) {
    return c < 0x80 ? static_cast<std::uint8_t>(c) : '?';
}

char ShownChar(std::uint8_t b) {
    return (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '?';
}

// Characters of a UTF-8 text as code points (invalid bytes count as one each).
void AppendCodePoints(const std::string& s, std::vector<char32_t>& out) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t len = 1;
        char32_t cp = lead;
        if (lead >= 0xF0) {
            len = 4;
            cp = lead & 0x07;
        } else if (lead >= 0xE0) {
            len = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xC0) {
            len = 2;
            cp = lead & 0x1F;
        }
        if (i + len > s.size()) len = 1;
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(len == 1 ? lead : cp);
        i += len;
    }
}

// Three bytes of a text field; a zero byte ends the text (the packer pads with zeros).
std::string TextField(const std::uint8_t* p) {
    std::string s;
    for (int i = 0; i < 3 && p[i] != 0; ++i) s.push_back(ShownChar(p[i]));
    return s;
}

}  // namespace

bool PackRecord(const TQNvarobj& rec, std::uint8_t* payload) {
    if (rec.datatype == dtText) {
        std::vector<char32_t> chars;
        AppendCodePoints(rec.value, chars);
        AppendCodePoints(rec.unit, chars);
        for (int i = 0; i < 6; ++i)
            payload[i] = i < static_cast<int>(chars.size()) ? TextByte(chars[i]) : 0;
        return true;
    }
    if (rec.datatype != dtByte && rec.datatype != dtWord && rec.datatype != dtLowNibble &&
        rec.datatype != dtHighNibble)
        return true;
    const int off = rec.offset;
    const int width = rec.datatype == dtWord ? 2 : 1;
    if (off < 0 || off + width > 6) return true;  // outside the payload: nothing to pack
    const auto v = ParseInt32(rec.value);
    if (!v) return false;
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
    for (std::size_t pos = 0; pos + 8 <= bytes.size(); pos += 8) {
        const std::uint8_t* f = bytes.data() + pos;
        const int card = f[0];
        if (card < 1 || card > kCardCount || f[1] < fc::kReport) break;
        const int group = f[1] - fc::kReport;
        for (int sub = 0; sub <= 5; ++sub) {
            TQNvarobj* rec = cat.ByAddress(card, group, sub);
            if (!rec) continue;
            if (!UnpackRecord(*rec, f + 2)) continue;
            DisplayText shown = RawToDisplay(cat, card, *rec, sep);
            RecordUpdate& u = out.emplace_back();
            u.card = card;
            u.group = group;
            u.subindex = sub;
            u.record = rec;
            u.text = std::move(shown.text);
            if (rec->datatype == dtText) {
                u.setUnit = true;
                u.unit = rec->unit;
            } else if (!shown.unit.empty()) {
                u.setUnit = true;
                u.unit = std::move(shown.unit);
            }
        }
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
