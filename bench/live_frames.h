#pragma once
// The benchmarks' input: one live reply of each card (its eight live groups,
// cards 1 to 4 in order), payloads from a fixed sequence, texts as letters.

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

}  // namespace qn::bench
