// Live replies of four simulated cards with their motors running at
// different speeds, recorded ahead of time so that the simulated motors cost
// nothing during a measurement. Reply i is card 1 + i % 4 answering a read
// of its live values; the motors step on 830 ms between replies, the pace of
// the automatic refresh with four cards ticked.
#pragma once

#include <cstdint>
#include <vector>

#include "link/frames.h"
#include "sim/cards.h"

namespace qn::bench {

inline std::vector<std::vector<std::uint8_t>> RecordReplies(int count) {
    qn::sim::CardRack rack(4, 1);
    const int rpm[] = {1500, 800, 1200, 300};
    for (int card = 1; card <= 4; ++card) {
        const int sp = rpm[card - 1];
        rack.Handle(qn::CommandFrame(static_cast<std::uint8_t>(card), qn::fc::kSetpoint, 0,
                                     static_cast<std::uint8_t>(sp & 0xFF),
                                     static_cast<std::uint8_t>(sp >> 8), 0));
        rack.Handle(
            qn::CommandFrame(static_cast<std::uint8_t>(card), qn::fc::kRunStop, 0xFF, 0, 0, 0));
    }
    std::vector<std::vector<std::uint8_t>> replies;
    for (int i = 0; i < count; ++i) {
        const int card = 1 + i % 4;
        std::vector<std::uint8_t> bytes;
        for (const qn::DeviceFrame& f : rack.Handle(qn::CommandFrame(
                 static_cast<std::uint8_t>(card), qn::fc::kRead, qn::kReadLive, 0, 0, 0)))
            bytes.insert(bytes.end(), f.begin(), f.end());
        replies.push_back(std::move(bytes));
        rack.Step(qn::sim::kStepsPerSecond * 83 / 100);
    }
    return replies;
}

}  // namespace qn::bench
