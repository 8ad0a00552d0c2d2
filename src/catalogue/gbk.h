#pragma once
// GBK (code page 936) is the cards' code page and the one the byte limits of
// the record texts are counted in: ASCII takes one byte, a Chinese character
// two. Texts are held as UTF-8 inside the program; these helpers convert,
// measure and cut them as GBK through the system's converter (iconv).

#include <cstddef>
#include <string>
#include <string_view>

namespace qn {

// The GBK bytes of a UTF-8 text. A character that GBK lacks, and a byte that
// is no valid UTF-8, each become one '?': nothing after them shifts.
std::string Utf8ToGbk(std::string_view utf8);

// The UTF-8 text of GBK bytes. A byte that starts no GBK character (a lone
// lead byte, a lead byte with a bad trail byte) becomes one '?' and the next
// byte is read afresh. Control bytes pass through as they are.
std::string GbkToUtf8(std::string_view gbk);

// GBK byte count of a UTF-8 text, as Utf8ToGbk would write it.
std::size_t GbkLength(std::string_view utf8);

// The longest prefix of `utf8` whose GBK length is at most `limit` bytes.
// A cut never splits a character.
std::string GbkFit(std::string_view utf8, std::size_t limit);

}  // namespace qn
