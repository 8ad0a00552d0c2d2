/*
 * Judges from answers and requests whether each card is alive, and words the result. Answers,
 * requests, refresh changes and the link's state are noted per card as they happen; State then
 * derives silence, staleness and frame rate for a given moment without changing anything. No clock
 * is read here, so every time passed in must come from the same one.
 */
#include "link/link_health.h"

#include <algorithm>

#include "catalogue/numbers.h"
#include "catalogue/record_update.h"
#include "catalogue/ui_text.h"

namespace qn {

void LinkHealth::Heard(int card, int frames, std::int64_t nowMs) {
    // The update-list overload passes 0 for cards that sent nothing; they must not count as heard.
    if (card < 1 || card > 4 || frames <= 0) return;
    Card& c = cards_[card - 1];
    c.heard = true;
    c.lastMs = std::max(c.lastMs, nowMs);
    c.waiting = false;
    c.stale = false;
    const std::int64_t index = FloorDiv(nowMs, kBucketMs);
    // The added kBuckets keeps the slot in range for negative indexes: with ten buckets, -3 would
    // give slot 7.
    Bucket& b = c.buckets[static_cast<std::size_t>(index % kBuckets + kBuckets) % kBuckets];
    // A slot still holding an older index is from an earlier round of the ring and starts again at
    // zero.
    if (b.index != index) b = {index, 0};
    b.frames += frames;
}

void LinkHealth::Heard(const std::vector<RecordUpdate>& updates, std::int64_t nowMs) {
    const std::array<int, 4> n = FramesByCard(updates);
    for (int card = 1; card <= 4; ++card) Heard(card, n[card - 1], nowMs);
}

void LinkHealth::Asked(int card, std::int64_t nowMs) {
    if (card < 1 || card > 4) return;
    Card& c = cards_[card - 1];
    // Keeps the time of the first unanswered request; otherwise steady polling would keep moving
    // the answer deadline and the card would never turn silent.
    if (!c.waiting) c.askedMs = nowMs;
    c.waiting = true;
}

void LinkHealth::SetRefreshed(int card, bool refreshed, std::int64_t nowMs) {
    if (card < 1 || card > 4) return;
    Card& c = cards_[card - 1];
    // Judged before the flags change, since Silent is false once refreshing stops. The mark stays
    // until the card is heard again.
    if (Silent(c, nowMs)) c.stale = true;
    if (refreshed && !c.refreshed) c.refreshedSinceMs = nowMs;
    c.refreshed = refreshed;
    if (!refreshed) c.waiting = false;
}

void LinkHealth::SetLinkUp(bool up) {
    linkUp_ = up;
    if (!up)
        for (Card& c : cards_) c.stale = true;
}

bool LinkHealth::Silent(const Card& c, std::int64_t nowMs) {
    if (!c.refreshed || !c.waiting) return false;
    // Silence counts from the start of refreshing if that is later than the last answer, so a card
    // left unasked for an hour is not silent at once.
    const std::int64_t from = c.heard ? std::max(c.lastMs, c.refreshedSinceMs) : c.refreshedSinceMs;
    return nowMs - from >= kSilentMs && nowMs - c.askedMs >= kAnswerMs;
}

CardHealth LinkHealth::State(int card, std::int64_t nowMs) const {
    CardHealth h;
    if (card < 1 || card > 4) return h;
    const Card& c = cards_[card - 1];
    h.heard = c.heard;
    if (c.heard) h.sinceMs = std::max<std::int64_t>(0, nowMs - c.lastMs);
    const std::int64_t now = FloorDiv(nowMs, kBucketMs);
    int frames = 0;
    // Old buckets stay in the ring until overwritten, so those outside the window are skipped
    // here.
    for (const Bucket& b : c.buckets)
        if (b.index > now - kBuckets && b.index <= now) frames += b.frames;
    h.framesPerSecond = frames * 1000.0 / static_cast<double>(kRateWindowMs);
    h.noAnswer = Silent(c, nowMs);
    h.linkDown = !linkUp_;
    h.stale = h.linkDown || h.noAnswer || c.stale;
    return h;
}

std::array<int, 4> FramesByCard(const std::vector<RecordUpdate>& updates) {
    std::array<int, 4> n{};
    const RecordUpdate* prev = nullptr;
    for (const RecordUpdate& u : updates) {
        // Updates of one frame have rising subindexes, so a repeat or a step back starts a new
        // frame: 0, 1, 0, 1 of one group counts as two.
        const bool sameFrame =
            prev && prev->card == u.card && prev->group == u.group && u.subindex > prev->subindex;
        if (!sameFrame && u.card >= 1 && u.card <= 4) ++n[u.card - 1];
        prev = &u;
    }
    return n;
}

namespace {

std::string Seconds(std::int64_t ms, char sep) {
    // Tenths while it matters, whole seconds once the silence is long.
    return ms < 10000 ? FormatFixed(ms / 1000.0, 1, sep) : std::to_string(ms / 1000);
}

}  // namespace

std::string HealthText(const CardHealth& h, char sep) {
    const std::string since = Seconds(h.sinceMs, sep);
    if (h.linkDown) {
        return h.heard ? TextArg(UiText("qn::LinkHealth", "链路断开（上次应答 %1 秒前）"), {since})
                       : UiText("qn::LinkHealth", "链路断开（从未应答）");
    }
    if (h.noAnswer) {
        return h.heard ? TextArg(UiText("qn::LinkHealth", "无应答（上次应答 %1 秒前）"), {since})
                       : UiText("qn::LinkHealth", "无应答（从未应答）");
    }
    if (!h.heard) return UiText("qn::LinkHealth", "尚未应答");
    return TextArg(UiText("qn::LinkHealth", "上次应答 %1 秒前 · %2 帧/秒"),
                   {since, FormatFixed(h.framesPerSecond, 1, sep)});
}

// Tests the cases in the same order as HealthText; a change to one needs the other, or the two
// would disagree.
std::string HealthLines(const CardHealth& h, char sep) {
    const std::string since = Seconds(h.sinceMs, sep);
    if (h.linkDown)
        return h.heard ? TextArg(UiText("qn::LinkHealth", "链路断开\n%1 秒前应答"), {since})
                       : UiText("qn::LinkHealth", "链路断开\n从未应答");
    if (h.noAnswer)
        return h.heard ? TextArg(UiText("qn::LinkHealth", "无应答\n%1 秒未应答"), {since})
                       : UiText("qn::LinkHealth", "无应答\n从未应答");
    if (!h.heard) return UiText("qn::LinkHealth", "尚未应答");
    return TextArg(UiText("qn::LinkHealth", "%1 秒前应答\n%2 帧/秒"),
                   {since, FormatFixed(h.framesPerSecond, 1, sep)});
}

}  // namespace qn
