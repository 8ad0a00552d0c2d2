#include "link/link.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>

namespace qn {

Link::Link(QObject* parent) : QObject(parent) {
    drain_.setSingleShot(true);
    connect(&drain_, &QTimer::timeout, this, [this] { Drain(qsizetype{kSliceFrames} * 8); });
}

void Link::EmitFrames(const std::vector<std::uint8_t>& frames) {
    if (frames.empty()) return;
    const auto size = static_cast<qsizetype>(frames.size());
    if (backlog_.empty() && !draining_ && size <= qsizetype{kSliceFrames} * 8) {
        // Nothing waits and this is no more than a slice: handed on now, as
        // the read's own turn of the loop, with no second turn for it.
        draining_ = true;
        const QPointer<Link> self(this);
        emit framesReceived(QByteArray(reinterpret_cast<const char*>(frames.data()), size),
                            QDateTime::currentMSecsSinceEpoch());
        if (self) draining_ = false;
        return;
    }
    Chunk c;
    c.frames = QByteArray(reinterpret_cast<const char*>(frames.data()),
                          static_cast<qsizetype>(frames.size()));
    c.arrivedMs = QDateTime::currentMSecsSinceEpoch();
    c.readAt = NowMs();
    backlogBytes_ += c.frames.size();
    backlog_.push_back(std::move(c));
    // A zero timer, not a direct call: whatever else waits in the event loop
    // (input, the pacing timer) gets its turn between two slices.
    if (!drain_.isActive() && !draining_) drain_.start(0);
}

void Link::Drain(qsizetype budget) {
    // A receiver that runs a nested event loop must not see later frames
    // before it has finished with earlier ones: the outer pass goes on.
    if (draining_) return;
    draining_ = true;
    const QPointer<Link> self(this);
    const bool all = budget < 0;
    while ((all || budget > 0) && !backlog_.empty()) {
        Chunk& c = backlog_.front();
        const qsizetype rest = c.frames.size() - c.offset;
        const qsizetype n = all ? rest : std::min(budget, rest);
        const QByteArray part = n == c.frames.size() ? c.frames : c.frames.mid(c.offset, n);
        const qint64 arrived = c.arrivedMs;
        const std::int64_t age = NowMs() - c.readAt;
        c.offset += n;
        backlogBytes_ -= n;
        budget -= n;
        if (c.offset == c.frames.size()) backlog_.pop_front();
        if (age >= kBacklogShownMs &&
            (reportedAt_ == 0 || NowMs() - reportedAt_ >= kBacklogReportMs)) {
            reportedAt_ = NowMs();
            emit backlog(age);
            if (!self) return;
        }
        emit framesReceived(part, arrived);
        if (!self) return;
    }
    draining_ = false;
    if (!backlog_.empty()) {
        if (!drain_.isActive()) drain_.start(0);
    } else if (reportedAt_ != 0) {
        reportedAt_ = 0;
        emit backlog(0);
        if (!self) return;
    }
    if (!BacklogFull()) ReadMore();
}

}  // namespace qn
