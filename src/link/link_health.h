#pragma once
// Whether each card answers: the time since its last frame, its frames per
// second over the last five seconds, and "无应答" once a card that is being
// asked for its live values has sent nothing for three seconds and has left
// a request unanswered for a second. Plain C++: the caller passes the time
// of a monotonic clock.
//
// The request matters: with four cards ticked each card is asked only every
// 3.5 s, and while a dialog holds the refresh nobody is asked at all, so
// silence alone would call a card that answers every request silent.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qn {

struct RecordUpdate;

struct CardHealth {
    bool heard = false;        // a frame came from the card since start
    std::int64_t sinceMs = 0;  // since its last frame, when heard
    double framesPerSecond = 0;
    bool noAnswer = false;  // being refreshed, silent for kSilentMs, a request open kAnswerMs
    bool linkDown = false;  // no link is up: nothing can come from any card
    // What the program shows of the card is not what the card holds now:
    // the link is down, or it went down or the card fell silent (noAnswer)
    // since its last frame. Its next frame ends it.
    bool stale = false;
};

class LinkHealth {
  public:
    static constexpr std::int64_t kSilentMs = 3000;
    // A reply comes within milliseconds; the refresh waits 750 ms for it.
    static constexpr std::int64_t kAnswerMs = 1000;
    static constexpr std::int64_t kRateWindowMs = 5000;

    // A live-value request is going out to `card`; the first one since its
    // last frame starts the wait for an answer.
    void Asked(int card, std::int64_t nowMs);
    // `frames` frames came from `card`; they answer any open request.
    void Heard(int card, int frames, std::int64_t nowMs);
    // The frames behind one decoding's updates, card by card.
    void Heard(const std::vector<RecordUpdate>& updates, std::int64_t nowMs);
    // Whether the card is being asked for its live values (its automatic
    // refresh ticked and a link up). Silence counts from the later of its
    // last frame and the moment the asking began; unticking forgets an open
    // request, but a card found silent stays stale until it answers.
    void SetRefreshed(int card, bool refreshed, std::int64_t nowMs);
    // Whether a link is up to carry the cards' replies; every card goes
    // stale while it is not. Up until told otherwise.
    void SetLinkUp(bool up);

    CardHealth State(int card, std::int64_t nowMs) const;

  private:
    static constexpr std::int64_t kBucketMs = 100;
    static constexpr int kBuckets = static_cast<int>(kRateWindowMs / kBucketMs);

    struct Bucket {
        std::int64_t index = -1;  // which 100 ms of the clock it counts
        int frames = 0;
    };
    struct Card {
        bool heard = false;
        std::int64_t lastMs = 0;
        bool refreshed = false;
        std::int64_t refreshedSinceMs = 0;
        bool waiting = false;  // a request is open since askedMs
        std::int64_t askedMs = 0;
        std::array<Bucket, kBuckets> buckets{};  // fixed: no growth with the rate
        bool stale = false;                      // latched until the next frame
    };
    // Being refreshed, silent for kSilentMs and a request open kAnswerMs.
    static bool Silent(const Card& c, std::int64_t nowMs);

    std::array<Card, 4> cards_{};
    bool linkUp_ = true;
};

// How many frames of each card (index card - 1) one decoding's updates came
// from: a frame's records come in rising subindex order, so a new frame
// starts where the card or the group changes or the subindex does not rise.
std::array<int, 4> FramesByCard(const std::vector<RecordUpdate>& updates);

// The indicator's words in full (its tool tip): "上次应答 0.4 秒前 · 9.6
// 帧/秒", "无应答（上次应答 5.2 秒前）", "无应答（从未应答）", "尚未应答",
// "链路断开（上次应答 28 秒前）", "链路断开（从未应答）"; numbers with `sep`.
std::string HealthText(const CardHealth& h, char sep);

// The same in two short lines for the indicator itself, which has the room
// of a button: "0.4 秒前应答" / "9.6 帧/秒", "无应答" / "5.2 秒未应答",
// "链路断开" / "28 秒前应答".
std::string HealthLines(const CardHealth& h, char sep);

}  // namespace qn
