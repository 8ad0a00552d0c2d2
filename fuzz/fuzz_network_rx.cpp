// The network receive path: whatever each read delivered is appended to the
// pending bytes and TakeWholeFrames moves the whole frames out.
//
// Properties, for any bytes cut into reads anywhere:
// - every hand-over is a multiple of 8 bytes, and at most 7 bytes stay;
// - the hand-overs followed by what stays are exactly the bytes received:
//   nothing lost, nothing doubled, nothing reordered.

#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_chunks.h"
#include "link/rx_assembly.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qnfuzz::Arrival arrival = qnfuzz::ParseArrival({data, size});
    std::vector<std::uint8_t> pending;
    std::vector<std::uint8_t> handed;
    qnfuzz::Deliver(arrival.bytes, arrival.plan, [&](std::span<const std::uint8_t> chunk) {
        pending.insert(pending.end(), chunk.begin(), chunk.end());
        const std::size_t before = pending.size();
        const std::vector<std::uint8_t> frames = qn::TakeWholeFrames(pending);
        FUZZ_CHECK(frames.size() % 8 == 0, "handed %zu bytes", frames.size());
        FUZZ_CHECK(pending.size() < 8, "%zu bytes left pending", pending.size());
        FUZZ_CHECK(frames.size() + pending.size() == before, "bytes lost or made up");
        handed.insert(handed.end(), frames.begin(), frames.end());
    });
    handed.insert(handed.end(), pending.begin(), pending.end());
    FUZZ_CHECK(handed.size() == arrival.bytes.size() &&
                   std::equal(handed.begin(), handed.end(), arrival.bytes.begin()),
               "frames and tail are not the bytes received");
    return 0;
}
