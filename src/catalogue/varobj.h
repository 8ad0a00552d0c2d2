#pragma once
// One variable or parameter of one card.

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/gbk.h"

namespace qn {

// How a value lies in the six payload bytes of a frame; the nibble codes are
// the bit masks of the nibble they use.
enum Datatype : std::int32_t {
    dtByte = 1,
    dtWord = 2,
    dtText = 6,
    dtLowNibble = 15,
    dtHighNibble = 240,
};

enum Kind : std::int32_t {
    kLive = 1,
    kParameter = 2,
};

// Byte limits of the text fields, counted in GBK.
inline constexpr std::size_t kNameBytes = 16;
inline constexpr std::size_t kCaptionBytes = 64;
inline constexpr std::size_t kValueBytes = 16;
inline constexpr std::size_t kUnitBytes = 32;

struct TQNvarobj {
    std::string name;
    std::int32_t group = 0;
    std::int32_t subindex = 0;
    std::string caption;
    std::string value;  // raw value: decimal text, or the text itself for dtText
    std::string unit;
    std::int32_t datatype = 0;
    std::int32_t offset = 0;
    std::int32_t kind = 0;
    std::int32_t row = 0;
    std::int32_t scale = 1;

    // Every write of a text field goes through these, so the limits hold.
    void setName(std::string_view t) { name = GbkFit(t, kNameBytes); }
    void setCaption(std::string_view t) { caption = GbkFit(t, kCaptionBytes); }
    void setValue(std::string_view t) { value = GbkFit(t, kValueBytes); }
    void setUnit(std::string_view t) { unit = GbkFit(t, kUnitBytes); }
};

}  // namespace qn
