#pragma once
// The automatic refresh of live values, as timed steps: a tick of the
// window's refresh timer starts a round, which asks every card whose box is
// ticked for its live values, one after the other; after each request comes
// a wait for the replies (750 ms, or in the fast way until the card's eight
// live frames are in), then the next card; the timer starts again 50 ms after
// the round. Nothing waits on the stack, so a dialog left open stops neither
// the requests nor what their replies feed.
//
// Only one request is ever outstanding: the next goes once the last one's
// wait is over. The refresh never opens or connects a link, and never opens
// a box: a request that cannot go out is reported to the window's hooks.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "link/transmitter.h"
#include "station/card_read.h"

namespace qn {

struct RecordUpdate;

class LiveRefresh final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kAfterRequestMs = 750;
    // The fast way never asks sooner than this after the previous request.
    static constexpr int kFastFloorMs = 100;

    enum class Mode {
        kStandard,  // 750 ms after each request
        kFast,      // as soon as the card's eight live frames are in (750 ms at most)
    };

    struct Hooks {
        // A link is up to carry the requests; read before every request.
        std::function<bool()> linksUp;
        // The card's "自动刷新" box is ticked; read at the card's turn.
        std::function<bool(int card)> ticked;
        // A request for the card's live values is about to be queued.
        std::function<void(int card)> asking;
        // The request went out, or could not.
        std::function<void(int card)> sent;
        std::function<void(int card)> failed;
        // Cards are ticked and were being asked, and no link is up any
        // more: the refresh has stopped (until a request goes out again).
        std::function<void()> stalled;
    };

    // `timer` drives the rounds: the window calls Tick on its timeout. It
    // may be destroyed first; nothing is started again then.
    LiveRefresh(QTimer& timer, Transmitter& transmitter, Hooks hooks, QObject* parent = nullptr);

    // Starts a round, unless one is under way or the refresh is held: the
    // timer stops; with a link up, the first ticked card is asked.
    void Tick();

    // Read at every wait; "标准" at every start.
    void SetMode(Mode mode) { mode_ = mode; }
    Mode mode() const { return mode_; }

    // One decoding's records: the live groups of the card asked last.
    void Heard(const std::vector<RecordUpdate>& updates);

    // Holds nest. While held no request is queued and the timer is off; when
    // the last hold ends, a round under way goes on with its next card, and
    // otherwise the timer starts again.
    void Hold();
    void Release();
    // Ends a hold `ms` from now (unless this object is gone by then).
    void ReleaseAfter(int ms);

    bool paused() const { return holds_ > 0; }
    bool inRound() const { return round_; }

  private:
    void Next();
    void Sent(int card, Transmitter::Result r);
    // The fast way: all eight in, the next request at the floor's end.
    void AnsweredFast();
    void EndRound();
    bool AnyTicked() const;
    // No link up: said once, when the refresh had been asking.
    void Stalled();

    QPointer<QTimer> timer_;
    QPointer<Transmitter> tx_;
    Hooks hooks_;
    Mode mode_ = Mode::kStandard;
    int holds_ = 0;
    bool round_ = false;
    bool due_ = false;  // the round's next step fell due while held
    int card_ = 0;      // the card asked last in this round
    enum class Phase { kIdle, kQueued, kWaiting } phase_ = Phase::kIdle;
    // The request under way and the 750 ms after it (to its deadline, paced).
    CardRead read_;
    bool answered_ = false;  // the fast way has seen them all
    bool asking_ = false;    // a request went out since the last stall
    QTimer wait_;            // the fast way's floor
};

}  // namespace qn
