#pragma once
// Byte limits of the record texts are counted in GBK, the cards' code page:
// an ASCII character takes one byte, a Chinese character two. Texts are held
// as UTF-8 inside the program; these helpers measure and cut them as GBK would.

#include <cstddef>
#include <string>
#include <string_view>

namespace qn {

// GBK byte count of a UTF-8 text (one byte below U+0080, two above).
std::size_t GbkLength(std::string_view utf8);

// The longest prefix of `utf8` whose GBK length is at most `limit` bytes.
// A cut never splits a character.
std::string GbkFit(std::string_view utf8, std::size_t limit);

}  // namespace qn
