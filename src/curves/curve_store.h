#pragma once
// The curves of all four cards: one ring per card and variable, filled from
// the decoded record updates (the same ones the grids and the log get).

#include <array>
#include <cstdint>
#include <vector>

#include "curves/curve_variables.h"
#include "curves/sample_ring.h"

namespace qn {

struct RecordUpdate;

class CurveStore {
  public:
    // Takes every update of a drawable live variable, stamped `nowMs`, with
    // the value its display text shows (read with the decimal separator the
    // grids use). Returns how many samples it took.
    int Feed(const std::vector<RecordUpdate>& updates, std::int64_t nowMs, char sep);
    // One value, as Feed takes it (for tests and benchmarks).
    void Add(int card, int variable, std::int64_t nowMs, double value);

    const SampleRing& ring(int card, int variable) const {
        return rings_.at(card - 1).at(variable);
    }
    // Bytes held by all rings; bounded by 32 full rings.
    std::size_t bytes() const;
    // Rises with every sample taken: the page redraws when it has moved.
    std::uint64_t version() const { return version_; }

  private:
    std::array<std::array<SampleRing, kCurveVariableCount>, kCurveCardCount> rings_;
    std::uint64_t version_ = 0;
};

}  // namespace qn
