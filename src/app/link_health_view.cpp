/*
 * Keeps the four card indicators current and decides when a card's live values count as stale.
 * Requests and decoded frames feed health_ through Asked and Heard, and live frames also stamp
 * liveMs_. Update, run by the timer, by a link change or by a stale card's recovery, turns both
 * into label texts and reports staleness through a hook. The times come from one clock, so they
 * can be subtracted from each other.
 */
#include "app/link_health_view.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <memory>

#include "catalogue/record_update.h"
#include "commands/live_refresh.h"
#include "station/link_control.h"

namespace qn {

namespace {

const QColor kNoAnswer(0xFF, 0x00, 0x00);

}  // namespace

LinkHealthView::LinkHealthView(std::array<QLabel*, 4> labels, Refreshed refreshed, char sep,
                               Clock clock, QObject* parent)
    : QObject(parent), labels_(labels), refreshed_(std::move(refreshed)), sep_(sep) {
    if (clock) {
        clock_ = std::move(clock);
    } else {
        // Shared because std::function copies its target: each copy of the clock must read the
        // same started timer.
        auto steady = std::make_shared<QElapsedTimer>();
        steady->start();
        clock_ = [steady] { return steady->elapsed(); };
    }
    timer_ = new QTimer(this);
    timer_->setInterval(kUpdateMs);
    connect(timer_, &QTimer::timeout, this, &LinkHealthView::Update);
    timer_->start();
    // No setter has run yet, so this fills the labels but reports no staleness; shownStale_ stays
    // -1.
    Update();
}

void LinkHealthView::Asked(int card) {
    health_.Asked(card, clock_());
}

void LinkHealthView::Heard(const std::vector<RecordUpdate>& updates) {
    const std::array<int, 4> frames = FramesByCard(updates);
    const std::int64_t now = clock_();
    std::array<bool, 4> live{};
    for (const RecordUpdate& u : updates) {
        if (u.card >= 1 && u.card <= 4 && u.record && u.record->kind == kLive)
            live[static_cast<std::size_t>(u.card - 1)] = true;
    }
    bool restored = false;
    for (int card = 1; card <= 4; ++card) {
        const std::size_t i = static_cast<std::size_t>(card - 1);
        health_.Heard(card, frames[i], now);
        if (live[i]) liveMs_[i] = now;
        // Tests what was last shown, not what is true now; liveMs_ is already stamped, so the
        // Update below finds the card fresh.
        restored = restored || (live[i] && shownStale_[i] == 1);
    }
    // The answer of a card shown stale restores it now, not at the next beat.
    if (restored) Update();
}

void LinkHealthView::Update() {
    const std::int64_t now = clock_();
    if (linkUp_) health_.SetLinkUp(linkUp_());
    for (int card = 1; card <= 4; ++card) {
        const std::size_t i = static_cast<std::size_t>(card - 1);
        health_.SetRefreshed(card, refreshed_ && refreshed_(card), now);
        const CardHealth h = health_.State(card, now);
        const bool stale = h.stale || LiveStale(card);
        // The initial -1 equals neither 0 nor 1, so the first pass with a hook set reports each
        // card; later passes report only changes.
        if (showStale_ && shownStale_[i] != int{stale}) {
            shownStale_[i] = int{stale};
            showStale_(card, stale);
        }
        QLabel* label = labels_[i];
        // Skipped only after the staleness report, so a card without a label still has its grid
        // greyed.
        if (!label) continue;
        label->setText(QString::fromStdString(HealthLines(h, sep_)));
        label->setToolTip(QString::fromStdString(HealthText(h, sep_)));
        const bool alarm = h.noAnswer || h.linkDown;
        QPalette p = label->palette();
        // The normal colour is taken from the parent, since the label's own palette may still hold
        // the red of an earlier alarm.
        p.setColor(
            QPalette::WindowText,
            alarm ? kNoAnswer : label->parentWidget()->palette().color(QPalette::WindowText));
        label->setPalette(p);
        QFont f = label->font();
        f.setBold(alarm);
        label->setFont(f);
    }
}

bool LinkHealthView::LiveStale(int card) const {
    if (card < 1 || card > 4) return true;
    const std::int64_t last = liveMs_[static_cast<std::size_t>(card - 1)];
    if (last < 0) return true;  // the program's defaults, never the card's
    const std::int64_t period = livePeriod_ ? livePeriod_(card) : 0;
    // A period of 700 ms gives a limit of 2100 ms; an age of exactly 2100 is still fresh. A period
    // of 0 falls back to kLiveAgeMs.
    const std::int64_t limit = period > 0 ? 3 * period : kLiveAgeMs;
    return clock_() - last > limit;
}

LinkHealthView* MakeCardHealthView(std::array<QLabel*, 4> labels, LinkControl& links,
                                   CardHealthHooks hooks, char sep, QObject* parent) {
    // Called already by the constructor's first Update, so ticked and linksUp must be set and
    // usable before this function is entered.
    auto refreshed = [hooks](int card) { return hooks.ticked(card) && hooks.linksUp(); };
    auto* health = new LinkHealthView(labels, refreshed, sep, {}, parent);
    // A dead link looks dead: "链路断开" under every card, the live grids grey
    // until each card answers again, and a gap in the card's curves.
    health->SetLinkUp(hooks.linksUp);
    // A refreshed card is asked once per round: one request and its wait
    // for each ticked card.
    health->SetLivePeriod([hooks, refreshed](int card) -> std::int64_t {
        if (!refreshed(card)) return 0;
        int ticked = 0;
        for (int c = 1; c <= 4; ++c) ticked += hooks.ticked(c) ? 1 : 0;
        // With cards 1 and 3 ticked the period is twice the bracketed sum, so LiveStale allows six
        // times that sum.
        return ticked * (LiveRefresh::kAfterRequestMs + 100);
    });
    health->SetShowStale(hooks.showStale);
    for (Link* link : links.links()) {
        // With health as the context, the connection ends when health is destroyed.
        QObject::connect(link, &Link::stateChanged, health, [health](Link::State s) {
            // Values that came over an earlier link are not the cards' now.
            if (s != Link::State::Connecting) health->ForgetLive();
            health->Update();
        });
    }
    health->Update();
    return health;
}

}  // namespace qn
