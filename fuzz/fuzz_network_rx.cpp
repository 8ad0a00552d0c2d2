// The network receive path: whatever each read delivered is appended to the
// pending bytes and TakeWholeFrames moves the whole frames out.
//
// Input: a mode byte, then the read plan and the bytes (fuzz_chunks.h).
// Mode bit 0 clear: the bytes arrive as they are (any garbage), then a
// well-formed stream made from them on a fresh connection. Bit 0 set: only
// the well-formed stream.
//
// Properties, for any bytes cut into reads anywhere:
// - every hand-over is a multiple of 8 bytes, and at most 7 bytes stay;
// - every handed frame is 8 bytes that arrived in one piece, in arrival
//   order: nothing joined across dropped bytes, doubled or made up;
// - while nothing was dropped, the hand-overs followed by what stays are
//   exactly the bytes received.
// For a stream of whole frames with valid headers (card 1..4, code 0x80 or
// above), every cut gives exactly those bytes: the hand-overs followed by
// the tail are the bytes received.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_chunks.h"
#include "link/rx_assembly.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Connection {
    Bytes pending;
    Bytes arrived;
    Bytes handed;
    std::size_t found = 0;

    void Read(std::span<const std::uint8_t> chunk) {
        arrived.insert(arrived.end(), chunk.begin(), chunk.end());
        pending.insert(pending.end(), chunk.begin(), chunk.end());
        const Bytes frames = qn::TakeWholeFrames(pending);
        FUZZ_CHECK(frames.size() % 8 == 0, "handed %zu bytes", frames.size());
        FUZZ_CHECK(pending.size() < 8, "%zu bytes left pending", pending.size());
        for (std::size_t k = 0; k < frames.size(); k += 8) {
            const auto at =
                std::search(arrived.begin() + static_cast<std::ptrdiff_t>(found), arrived.end(),
                            frames.begin() + static_cast<std::ptrdiff_t>(k),
                            frames.begin() + static_cast<std::ptrdiff_t>(k + 8));
            FUZZ_CHECK(at != arrived.end(), "handed frame %zu did not arrive in one piece",
                       (handed.size() + k) / 8);
            found = static_cast<std::size_t>(at - arrived.begin()) + 8;
        }
        handed.insert(handed.end(), frames.begin(), frames.end());
        if (handed.size() + pending.size() == arrived.size()) {
            Bytes all = handed;
            all.insert(all.end(), pending.begin(), pending.end());
            FUZZ_CHECK(all == arrived, "hand-overs and tail are the bytes received, reordered");
        }
    }
};

// Whole frames with valid headers made from the fuzzer's bytes, and a tail.
Bytes WellFormed(std::span<const std::uint8_t> src) {
    Bytes b(src.begin(), src.end());
    for (std::size_t at = 0; at + 8 <= b.size(); at += 8) {
        b[at] = static_cast<std::uint8_t>(1 + b[at] % 4);
        b[at + 1] = static_cast<std::uint8_t>(b[at + 1] | 0x80);
    }
    return b;
}

void CheckWellFormed(const Bytes& stream, const std::vector<std::size_t>& plan, const char* how) {
    Connection c;
    qnfuzz::Deliver(stream, plan, [&](std::span<const std::uint8_t> chunk) { c.Read(chunk); });
    Bytes all = c.handed;
    all.insert(all.end(), c.pending.begin(), c.pending.end());
    FUZZ_CHECK(all == stream, "%s: frames and tail are not the bytes received", how);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    const qnfuzz::Arrival arrival = qnfuzz::ParseArrival({data + 1, size - 1});
    if (!(mode & 1)) {
        Connection raw;
        qnfuzz::Deliver(arrival.bytes, arrival.plan,
                        [&](std::span<const std::uint8_t> chunk) { raw.Read(chunk); });
    }
    const Bytes stream = WellFormed(arrival.bytes);
    CheckWellFormed(stream, arrival.plan, "fuzzer's reads");
    if (mode & 1) {
        CheckWellFormed(stream, {}, "one read");
        CheckWellFormed(stream, std::vector<std::size_t>(stream.size(), 1), "byte by byte");
    }
    return 0;
}
