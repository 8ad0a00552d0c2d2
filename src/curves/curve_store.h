#pragma once
// The curves of all four cards: one ring per card and variable, filled from
// the decoded record updates (the same ones the grids and the log get).

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "curves/curve_variables.h"
#include "curves/sample_ring.h"

namespace qn {

struct RecordUpdate;

class CurveStore {
  public:
    // Takes every update of a drawable live variable, stamped `nowMs`, with
    // the number decoded with it (its text is not read back; `sep` is no
    // longer used). Returns how many samples it took. With `wallNowMs` (the
    // wall clock at `nowMs`), an update that knows when its frame arrived
    // is stamped that much earlier: under a flood a value may be decoded
    // well after it came. A card's samples never go back in time.
    int Feed(const std::vector<RecordUpdate>& updates, std::int64_t nowMs, char sep,
             std::int64_t wallNowMs = 0);
    // One value, as Feed takes it (for tests and benchmarks).
    void Add(int card, int variable, std::int64_t nowMs, double value);
    // The card's values went stale at `nowMs` (the link down, the card
    // silent): its curves are not drawn across this moment. A break with no
    // sample of the card since the last one adds nothing.
    void Break(int card, std::int64_t nowMs);
    // The card's breaks with fromMs <= t <= toMs, oldest first.
    std::vector<std::int64_t> Breaks(int card, std::int64_t fromMs, std::int64_t toMs) const;

    const SampleRing& ring(int card, int variable) const {
        return rings_.at(card - 1).at(variable);
    }
    // Bytes held by all rings; bounded by 32 full rings.
    std::size_t bytes() const;
    // Rises with every sample taken: the page redraws when it has moved.
    std::uint64_t version() const { return version_; }

  private:
    std::array<std::array<SampleRing, kCurveVariableCount>, kCurveCardCount> rings_;
    // No more of them than a ring has slots: memory stays bounded whatever
    // the link does.
    std::array<std::deque<std::int64_t>, kCurveCardCount> breaks_;
    std::array<std::int64_t, kCurveCardCount> lastSampleMs_{};
    std::array<bool, kCurveCardCount> sampled_{};  // a sample since the last break
    std::uint64_t version_ = 0;
};

}  // namespace qn
