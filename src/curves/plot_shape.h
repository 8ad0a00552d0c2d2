#pragma once
// Shaping curve data for the chart: thinning a window to what a chart's
// width can show, and an axis range with round ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "curves/sample_ring.h"

namespace qn {

// At most about `maxPoints` samples of `samples` (oldest first), keeping the
// lowest and the highest of every stretch, so peaks survive the thinning.
// Fewer samples than that come back as they are.
std::vector<Sample> Thin(const std::vector<Sample>& samples, std::size_t maxPoints);

// The stretches of a curve that may be drawn as one line: `samples` (oldest
// first) cut between two samples wherever a break (the moment the card's
// values went stale: the link down, the card silent) lies after the first
// and no later than the second. `breaks` are in rising order.
std::vector<std::vector<Sample>> SplitAtBreaks(const std::vector<Sample>& samples,
                                               const std::vector<std::int64_t>& breaks);

struct AxisRange {
    double low = 0;
    double high = 1;
    double step = 0.2;  // between the round ends
    int ticks() const { return static_cast<int>((high - low) / step + 1.5); }
};

// A range holding [low, high] with ends on round steps (1, 2 or 5 times a
// power of ten, about five steps), never empty: a flat curve gets a band
// around its value, and data reaching an end (other than zero) get a step
// of room there.
AxisRange RoundRange(double low, double high);

// A tick of an axis: where it stands and what it reads.
struct AxisTick {
    double value = 0;
    std::string label;
};

// The ticks of `r`, low to high, one a step: each a whole number of steps,
// written at the step's decimals with trailing zeros dropped ("-0.2", "0",
// "1500"), so that zero reads 0 and not what adding steps up leaves of it.
std::vector<AxisTick> AxisTicks(const AxisRange& r);

}  // namespace qn
