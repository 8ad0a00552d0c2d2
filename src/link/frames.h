#pragma once
// The 8-byte frames that travel to and from the cards: card, function code,
// six payload bytes; no header, length or checksum; words little-endian.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/record_update.h"

namespace qn {

using DeviceFrame = std::array<std::uint8_t, 8>;

namespace fc {
inline constexpr std::uint8_t kWriteGroup = 0x40;  // + group: write a parameter group
inline constexpr std::uint8_t kRestore = 0x41;     // restore defaults (shares group 1's code)
inline constexpr std::uint8_t kSetpoint = 0x45;    // control mode and set-point
inline constexpr std::uint8_t kRunStop = 0x46;     // FF start, 00 stop
inline constexpr std::uint8_t kOutput = 0x47;      // output state
inline constexpr std::uint8_t kRead = 0x88;        // read request
inline constexpr std::uint8_t kReport = 0x80;      // + group: a card reports a group
inline constexpr std::uint8_t kStart = 0xFF;
inline constexpr std::uint8_t kStop = 0x00;
}  // namespace fc

// Selectors of the read request.
inline constexpr std::uint8_t kReadAllParameters = 100;
inline constexpr std::uint8_t kReadLive = 8;

// Bytes 4 and 5 of every restore-defaults frame; the cards ignore a restore
// without it. Program and simulator share this one constant.
inline constexpr std::array<std::uint8_t, 2> kRestoreMarker = {0x55, 0xAA};

// card, code, b2..b5, then bytes 6 and 7 zero.
DeviceFrame CommandFrame(std::uint8_t card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3,
                         std::uint8_t b4, std::uint8_t b5);
DeviceFrame RestoreDefaultsFrame(std::uint8_t card);

// Packs one record's value into the six payload bytes. False when the value
// does not parse as an integer (nothing is written then). Other datatypes are
// passed over (true).
bool PackRecord(const TQNvarobj& rec, std::uint8_t* payload);

// Unpacks one record from the payload into its value (and unit, for text).
// False for a datatype that is not packed.
bool UnpackRecord(TQNvarobj& rec, const std::uint8_t* payload);

// Packs the card's records of `group` with the given function code; a value
// that does not parse ends the build, leaving zeros after it.
DeviceFrame PackGroup(const Catalogue& cat, int card, int group, std::uint8_t code);

// Unpacks the payload of `frame` into the card's records of `group`, in
// ascending subindex order (a text record ends it). Returns how many records
// took a value. This is the card's side of a group write.
int UnpackGroup(Catalogue& cat, int card, int group, const DeviceFrame& frame);

// The write frame of a parameter group: code 0x40 + group.
DeviceFrame BuildGroupFrame(const Catalogue& cat, int card, int group);

// Splits `bytes` into frames and applies each to the card's records, in
// order, appending one update per decoded record to `out`. Decoding stops at
// the first frame with a card outside 1..4 or a code below 0x80 (it and all
// after it are dropped); a tail of fewer than 8 bytes is dropped.
// Returns the number of frames applied.
int DecodeFrames(Catalogue& cat, std::span<const std::uint8_t> bytes, char sep,
                 std::vector<RecordUpdate>& out);
std::vector<RecordUpdate> DecodeFrames(Catalogue& cat, std::span<const std::uint8_t> bytes,
                                       char sep);

// "01 40 11 00 DC 05 00 00"
std::string FrameHex(std::span<const std::uint8_t> bytes);

}  // namespace qn
