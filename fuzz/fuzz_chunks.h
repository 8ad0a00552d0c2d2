#pragma once
// Input layout of the receive-path targets: a plan of read sizes chosen by
// the fuzzer, then the bytes that arrive.
//
//   [plan length n][n sizes, one byte each][bytes...]
//
// Each size is one read (0 is a read that returned nothing); once the plan
// is used up, the rest arrives in one read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/rx_assembly.h"

namespace qnfuzz {

struct Arrival {
    std::vector<std::size_t> plan;
    std::span<const std::uint8_t> bytes;
};

inline Arrival ParseArrival(std::span<const std::uint8_t> in) {
    Arrival a;
    if (in.empty()) return a;
    std::size_t n = in[0];
    in = in.subspan(1);
    if (n > in.size()) n = in.size();
    for (std::size_t i = 0; i < n; ++i) a.plan.push_back(in[i]);
    a.bytes = in.subspan(n);
    return a;
}

// Calls feed(chunk) for each read of `bytes` cut by `plan`.
template <typename Feed>
void Deliver(std::span<const std::uint8_t> bytes, const std::vector<std::size_t>& plan, Feed feed) {
    std::size_t at = 0;
    for (std::size_t n : plan) {
        if (at >= bytes.size()) break;
        if (n > bytes.size() - at) n = bytes.size() - at;
        feed(bytes.subspan(at, n));
        at += n;
    }
    if (at < bytes.size()) feed(bytes.subspan(at));
}

// The time between a read and the one before, chosen by its size: 0 to
// 700 ms, so that some partial frames age out and some do not.
inline std::int64_t GapMs(std::size_t readSize) {
    return static_cast<std::int64_t>(readSize % 8) * 100;
}

// Where `frame` arrived whole, at or after `from`, with none of its bytes
// older than the stale limit at `nowMs`; returns the index just past it, or
// 0 when there is no such place.
inline std::size_t FindFresh(const std::vector<std::uint8_t>& arrived,
                             const std::vector<std::int64_t>& arrivedMs, std::size_t from,
                             std::span<const std::uint8_t> frame, std::int64_t nowMs) {
    auto at = arrived.begin() + static_cast<std::ptrdiff_t>(from);
    for (;;) {
        at = std::search(at, arrived.end(), frame.begin(), frame.end());
        if (at == arrived.end()) return 0;
        const auto i = static_cast<std::size_t>(at - arrived.begin());
        if (nowMs - arrivedMs[i] <= qn::kStalePartialMs) return i + frame.size();
        ++at;
    }
}

}  // namespace qnfuzz
