#include "catalogue/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace qn {
namespace {

bool AllAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bytes of the UTF-8 character at the start of `s`: the lead byte and the
// continuation bytes that follow it, at most as many as the lead announces.
// A stray continuation or invalid byte is a character of one byte.
std::size_t Utf8CharLen(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t want = 1;
    if ((lead & 0xE0) == 0xC0) want = 2;
    if ((lead & 0xF0) == 0xE0) want = 3;
    if ((lead & 0xF8) == 0xF0) want = 4;
    std::size_t n = 1;
    while (n < want && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return n;
}

// One iconv conversion. Where iconv refuses input (no such character in the
// target, or bytes that are no character of the source) one '?' stands for
// what `skip` says to pass over, and the conversion goes on after it.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    template <class Skip>
    std::string Run(std::string_view in, Skip skip) {
        std::string out;
        out.reserve(in.size() * 2);
        char* p = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buf[128];
        while (left > 0) {
            std::size_t n = 0;
            if (ok()) {
                char* o = buf;
                std::size_t room = sizeof buf;
                const std::size_t r = iconv(cd_, &p, &left, &o, &room);
                const int err = errno;
                out.append(buf, static_cast<std::size_t>(o - buf));
                if (r != static_cast<std::size_t>(-1) || err == E2BIG) continue;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
                if (left == 0) break;
                n = skip(std::string_view(p, left));
            } else {
                // No converter on this system: ASCII is the same in both, the
                // rest cannot be told.
                if (static_cast<unsigned char>(*p) < 0x80) {
                    out.push_back(*p);
                    ++p;
                    --left;
                    continue;
                }
                n = skip(std::string_view(p, left));
            }
            out.push_back('?');
            n = std::clamp<std::size_t>(n, 1, left);
            p += n;
            left -= n;
        }
        return out;
    }

  private:
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    iconv_t cd_;
};

std::string ToGbk(Converter& c, std::string_view utf8) {
    return c.Run(utf8, Utf8CharLen);
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
    if (AllAscii(utf8)) return std::string(utf8);
    Converter c("GBK", "UTF-8");
    return ToGbk(c, utf8);
}

std::string GbkToUtf8(std::string_view gbk) {
    if (AllAscii(gbk)) return std::string(gbk);
    Converter c("UTF-8", "GBK");
    return c.Run(gbk, [](std::string_view) { return std::size_t{1}; });
}

std::size_t GbkLength(std::string_view utf8) {
    if (AllAscii(utf8)) return utf8.size();
    return Utf8ToGbk(utf8).size();
}

std::string GbkFit(std::string_view utf8, std::size_t limit) {
    if (AllAscii(utf8)) return std::string(utf8.substr(0, std::min(limit, utf8.size())));
    Converter c("GBK", "UTF-8");
    std::size_t bytes = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t len = Utf8CharLen(utf8.substr(i));
        const std::size_t w =
            static_cast<unsigned char>(utf8[i]) < 0x80 ? 1 : ToGbk(c, utf8.substr(i, len)).size();
        if (bytes + w > limit) break;
        bytes += w;
        i += len;
    }
    return std::string(utf8.substr(0, i));
}

}  // namespace qn
