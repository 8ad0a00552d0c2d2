/*
 * Sends one read request and collects the answering groups as bits in a mask until all are in or
 * the deadline passes. Start hands the request to the transmitter, Written or Outcome marks it as
 * written, and only then does Heard count groups. Outcome also starts the deadline, and the read's
 * id lets it ignore results of earlier reads.
 */
#include "station/card_read.h"

#include <algorithm>
#include <bit>

#include "catalogue/catalogue.h"
#include "catalogue/record_update.h"
#include "link/frames.h"

namespace qn {

// Any selector other than kReadLive gets the parameter groups.
std::vector<int> GroupsOfRead(std::uint8_t selector) {
    const auto& g = selector == kReadLive ? kLiveGroups : kParameterGroups;
    return {g.begin(), g.end()};
}

CardRead::CardRead(Transmitter& transmitter, QObject* parent) : QObject(parent), tx_(&transmitter) {
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);  // coarse timers may fire early
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (!active_) return;
        // Cleared before the signal, so a slot may start the next read at once.
        active_ = false;
        emit ended(card_, groupsIn(), groupCount());
    });
    connect(&transmitter, &Transmitter::frameWritten, this, &CardRead::Written);
}

void CardRead::Start(int card, std::uint8_t selector, int deadlineMs, Ending ending,
                     Transmitter::Route route) {
    Cancel();
    if (!tx_) return;
    const quint64 id = ++id_;
    const DeviceFrame f =
        CommandFrame(static_cast<std::uint8_t>(card), fc::kRead, selector, 0, 0, 0);
    // The read's state is set before Command, so a callback made during that call already finds
    // it.
    active_ = true;
    card_ = card;
    ending_ = ending;
    deadlineMs_ = deadlineMs;
    request_ = QByteArray(reinterpret_cast<const char*>(f.data()), 8);
    groups_ = GroupsOfRead(selector);
    tx_->Command(
        f[0], f[1], f[2], f[3], f[4], f[5], this,
        [this, id](Transmitter::Result r) { Outcome(id, r); }, route);
}

void CardRead::Cancel() {
    ++id_;
    active_ = false;
    written_ = false;
    completeSaid_ = false;
    got_ = 0;
    deadline_.stop();
}

void CardRead::Written(const QByteArray& frame) {
    // Only the first matching frame counts; an identical later one does not restart the clock.
    if (!active_ || written_ || frame != request_) return;
    MarkWritten();
}

void CardRead::MarkWritten() {
    written_ = true;
    writtenAt_.start();
    got_ = 0;
}

void CardRead::Outcome(quint64 id, Transmitter::Result result) {
    if (id != id_ || !active_) return;  // a later read took over
    const int card = card_;
    if (result == Transmitter::Result::kSent) {
        // The frame went out even if its signal was missed: count from now.
        if (!written_) MarkWritten();
    } else if (ending_ == Ending::kWhenComplete) {
        active_ = false;
        emit sent(card, result);
        return;
    }
    // Strictly more than the deadline, as a millisecond counter tells it.
    deadline_.start(deadlineMs_ + 1);
    // A paced read whose request never went out also gets here: Heard then counts nothing, and the
    // read ends with 0 groups.
    emit sent(card, result);
}

void CardRead::Heard(const std::vector<RecordUpdate>& updates) {
    if (!active_ || !written_) return;
    for (const RecordUpdate& u : updates) {
        if (u.card != card_) continue;
        const auto it = std::find(groups_.begin(), groups_.end(), u.group);
        // The bit is the group's position in the request, so the third sets 4 and a repeated group
        // changes nothing.
        if (it != groups_.end()) got_ |= 1u << (it - groups_.begin());
    }
    if (!complete() || completeSaid_) return;
    completeSaid_ = true;
    if (ending_ == Ending::kWhenComplete) {
        active_ = false;
        deadline_.stop();
    }
    emit completed(card_);
}

int CardRead::groupsIn() const {
    return std::popcount(got_);
}

bool CardRead::complete() const {
    // Eight groups need the mask (1 << 8) - 1 = 255.
    return written_ && got_ == (1u << groups_.size()) - 1;
}

qint64 CardRead::sinceWritten() const {
    return written_ && writtenAt_.isValid() ? writtenAt_.elapsed() : 0;
}

}  // namespace qn
