#include "catalogue/gbk.h"

namespace qn {
namespace {

// Length in bytes of the UTF-8 sequence that starts with `lead`; a stray
// continuation or invalid byte counts as a sequence of one.
std::size_t Utf8SeqLen(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

std::size_t GbkLength(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        n += lead < 0x80 ? 1 : 2;
        i += Utf8SeqLen(lead);
    }
    return n;
}

std::string GbkFit(std::string_view utf8, std::size_t limit) {
    std::size_t bytes = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t w = lead < 0x80 ? 1 : 2;
        std::size_t len = Utf8SeqLen(lead);
        if (i + len > utf8.size()) len = utf8.size() - i;
        if (bytes + w > limit) break;
        bytes += w;
        i += len;
    }
    return std::string(utf8.substr(0, i));
}

}  // namespace qn
