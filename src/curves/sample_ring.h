#pragma once
// One curve's history: time-stamped values in a ring of fixed size, so that
// memory stays bounded however long the program runs.
//
// The size holds ten minutes whatever the rate. Time is cut into 100 ms
// slots and a slot keeps one sample, the newest: a value arriving in the
// same slot as the last one replaces it. Ten minutes are then at most 6000
// slots, and the ring keeps 6001 (one more for the slot only partly inside).
// The automatic refresh asks a card at most every 830 ms, so at that rate a
// slot replaces nothing and the ring reaches back over 80 minutes; reports
// the program did not ask for (a manual refresh, a card reporting on its
// own) can only be faster than ten per second by replacing within a slot.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qn {

struct Sample {
    std::int64_t tMs = 0;  // arrival, on a monotonic clock
    double value = 0;

    friend bool operator==(const Sample&, const Sample&) = default;
};

inline constexpr std::int64_t kSlotMs = 100;
inline constexpr std::int64_t kHistoryMs = 10 * 60 * 1000;
inline constexpr std::size_t kRingCapacity = kHistoryMs / kSlotMs + 1;

class SampleRing {
  public:
    explicit SampleRing(std::size_t capacity = kRingCapacity, std::int64_t slotMs = kSlotMs);

    // Adds a sample. Times never go back: an earlier time than the newest
    // is taken as the newest's (a clock step must not tear the order the
    // window search relies on). The storage grows with the samples up to
    // the capacity and no further: a quiet curve holds little.
    void Push(std::int64_t tMs, double value);
    void Clear();

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    // i = 0 is the oldest sample kept.
    const Sample& at(std::size_t i) const { return buf_[(head_ + i) % capacity_]; }
    const Sample& newest() const { return at(size_ - 1); }

    // The samples with fromMs <= t <= toMs, oldest first. With `lead`, the
    // last sample before fromMs comes first too, so that a line drawn from
    // them enters the window at its left edge.
    std::vector<Sample> Window(std::int64_t fromMs, std::int64_t toMs, bool lead = false) const;

    // Bytes the ring holds now (its storage).
    std::size_t bytes() const { return buf_.capacity() * sizeof(Sample); }

  private:
    std::size_t LowerBound(std::int64_t tMs) const;  // first index with t >= tMs

    std::size_t capacity_;
    std::int64_t slotMs_;
    std::vector<Sample> buf_;
    std::size_t head_ = 0;  // index in buf_ of the oldest sample
    std::size_t size_ = 0;
};

}  // namespace qn
