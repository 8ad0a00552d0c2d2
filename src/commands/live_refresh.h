#pragma once
// The automatic refresh of live values: each tick of the window's refresh
// timer asks every card whose box is ticked for its live values, one after
// the other, with 750 ms for the replies after each request. The timer is
// off while a tick runs and while anything holds the refresh paused.

#include <QObject>
#include <QPointer>
#include <functional>

class QTimer;

namespace qn {

class CardCommands;

class LiveRefresh final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kAfterRequestMs = 750;

    struct Hooks {
        // A link is up to carry the requests; tested once at the start of
        // a tick.
        std::function<bool()> linksUp;
        // The card's "自动刷新" box is ticked; read at the card's turn.
        std::function<bool(int card)> ticked;
        // A request for the card's live values is about to go out (optional).
        std::function<void(int card)> asking;
    };

    // `timer` drives the refresh: the window calls Tick on its timeout. It
    // may be destroyed first; nothing is started again then.
    LiveRefresh(QTimer& timer, Hooks hooks, QObject* parent = nullptr);

    // Keeps the timer off from its making to its end. Holds nest: the timer
    // runs again when the last one ends, so a read-all started during a
    // tick's wait cannot start a second tick inside the first.
    class Hold {
      public:
        explicit Hold(LiveRefresh& refresh);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        QPointer<LiveRefresh> refresh_;
    };

    // One tick: timer off; when a link is up, for cards 1 to 4 in order, a
    // live-value request for each ticked card and a 750 ms wait after it
    // (after a failed one too); timer on again, also after an error.
    void Tick(CardCommands& commands);

    bool paused() const { return holds_ > 0; }

  private:
    QPointer<QTimer> timer_;
    Hooks hooks_;
    int holds_ = 0;
};

}  // namespace qn
