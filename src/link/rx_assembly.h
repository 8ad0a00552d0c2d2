#pragma once
// Gathering received bytes into whole frames. Plain C++: the links feed it
// whatever one read delivered, in pieces of any size.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qn {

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
    // Appends one read's bytes and returns the whole frames now ready for
    // decoding (a multiple of 8 bytes, possibly none).
    std::vector<std::uint8_t> Feed(std::span<const std::uint8_t> chunk);
    std::size_t pending() const;

  private:
    std::vector<std::uint8_t> buf_;
};

// The network path: moves the whole frames at the front of `pending` out and
// returns them; the tail of fewer than 8 bytes stays for the next read. A
// frame whose header no card sends (card outside 1..4, code below 0x80)
// means the stream lost its alignment: it and everything after it are
// dropped, so the next read starts afresh.
std::vector<std::uint8_t> TakeWholeFrames(std::vector<std::uint8_t>& pending);

}  // namespace qn
