#include "link/frame_decoder.h"

#include <cstdint>
#include <span>

#include "link/frames.h"
#include "link/link.h"

namespace qn {

FrameDecoder::FrameDecoder(Catalogue& catalogue, char decimalSeparator, QObject* parent)
    : QObject(parent), catalogue_(catalogue), sep_(decimalSeparator) {}

void FrameDecoder::Listen(Link& link) {
    connect(&link, &Link::framesReceived, this, [this](const QByteArray& frames) {
        try {
            Decode(frames);
        } catch (...) {
        }
    });
}

void FrameDecoder::Decode(const QByteArray& frames) {
    const std::span<const std::uint8_t> bytes{
        reinterpret_cast<const std::uint8_t*>(frames.constData()),
        static_cast<std::size_t>(frames.size())};
    // A receiver that decodes again from its slot gets a list of its own.
    if (busy_) {
        emit decoded(DecodeFrames(catalogue_, bytes, sep_));
        return;
    }
    // One list for every hand-over: under a full bus a read decodes to a
    // few hundred updates, and growing a fresh list for each was a good part
    // of the receive path's work.
    busy_ = true;
    updates_.clear();
    try {
        DecodeFrames(catalogue_, bytes, sep_, updates_);
        emit decoded(updates_);
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
}

}  // namespace qn
