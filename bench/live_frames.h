#pragma once
// The benchmarks' input: one live reply of each card (its eight live groups,
// cards 1 to 4 in order), payloads from a fixed sequence, texts as letters;
// and the flood's frames.

#include <cstdint>
#include <vector>

#include "link/frames.h"

namespace qn::bench {

inline std::vector<std::uint8_t> LiveFrames() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t seed = 1;
    for (int card = 1; card <= 4; ++card) {
        for (int g : qn::kLiveGroups) {
            bytes.push_back(static_cast<std::uint8_t>(card));
            bytes.push_back(static_cast<std::uint8_t>(qn::fc::kReport + g));
            for (int i = 0; i < 6; ++i) {
                seed = static_cast<std::uint8_t>(seed * 37 + 11);
                bytes.push_back(g == 6 ? static_cast<std::uint8_t>('A' + seed % 26) : seed);
            }
        }
    }
    return bytes;
}

// `count` frames of the flood from frame number `n` on: the four cards in
// turn, live groups 10 to 16, every value changing.
inline std::vector<std::uint8_t> FloodFrames(std::uint32_t n, int count) {
    static const std::uint8_t codes[] = {0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90};
    std::vector<std::uint8_t> bytes(8 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i, ++n) {
        std::uint8_t* f = bytes.data() + 8 * i;
        f[0] = static_cast<std::uint8_t>(1 + n % 4);
        f[1] = codes[(n / 4) % 7];
        for (int j = 2; j < 8; ++j) f[j] = static_cast<std::uint8_t>(n * 7 + j);
    }
    return bytes;
}

}  // namespace qn::bench
