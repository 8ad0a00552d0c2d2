// The network receive path: NetworkRxAssembler takes whatever each read
// delivered and hands on the whole frames.
//
// Input: a mode byte, then the read plan and the bytes (fuzz_chunks.h).
// Mode bit 0 clear: the bytes arrive as they are (any garbage), each read
// some time after the one before (0 to 700 ms, by its size), then a
// well-formed stream made from them on a fresh connection, all at one time.
// Bit 0 set: only the well-formed stream.
//
// Properties, for any bytes cut into reads anywhere:
// - every hand-over is a multiple of 8 bytes, and at most 7 bytes stay;
// - every handed frame is 8 bytes that arrived in one piece, in arrival
//   order, none more than 500 ms before the hand-over: nothing joined across
//   dropped or stale bytes, doubled or made up;
// - a read that starts on a frame hands on every whole frame up to the first
//   header no card sends, and nothing after it;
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

bool Plausible(const std::uint8_t* f) {
    return f[0] >= 1 && f[0] <= 4 && f[1] >= 0x80;
}

struct Connection {
    qn::NetworkRxAssembler rx;
    Bytes arrived;
    std::vector<std::int64_t> arrivedMs;
    Bytes handed;
    std::size_t found = 0;

    void Read(std::span<const std::uint8_t> chunk, std::int64_t nowMs) {
        const std::size_t before = rx.pending();
        arrived.insert(arrived.end(), chunk.begin(), chunk.end());
        arrivedMs.insert(arrivedMs.end(), chunk.size(), nowMs);
        const Bytes frames = rx.Feed(chunk, nowMs);
        FUZZ_CHECK(frames.size() % 8 == 0, "handed %zu bytes", frames.size());
        FUZZ_CHECK(rx.pending() < 8, "%zu bytes left pending", rx.pending());
        for (std::size_t k = 0; k < frames.size(); k += 8) {
            found = qnfuzz::FindFresh(arrived, arrivedMs, found, {frames.data() + k, 8}, nowMs);
            FUZZ_CHECK(found != 0, "handed frame %zu did not arrive in one piece within 500 ms",
                       (handed.size() + k) / 8);
        }
        // A read that starts on a frame hands on every whole frame up to
        // the first bad header, and nothing after it.
        if (before == 0) {
            std::size_t good = 0;
            while (good + 8 <= chunk.size() && Plausible(chunk.data() + good)) good += 8;
            FUZZ_CHECK(frames.size() == good, "a read handed %zu of its %zu good bytes",
                       frames.size(), good);
        }
        handed.insert(handed.end(), frames.begin(), frames.end());
        if (handed.size() + rx.pending() == arrived.size()) {
            FUZZ_CHECK(std::equal(handed.begin(), handed.end(), arrived.begin()),
                       "hand-overs are the bytes received, reordered");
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
    qnfuzz::Deliver(stream, plan, [&](std::span<const std::uint8_t> chunk) { c.Read(chunk, 0); });
    FUZZ_CHECK(c.handed.size() + c.rx.pending() == stream.size() &&
                   std::equal(c.handed.begin(), c.handed.end(), stream.begin()),
               "%s: frames and tail are not the bytes received", how);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    const qnfuzz::Arrival arrival = qnfuzz::ParseArrival({data + 1, size - 1});
    if (!(mode & 1)) {
        Connection raw;
        std::int64_t now = 0;
        qnfuzz::Deliver(arrival.bytes, arrival.plan, [&](std::span<const std::uint8_t> chunk) {
            now += qnfuzz::GapMs(chunk.size());
            raw.Read(chunk, now);
        });
    }
    const Bytes stream = WellFormed(arrival.bytes);
    CheckWellFormed(stream, arrival.plan, "fuzzer's reads");
    if (mode & 1) {
        CheckWellFormed(stream, {}, "one read");
        CheckWellFormed(stream, std::vector<std::size_t>(stream.size(), 1), "byte by byte");
    }
    return 0;
}
