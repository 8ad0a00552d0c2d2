#include "link/rx_assembly.h"

#include <algorithm>

namespace qn {
namespace {

constexpr std::size_t kFrame = 8;
constexpr std::size_t kRecord = 16;  // the adapter's form: 8 header bytes, then the frame
constexpr std::uint8_t kRecordMarker = 0xAA;

// A frame a card sends starts with its number and a report code.
bool PlausibleHeader(const std::uint8_t* f) {
    return f[0] >= 1 && f[0] <= 4 && f[1] >= 0x80;
}

// Before new bytes join the buffer: a start of a frame left too long goes.
// `since` becomes the arrival of the oldest byte held once they have joined.
void AgeOut(std::vector<std::uint8_t>& buf, std::int64_t& since, std::int64_t nowMs) {
    if (!buf.empty() && nowMs - since > kStalePartialMs) buf.clear();
    if (buf.empty()) since = nowMs;
}

// After frames were taken: what is left holds only new bytes when all the
// old ones went into frames.
void Settle(std::int64_t& since, std::size_t oldHeld, std::size_t taken, std::int64_t nowMs) {
    if (taken >= oldHeld) since = nowMs;
}

}  // namespace

void SerialRxAssembler::Clear() {
    buf_.clear();
}

std::size_t SerialRxAssembler::pending() const {
    return buf_.size();
}

std::vector<std::uint8_t> SerialRxAssembler::Feed(std::span<const std::uint8_t> chunk,
                                                  std::int64_t nowMs) {
    AgeOut(buf_, since_, nowMs);
    const std::size_t oldHeld = buf_.size();
    buf_.insert(buf_.end(), chunk.begin(), chunk.end());
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    while (at < buf_.size()) {
        const std::uint8_t* start = buf_.data() + at;
        const std::size_t left = buf_.size() - at;
        // No card has the number 0xAA: where a frame should start, it marks
        // an adapter record, whose frame is its second half.
        const bool record = start[0] == kRecordMarker;
        const std::size_t need = record ? kRecord : kFrame;
        if (left < need) break;  // the rest comes with a later read
        const std::uint8_t* frame = record ? start + (kRecord - kFrame) : start;
        if (!PlausibleHeader(frame)) {
            // Alignment is lost: this and all after it go, as the decoder
            // would drop them; the next read starts afresh.
            buf_.clear();
            return out;
        }
        out.insert(out.end(), frame, frame + kFrame);
        at += need;
    }
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(at));
    Settle(since_, oldHeld, at, nowMs);
    return out;
}

void NetworkRxAssembler::Clear() {
    buf_.clear();
}

std::size_t NetworkRxAssembler::pending() const {
    return buf_.size();
}

std::vector<std::uint8_t> NetworkRxAssembler::Feed(std::span<const std::uint8_t> chunk,
                                                   std::int64_t nowMs) {
    AgeOut(buf_, since_, nowMs);
    const std::size_t oldHeld = buf_.size();
    buf_.insert(buf_.end(), chunk.begin(), chunk.end());
    std::vector<std::uint8_t> out = TakeWholeFrames(buf_);
    Settle(since_, oldHeld, out.size(), nowMs);
    return out;
}

std::vector<std::uint8_t> TakeWholeFrames(std::vector<std::uint8_t>& pending) {
    std::size_t at = 0;
    bool aligned = true;
    while (pending.size() - at >= kFrame) {
        if (!PlausibleHeader(pending.data() + at)) {
            aligned = false;
            break;
        }
        at += kFrame;
    }
    std::vector<std::uint8_t> out(pending.begin(),
                                  pending.begin() + static_cast<std::ptrdiff_t>(at));
    if (aligned) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
        // The bad frame and all after it: the next read starts afresh.
        pending.clear();
    }
    return out;
}

}  // namespace qn
