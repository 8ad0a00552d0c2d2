#include "commands/live_refresh.h"

#include <QTimer>

#include "catalogue/catalogue.h"
#include "commands/card_commands.h"
#include "link/pause.h"

namespace qn {

LiveRefresh::LiveRefresh(QTimer& timer, Hooks hooks, QObject* parent)
    : QObject(parent), timer_(&timer), hooks_(std::move(hooks)) {}

LiveRefresh::Hold::Hold(LiveRefresh& refresh) : refresh_(&refresh) {
    if (refresh_->holds_++ == 0 && refresh_->timer_) refresh_->timer_->stop();
}

LiveRefresh::Hold::~Hold() {
    if (!refresh_) return;  // the window went during a wait
    if (--refresh_->holds_ == 0 && refresh_->timer_) refresh_->timer_->start();
}

void LiveRefresh::Tick(CardCommands& commands) {
    const QPointer<LiveRefresh> self(this);
    const QPointer<CardCommands> cmds(&commands);
    const Hold hold(*this);
    if (!hooks_.linksUp || !hooks_.linksUp()) return;
    for (int card = 1; card <= kCardCount; ++card) {
        if (!hooks_.ticked || !hooks_.ticked(card)) continue;
        // Before the send: the reply may come while the send still waits.
        if (hooks_.asking) hooks_.asking(card);
        const Transmitter::Result r = cmds->SendSingle(card, CardAction::kReadLive);
        if (r == Transmitter::Result::kAbandoned || !self || !cmds) return;
        // After a failed request too, once the operator has closed its message.
        if (!PumpedDelay(this, kAfterRequestMs) || !cmds) return;
    }
}

}  // namespace qn
