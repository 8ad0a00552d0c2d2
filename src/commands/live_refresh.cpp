#include "commands/live_refresh.h"

#include <algorithm>

#include "catalogue/catalogue.h"
#include "link/frames.h"

namespace qn {

LiveRefresh::LiveRefresh(QTimer& timer, Transmitter& transmitter, Hooks hooks, QObject* parent)
    : QObject(parent),
      timer_(&timer),
      tx_(&transmitter),
      hooks_(std::move(hooks)),
      read_(transmitter) {
    // Precise: a wait is never cut short (coarse timers may fire early).
    wait_.setSingleShot(true);
    wait_.setTimerType(Qt::PreciseTimer);
    connect(&wait_, &QTimer::timeout, this, [this] {
        phase_ = Phase::kIdle;
        Next();
    });
    connect(&read_, &CardRead::sent, this, &LiveRefresh::Sent);
    connect(&read_, &CardRead::completed, this, [this] {
        if (mode_ == Mode::kFast && phase_ == Phase::kWaiting && !answered_) AnsweredFast();
    });
    // The wait after the request is over, whatever came.
    connect(&read_, &CardRead::ended, this, [this] {
        phase_ = Phase::kIdle;
        Next();
    });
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
    answered_ = false;
    phase_ = Phase::kQueued;
    read_.Start(card, kReadLive, kAfterRequestMs, CardRead::Ending::kAtDeadline,
                Transmitter::Route::kIfOpen);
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
    // The wait follows a failed request too (the read runs to its deadline).
    if (mode_ == Mode::kFast && r == Transmitter::Result::kSent && read_.complete()) AnsweredFast();
}

void LiveRefresh::Heard(const std::vector<RecordUpdate>& updates) {
    if (phase_ == Phase::kIdle) return;
    read_.Heard(updates);
}

void LiveRefresh::AnsweredFast() {
    answered_ = true;
    const qint64 since = read_.sinceWritten();
    read_.Cancel();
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
