#pragma once
// Input layout of the receive-path targets: a plan of read sizes chosen by
// the fuzzer, then the bytes that arrive.
//
//   [plan length n][n sizes, one byte each][bytes...]
//
// Each size is one read (0 is a read that returned nothing); once the plan
// is used up, the rest arrives in one read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

}  // namespace qnfuzz
