// The serial receive path: SerialRxAssembler with its header check and the
// adapter's 16-byte records, fed in reads whose sizes the fuzzer chooses.
//
// Input: a mode byte, then the read plan and the bytes (fuzz_chunks.h).
// Mode bit 0 clear: the bytes arrive as they are (any garbage), each read
// some time after the one before (0 to 700 ms, by its size), then, after
// Clear, a well-formed stream made from them, all at one time. Bit 0 set:
// only the well-formed stream. Bit 1: that stream is adapter records, not
// plain frames.
//
// Properties, for any bytes and any cut:
// - every hand-over is a multiple of 8 bytes and starts with a valid header
//   (card 1..4, code 0x80 or above);
// - every handed frame is 8 bytes that arrived in one piece, in arrival
//   order, none of them more than 500 ms before the hand-over: nothing is
//   joined across dropped bytes or stale ones, or made up;
// - between reads at most one partial record (15 bytes) is kept, and at most
//   one partial frame (7 bytes) while no 0xAA has arrived;
// - Clear leaves nothing pending.
// For a well-formed stream (whole frames with valid headers, or whole adapter
// records around them), every cut gives the same frames: all of them, in
// order, with nothing left pending.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_chunks.h"
#include "link/rx_assembly.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Whole frames with valid headers made from the fuzzer's bytes, plain or
// wrapped as adapter records (0xAA, four identifier bytes, length 8, two
// spare bytes, the frame). Also returns the frames the stream carries.
Bytes WellFormed(std::span<const std::uint8_t> src, bool records, Bytes& frames) {
    Bytes stream;
    const std::size_t unit = records ? 16 : 8;
    for (std::size_t at = 0; at + unit <= src.size(); at += unit) {
        const std::uint8_t* u = src.data() + at;
        const std::uint8_t* f = records ? u + 8 : u;
        Bytes frame(f, f + 8);
        frame[0] = static_cast<std::uint8_t>(1 + frame[0] % 4);
        frame[1] = static_cast<std::uint8_t>(frame[1] | 0x80);
        if (records) {
            stream.push_back(0xAA);
            stream.insert(stream.end(), u + 1, u + 5);
            stream.push_back(8);
            stream.insert(stream.end(), u + 6, u + 8);
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    return stream;
}

struct Run {
    qn::SerialRxAssembler rx;
    Bytes arrived;                        // every byte fed since the last Clear
    std::vector<std::int64_t> arrivedMs;  // when each of them arrived
    Bytes handed;                         // every frame handed over since then
    std::size_t found = 0;                // where the last handed frame was found in `arrived`
    bool sawAA = false;

    void Clear() {
        rx.Clear();
        FUZZ_CHECK(rx.pending() == 0, "%zu bytes pending after Clear", rx.pending());
        arrived.clear();
        arrivedMs.clear();
        handed.clear();
        found = 0;
        sawAA = false;
    }

    void Feed(std::span<const std::uint8_t> chunk, std::int64_t nowMs) {
        arrived.insert(arrived.end(), chunk.begin(), chunk.end());
        arrivedMs.insert(arrivedMs.end(), chunk.size(), nowMs);
        sawAA = sawAA || std::find(chunk.begin(), chunk.end(), 0xAA) != chunk.end();
        const Bytes out = rx.Feed(chunk, nowMs);
        FUZZ_CHECK(out.size() % 8 == 0, "handed %zu bytes", out.size());
        if (!out.empty())
            FUZZ_CHECK(out[0] >= 1 && out[0] <= 4 && out[1] >= 0x80,
                       "hand-over starts with a bad header %02X %02X", out[0], out[1]);
        FUZZ_CHECK(rx.pending() <= 15, "%zu bytes pending", rx.pending());
        if (!sawAA)
            FUZZ_CHECK(rx.pending() <= 7, "%zu bytes pending with no adapter record", rx.pending());
        for (std::size_t k = 0; k < out.size(); k += 8) {
            found = qnfuzz::FindFresh(arrived, arrivedMs, found, {out.data() + k, 8}, nowMs);
            FUZZ_CHECK(found != 0, "handed frame %zu did not arrive in one piece within 500 ms",
                       (handed.size() + k) / 8);
        }
        handed.insert(handed.end(), out.begin(), out.end());
        FUZZ_CHECK(handed.size() <= arrived.size(), "more handed than arrived");
    }
};

void CheckWellFormed(Run& run, const Bytes& stream, const Bytes& frames,
                     const std::vector<std::size_t>& plan, const char* how) {
    run.Clear();
    qnfuzz::Deliver(stream, plan, [&](std::span<const std::uint8_t> c) { run.Feed(c, 0); });
    FUZZ_CHECK(run.handed == frames, "%s: %zu of %zu frame bytes handed, or others", how,
               run.handed.size(), frames.size());
    FUZZ_CHECK(run.rx.pending() == 0, "%s: %zu bytes left of whole frames", how, run.rx.pending());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    const qnfuzz::Arrival arrival = qnfuzz::ParseArrival({data + 1, size - 1});

    Run run;
    if (!(mode & 1)) {
        run.Clear();
        std::int64_t now = 0;
        qnfuzz::Deliver(arrival.bytes, arrival.plan, [&](std::span<const std::uint8_t> c) {
            now += qnfuzz::GapMs(c.size());
            run.Feed(c, now);
        });
    }

    Bytes frames;
    const Bytes stream = WellFormed(arrival.bytes, (mode & 2) != 0, frames);
    CheckWellFormed(run, stream, frames, arrival.plan, "fuzzer's reads");
    if (mode & 1) {
        CheckWellFormed(run, stream, frames, {}, "one read");
        CheckWellFormed(run, stream, frames, std::vector<std::size_t>(stream.size(), 1),
                        "byte by byte");
    }
    return 0;
}
