#include "link/frame_decoder.h"

#include <cstdint>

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
    emit decoded(DecodeFrames(catalogue_,
                              {reinterpret_cast<const std::uint8_t*>(frames.constData()),
                               static_cast<std::size_t>(frames.size())},
                              sep_));
}

}  // namespace qn
