#pragma once
// The answer indicator under each card's live grid: how long ago the card
// last sent a frame and how many frames a second it sends, "无应答" in red
// once a card that is being refreshed has been silent for three seconds and
// has left a request unanswered, and "链路断开" in red for every card while
// no link is up. A card whose values are stale (see CardHealth) is shown
// so until its next frame, which restores it at once. Its live values are
// also stale when none came yet, or when the last is older than three of
// its refresh periods (3 s when it is not refreshed): only a live frame
// makes them fresh, not a reply about parameters.
// Never a message box: the operator at the motor sees it at a glance.

#include <QObject>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "link/link_health.h"

class QLabel;
class QTimer;

namespace qn {

struct RecordUpdate;
using ShowStaleHook = std::function<void(int card, bool stale)>;

class LinkHealthView final : public QObject {
  public:
    // Whether a card is being asked for its live values now.
    using Refreshed = std::function<bool(int card)>;
    // Monotonic milliseconds.
    using Clock = std::function<std::int64_t()>;
    // Whether a link is up to carry the cards' replies.
    using LinkUp = std::function<bool()>;
    // Shows a card's values as stale or not (its live grid grey).
    using ShowStale = std::function<void(int card, bool stale)>;
    // How often the card is asked for its live values, in ms; 0 when not.
    using LivePeriod = std::function<std::int64_t(int card)>;

    // The age of live values that greys them when the card is not asked.
    static constexpr std::int64_t kLiveAgeMs = 3000;

    static constexpr int kUpdateMs = 500;

    // `labels` are the four cards' indicators (index card - 1); they must
    // outlive this object. An unset clock is a steady one.
    LinkHealthView(std::array<QLabel*, 4> labels, Refreshed refreshed, char sep, Clock clock = {},
                   QObject* parent = nullptr);

    // Unset, the link counts as up and nothing is shown stale.
    void SetLinkUp(LinkUp linkUp) { linkUp_ = std::move(linkUp); }
    void SetShowStale(ShowStale show) { showStale_ = std::move(show); }
    void SetLivePeriod(LivePeriod period) { livePeriod_ = std::move(period); }

    // Whether the card's live values are shown as stale now.
    bool LiveStale(int card) const;
    // Whether a live frame came from the card since the link opened.
    bool LiveHeard(int card) const {
        return card >= 1 && card <= 4 && liveMs_[static_cast<std::size_t>(card - 1)] >= 0;
    }
    // A link opened or closed: no live value shown came over it.
    void ForgetLive() {
        liveMs_.fill(-1);
        Update();
    }

    // A live-value request is going out to the card.
    void Asked(int card);
    // The frames of one decoding.
    void Heard(const std::vector<RecordUpdate>& updates);
    // Brings the four indicators up to date (the timer does this twice a
    // second; the window also when a link goes up or down).
    void Update();

    CardHealth State(int card) const { return health_.State(card, clock_()); }

  private:
    std::array<QLabel*, 4> labels_;
    Refreshed refreshed_;
    char sep_;
    Clock clock_;
    LinkUp linkUp_;
    ShowStale showStale_;
    LivePeriod livePeriod_;
    // The last live frame of each card, by the clock; -1: none yet.
    std::array<std::int64_t, 4> liveMs_ = {-1, -1, -1, -1};
    std::array<int, 4> shownStale_ = {-1, -1, -1, -1};  // -1: not shown yet
    LinkHealth health_;
    QTimer* timer_ = nullptr;
};

class LinkControl;

// The window's indicators: up while a link is up (and every selected one),
// a refreshed card asked once per round of the ticked cards, the values
// that came over an earlier link forgotten when a link opens or closes.
struct CardHealthHooks {
    std::function<bool(int card)> ticked;  // the card's 自动刷新
    std::function<bool()> linksUp;
    ShowStaleHook showStale;
};
LinkHealthView* MakeCardHealthView(std::array<QLabel*, 4> labels, LinkControl& links,
                                   CardHealthHooks hooks, char sep, QObject* parent);

}  // namespace qn
