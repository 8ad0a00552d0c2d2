/*
 * Keeps a curve's samples in time order in a bounded buffer and copies time windows out of it.
 * Push never lets times fall, which is what allows LowerBound to search by halves; Window uses it
 * to find both ends of its range.
 */
#include "curves/sample_ring.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "catalogue/numbers.h"

namespace qn {

SampleRing::SampleRing(std::size_t capacity, std::int64_t slotMs)
    : capacity_(capacity), slotMs_(slotMs) {
    // Push takes remainders by the capacity and divides by the slot width, so neither may be zero.
    if (capacity_ == 0) throw std::invalid_argument("ring: capacity 0");
    if (slotMs_ <= 0) throw std::invalid_argument("ring: slot width not positive");
}

void SampleRing::Push(std::int64_t tMs, double value) {
    if (size_ > 0) {
        Sample& last = buf_[(head_ + size_ - 1) % capacity_];
        tMs = std::max(tMs, last.tMs);
        // With 100 ms slots, 250 after 210 replaces it, while 300 starts a new slot.
        if (FloorDiv(tMs, slotMs_) == FloorDiv(last.tMs, slotMs_)) {
            last = {tMs, value};
            return;
        }
    }
    if (size_ < capacity_) {
        // Not yet wrapped: the oldest is at 0 and the storage grows by half
        // again each time, never beyond the capacity.
        if (buf_.size() == buf_.capacity())
            buf_.reserve(std::min(capacity_, std::max<std::size_t>(64, buf_.capacity() * 3 / 2)));
        buf_.push_back({tMs, value});
        ++size_;
    } else {
        buf_[head_] = {tMs, value};  // the oldest goes
        head_ = (head_ + 1) % capacity_;
    }
}

void SampleRing::Clear() {
    // The storage itself is kept, so bytes() does not fall.
    buf_.clear();
    head_ = 0;
    size_ = 0;
}

// Gives size_ when every sample is earlier than tMs.
std::size_t SampleRing::LowerBound(std::int64_t tMs) const {
    std::size_t lo = 0, hi = size_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (at(mid).tMs < tMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::vector<Sample> SampleRing::Window(std::int64_t fromMs, std::int64_t toMs, bool lead) const {
    std::vector<Sample> out;
    if (size_ == 0 || toMs < fromMs) return out;
    std::size_t first = LowerBound(fromMs);
    if (lead && first > 0) --first;
    // Searching for toMs + 1 includes samples at toMs itself; at the largest int64 that sum would
    // overflow.
    const std::size_t last =
        toMs == std::numeric_limits<std::int64_t>::max() ? size_ : LowerBound(toMs + 1);
    const std::size_t end = std::max(first, last);
    out.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) out.push_back(at(i));
    return out;
}

}  // namespace qn
