#include "link/frame_decoder.h"

#include <cstdint>
#include <span>

#include "link/frames.h"
#include "link/link.h"

namespace qn {

FrameDecoder::FrameDecoder(Catalogue& catalogue, char decimalSeparator, QObject* parent)
    : QObject(parent), catalogue_(catalogue), sep_(decimalSeparator) {}

void FrameDecoder::Listen(Link& link) {
    connect(&link, &Link::framesReceived, this, [this](const QByteArray& frames, qint64 arrivedMs) {
        try {
            Decode(frames, arrivedMs);
        } catch (...) {
        }
    });
}

namespace {

void Stamp(std::vector<RecordUpdate>& updates, qint64 arrivedMs) {
    for (RecordUpdate& u : updates) u.arrivedMs = arrivedMs;
}

}  // namespace

void FrameDecoder::Decode(const QByteArray& frames, qint64 arrivedMs) {
    const std::span<const std::uint8_t> bytes{
        reinterpret_cast<const std::uint8_t*>(frames.constData()),
        static_cast<std::size_t>(frames.size())};
    // A receiver that decodes again from its slot gets a list of its own.
    if (busy_) {
        std::vector<RecordUpdate> own = DecodeFrames(catalogue_, bytes, sep_);
        Stamp(own, arrivedMs);
        emit decoded(own);
        return;
    }
    // One list for every hand-over: under a full bus a read decodes to a
    // few hundred updates, and growing a fresh list for each was a good part
    // of the receive path's work.
    busy_ = true;
    updates_.clear();
    try {
        DecodeFrames(catalogue_, bytes, sep_, updates_);
        Stamp(updates_, arrivedMs);
        emit decoded(updates_);
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
}

}  // namespace qn
