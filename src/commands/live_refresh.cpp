#include "commands/live_refresh.h"

#include <algorithm>

#include "catalogue/catalogue.h"
#include "link/frames.h"

namespace qn {
namespace {

// The eight frames of a live reply, one bit each: group 6, then 10 to 16.
int LiveGroupBit(int group) {
    if (group == 6) return 0;
    if (group >= 10 && group <= 16) return group - 9;
    return -1;
}

constexpr std::uint8_t kWholeReply = 0xFF;

}  // namespace

LiveRefresh::LiveRefresh(QTimer& timer, Transmitter& transmitter, Hooks hooks, QObject* parent)
    : QObject(parent), timer_(&timer), tx_(&transmitter), hooks_(std::move(hooks)) {
    // Precise: a wait is never cut short (coarse timers may fire early).
    wait_.setSingleShot(true);
    wait_.setTimerType(Qt::PreciseTimer);
    connect(&wait_, &QTimer::timeout, this, [this] {
        phase_ = Phase::kIdle;
        Next();
    });
    connect(&transmitter, &Transmitter::frameWritten, this, &LiveRefresh::Written);
}

void LiveRefresh::Tick() {
    if (round_ || holds_ > 0) return;
    if (timer_) timer_->stop();
    if (!hooks_.linksUp || !hooks_.linksUp()) {
        Stalled();
        if (timer_) timer_->start();
        return;
    }
    round_ = true;
    card_ = 0;
    Next();
}

void LiveRefresh::Next() {
    if (holds_ > 0) {
        due_ = true;  // Release goes on from here
        return;
    }
    if (!tx_) return;
    int card = card_ + 1;
    while (card <= kCardCount && !(hooks_.ticked && hooks_.ticked(card))) ++card;
    // A link that went down ends the round: the refresh never opens one.
    if (card > kCardCount || !hooks_.linksUp || !hooks_.linksUp()) {
        if (card <= kCardCount) Stalled();
        EndRound();
        return;
    }
    card_ = card;
    if (hooks_.asking) hooks_.asking(card);
    const DeviceFrame f =
        CommandFrame(static_cast<std::uint8_t>(card), fc::kRead, kReadLive, 0, 0, 0);
    request_ = QByteArray(reinterpret_cast<const char*>(f.data()), 8);
    written_ = false;
    answered_ = false;
    heard_ = 0;
    phase_ = Phase::kQueued;
    tx_->Command(
        f[0], f[1], f[2], f[3], f[4], f[5], this,
        [this, card](Transmitter::Result r) { Sent(card, r); }, Transmitter::Route::kIfOpen);
}

void LiveRefresh::Sent(int card, Transmitter::Result r) {
    if (phase_ != Phase::kQueued || card != card_) return;
    phase_ = Phase::kWaiting;
    if (r == Transmitter::Result::kSent) {
        asking_ = true;
        if (hooks_.sent) hooks_.sent(card);
    } else if (hooks_.failed) {
        hooks_.failed(card);
    }
    // The wait follows a failed request too.
    if (mode_ == Mode::kFast && r == Transmitter::Result::kSent && heard_ == kWholeReply) {
        AnsweredFast();
        return;
    }
    // Strictly more than 750 ms, as a millisecond counter tells it.
    wait_.start(kAfterRequestMs + 1);
}

void LiveRefresh::Written(const QByteArray& frame) {
    if (phase_ != Phase::kQueued || written_ || frame != request_) return;
    // Replies count from here: frames that came before answer something else.
    written_ = true;
    writtenAt_.start();
    heard_ = 0;
}

void LiveRefresh::Heard(const std::vector<RecordUpdate>& updates) {
    if (!written_ || phase_ == Phase::kIdle) return;
    for (const RecordUpdate& u : updates) {
        const int bit = u.card == card_ ? LiveGroupBit(u.group) : -1;
        if (bit >= 0) heard_ |= static_cast<std::uint8_t>(1u << bit);
    }
    if (mode_ == Mode::kFast && heard_ == kWholeReply && phase_ == Phase::kWaiting && !answered_) {
        AnsweredFast();
    }
}

void LiveRefresh::AnsweredFast() {
    answered_ = true;
    const qint64 since = writtenAt_.isValid() ? writtenAt_.elapsed() : 0;
    wait_.start(static_cast<int>(std::max<qint64>(0, kFastFloorMs - since)));
}

void LiveRefresh::EndRound() {
    round_ = false;
    card_ = 0;
    phase_ = Phase::kIdle;
    if (holds_ > 0) return;  // Release starts the timer
    // The fast way goes on at once (its floor has passed); with no card to
    // ask or no link, the timer looks again in 50 ms.
    if (mode_ == Mode::kFast && AnyTicked() && hooks_.linksUp && hooks_.linksUp()) {
        round_ = true;
        wait_.start(0);
        return;
    }
    if (timer_) timer_->start();
}

bool LiveRefresh::AnyTicked() const {
    for (int card = 1; card <= kCardCount; ++card) {
        if (hooks_.ticked && hooks_.ticked(card)) return true;
    }
    return false;
}

void LiveRefresh::Stalled() {
    if (!asking_ || !AnyTicked()) return;
    asking_ = false;
    if (hooks_.stalled) hooks_.stalled();
}

void LiveRefresh::Hold() {
    if (holds_++ == 0 && timer_) timer_->stop();
}

void LiveRefresh::Release() {
    if (holds_ == 0 || --holds_ > 0) return;
    if (due_) {
        due_ = false;
        Next();
        return;
    }
    if (!round_ && timer_) timer_->start();
}

void LiveRefresh::ReleaseAfter(int ms) {
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this] { Release(); });
}

}  // namespace qn
