#pragma once
// Gathering received bytes into whole frames. Plain C++: the links feed it
// whatever one read delivered, in pieces of any size, with the time of a
// monotonic clock.
//
// Frames carry no checksum, so a start of a frame kept too long (a stray
// byte, a sender that stopped mid-frame) would shift every frame after it.
// A partial frame or adapter record older than kStalePartialMs is dropped
// when the next bytes arrive; bytes that arrive together are never cut
// apart by this, so a whole frame or record in one read always stays whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qn {

// A frame takes some milliseconds on the slowest line; half a second
// between its first byte and its last is no frame.
inline constexpr std::int64_t kStalePartialMs = 500;

// The serial receive path: the receive buffer with the header check (a
// buffer whose first frame has a card outside 1..4 or a code below 0x80 is
// dropped whole), and the adapter's 16-byte records (0xAA, four identifier
// bytes, length, two spare bytes, then the frame), which may arrive split
// across reads or several in one read. Between two feeds it holds at most
// one partial frame or one partial record.
class SerialRxAssembler {
  public:
    // Empties the buffer (at each open of the port).
    void Clear();
    // Appends one read's bytes, arrived at `nowMs`, and returns the whole
    // frames now ready for decoding (a multiple of 8 bytes, possibly none).
    std::vector<std::uint8_t> Feed(std::span<const std::uint8_t> chunk, std::int64_t nowMs);
    std::size_t pending() const;

  private:
    std::vector<std::uint8_t> buf_;
    std::int64_t since_ = 0;  // arrival of the oldest byte held
};

// The network path: a frame split across reads waits for the rest; a frame
// whose header no card sends (card outside 1..4, code below 0x80) means the
// stream lost its alignment, so it and the rest of its read are dropped,
// while the whole frames before it are handed on.
class NetworkRxAssembler {
  public:
    // Empties the buffer (with each connection).
    void Clear();
    // As SerialRxAssembler::Feed, for plain 8-byte frames.
    std::vector<std::uint8_t> Feed(std::span<const std::uint8_t> chunk, std::int64_t nowMs);
    std::size_t pending() const;

  private:
    std::vector<std::uint8_t> buf_;
    std::int64_t since_ = 0;
};

// Moves the whole frames at the front of `pending` out and returns them;
// the tail of fewer than 8 bytes stays. At a bad header the frames before it
// are returned and it and everything after it are dropped.
std::vector<std::uint8_t> TakeWholeFrames(std::vector<std::uint8_t>& pending);

}  // namespace qn
