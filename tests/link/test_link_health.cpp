// Whether a card answers, on a fixed clock: ageing into "无应答" after three
// silent seconds while it is being refreshed and a request is open, clearing
// on the next frame,
// frames per second over five seconds, and frames counted from real
// decoding.

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "link/frames.h"
#include "link/link_health.h"

using namespace qn;

// With a request open, the alarm starts at the later of two moments: 3000 ms after the last frame
// or the start of the refresh, whichever is later, and 1000 ms after the first request still open.
// Both limits are inclusive, so the checks come in pairs one millisecond apart.
TEST(LinkHealth, AgesIntoNoAnswerOnlyWhileRefreshedAndAsked) {
    struct Step {
        enum What { Frames, Asked, RefreshOn, RefreshOff, Check } what;
        // Milliseconds handed to each call; no real clock is involved. Steps run in the order
        // listed, which need not be the order of time: one case checks at 3999 before it asks at
        // 3300.
        std::int64_t t;
        bool noAnswer = false;  // for Check
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    using S = Step;
    // Frame at 100 and request at 3300: silence is up at 3100 and the request at 4300, so the
    // alarm starts at 4300. Frame at 50 and request at 880: 3050 and 1880 give 3050. The check at
    // 3999 stays clear because the frame at 100 had answered the earlier request and no other was
    // open.
    const Case cases[] = {
        {"never asked, never heard", {{S::Check, 0}, {S::Check, 100000, false}}},
        {"asked from the start, never answers",
         {{S::RefreshOn, 0}, {S::Asked, 0}, {S::Check, 2999, false}, {S::Check, 3000, true}}},
        {"ticked but nobody asks (a dialog holds the refresh): no alarm",
         {{S::RefreshOn, 0}, {S::Frames, 500}, {S::Check, 60000, false}}},
        {"answers, then falls silent: from the later of 3 s silence and 1 s unanswered",
         {{S::RefreshOn, 0},
          {S::Asked, 0},
          {S::Frames, 100},
          {S::Check, 3999, false},
          {S::Asked, 3300},
          {S::Check, 4299, false},
          {S::Check, 4300, true},
          {S::Frames, 9000},
          {S::Check, 9000, false}}},
        {"asked once a second, silent: 3 s after the last frame",
         {{S::RefreshOn, 0},
          {S::Asked, 0},
          {S::Frames, 50},
          {S::Asked, 880},
          {S::Asked, 1760},
          {S::Check, 3049, false},
          {S::Check, 3050, true}}},
        {"a late answer inside the second is no alarm",
         {{S::RefreshOn, 0},
          {S::Asked, 0},
          {S::Frames, 50},
          {S::Asked, 3500},
          {S::Check, 4400, false},
          {S::Frames, 4450},
          {S::Check, 4600, false}}},
        {"a long silence before asking counts from the asking",
         {{S::Frames, 1000},
          {S::Check, 9000, false},
          {S::RefreshOn, 10000},
          {S::Asked, 10000},
          {S::Check, 12999, false},
          {S::Check, 13000, true}}},
        {"unticking clears it at once",
         {{S::RefreshOn, 0},
          {S::Asked, 0},
          {S::Check, 5000, true},
          {S::RefreshOff, 5000},
          {S::Check, 5000}}},
        {"ticking again starts the count again",
         {{S::RefreshOn, 0},
          {S::Asked, 0},
          {S::RefreshOff, 1000},
          {S::RefreshOn, 20000},
          {S::Asked, 20000},
          {S::Check, 22999, false},
          {S::Check, 23000, true}}},
        {"a request from before unticking does not count after ticking again",
         {{S::RefreshOn, 0},
          {S::Asked, 500},
          {S::RefreshOff, 1000},
          {S::RefreshOn, 20000},
          {S::Check, 30000, false}}},
        {"ticked twice keeps the first start",
         {{S::RefreshOn, 0}, {S::Asked, 0}, {S::RefreshOn, 2000}, {S::Check, 3000, true}}},
        {"asked again keeps the first open request",
         {{S::RefreshOn, 0}, {S::Asked, 0}, {S::Asked, 2500}, {S::Check, 3000, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, since frames, requests and the refresh state are remembered
        // between calls.
        LinkHealth h;
        for (const Step& s : c.steps) {
            switch (s.what) {
                case S::Frames:
                    // The second argument is the number of frames heard at that moment; the rate
                    // test further down counts with it.
                    h.Heard(1, 8, s.t);
                    break;
                case S::Asked:
                    h.Asked(1, s.t);
                    break;
                case S::RefreshOn:
                    h.SetRefreshed(1, true, s.t);
                    break;
                case S::RefreshOff:
                    h.SetRefreshed(1, false, s.t);
                    break;
                case S::Check:
                    SCOPED_TRACE(s.t);
                    EXPECT_EQ(h.State(1, s.t).noAnswer, s.noAnswer);
                    break;
            }
        }
    }
}

// Four cards ticked: each is asked every 3.5 s and answers within 40 ms. A
// card that answers every request is never "无应答", whatever the moment.
TEST(LinkHealth, AFourCardRoundNeverCallsAnAnsweringCardSilent) {
    LinkHealth h;
    h.SetRefreshed(2, true, 0);
    // Moves on only after the answer, so the comparison with nextAsk + 40 still refers to the
    // request of the same round.
    std::int64_t nextAsk = 0;
    // The step of 10 divides both 40 and 3520, so t hits each of these moments exactly. With a
    // step that skipped one, the comparisons would fail and the asking would stop.
    for (std::int64_t t = 0; t <= 60000; t += 10) {
        // The gap between two answers is 3520 ms, longer than the three seconds of silence
        // allowed. What keeps the alarm off is that each request is open for just 40 ms, far less
        // than the second it is given.
        if (t == nextAsk) h.Asked(2, t);
        if (t == nextAsk + 40) {
            h.Heard(2, 8, t);
            nextAsk += 3520;
        }
        // An ASSERT ends the test at the first wrong moment instead of reporting thousands of
        // them.
        ASSERT_FALSE(h.State(2, t).noAnswer) << "at " << t << " ms";
    }
}

TEST(LinkHealth, CardsAreApart) {
    LinkHealth h;
    for (int card = 1; card <= 4; ++card) {
        h.SetRefreshed(card, true, 0);
        h.Asked(card, 0);
    }
    // Card 2 has been silent for 500 ms at 3000, while card 1 reaches exactly 3000 ms and is
    // called silent. Asking alone does not make a card heard, as card 3 shows.
    h.Heard(2, 8, 2500);
    EXPECT_TRUE(h.State(1, 3000).noAnswer);
    EXPECT_FALSE(h.State(2, 3000).noAnswer);
    EXPECT_TRUE(h.State(2, 3000).heard);
    EXPECT_EQ(h.State(2, 3000).sinceMs, 500);
    EXPECT_FALSE(h.State(3, 3000).heard);
}

TEST(LinkHealth, FramesPerSecondOverTheLastFiveSeconds) {
    LinkHealth h;
    // The automatic refresh of one card: eight frames every 880 ms.
    std::int64_t t = 0;
    for (; t <= 20000; t += 880) h.Heard(1, 8, t);
    // The loop leaves t one step past the last reply: 20240 - 880 = 19360. The reply at 14080 is
    // 5280 ms old by then and falls out of the window, so six replies of eight frames give 48 / 5
    // = 9.6. A reply exactly 5000 ms old no longer counts, which is why the rate below is 0.
    const std::int64_t last = t - 880;  // 19360
    // The replies at 14960, 15840, 16720, 17600, 18480 and 19360.
    EXPECT_DOUBLE_EQ(h.State(1, last).framesPerSecond, 6 * 8 / 5.0);
    EXPECT_EQ(h.State(1, last + 300).sinceMs, 300);
    // Five seconds after the last reply the rate is gone, the age goes on.
    EXPECT_DOUBLE_EQ(h.State(1, last + 5000).framesPerSecond, 0.0);
    EXPECT_EQ(h.State(1, last + 5000).sinceMs, 5000);
}

// One frame can fill several records and so give several updates, but it must count once: a group
// 11 frame fills three. Repeats of the same group must not melt into one frame either, so card 2
// comes to 4.
TEST(LinkHealth, FramesAreCountedPerCardFromDecoding) {
    Catalogue cat = Catalogue::Standard();
    std::vector<std::uint8_t> bytes;
    auto frame = [&](int card, int code, std::uint8_t b2 = 0) {
        const DeviceFrame f = CommandFrame(static_cast<std::uint8_t>(card),
                                           static_cast<std::uint8_t>(code), b2, 0, 0, 0);
        bytes.insert(bytes.end(), f.begin(), f.end());
    };
    for (int g : kLiveGroups) frame(1, fc::kReport + g);  // a whole live reply of card 1
    frame(2, fc::kReport + 6);                            // text group, one record
    frame(2, fc::kReport + 6);                            // ... twice: two frames
    frame(2, fc::kReport + 11);
    frame(2, fc::kReport + 11);      // the same group again
    frame(3, fc::kRead, kReadLive);  // an echoed request changes nothing: no answer
    frame(4, fc::kReport + 7);       // a group without records
    // Entry 0 belongs to card 1. The echo for card 3 and the group without records for card 4
    // yield no updates, so neither counts as an answer.
    const std::array<int, 4> n = FramesByCard(DecodeFrames(cat, bytes, '.'));
    EXPECT_EQ(n, (std::array<int, 4>{8, 4, 0, 0}));
}

TEST(LinkHealth, IndicatorWords) {
    struct Case {
        CardHealth h;
        char sep;
        const char* text;
        const char* lines;
    };
    // The fields run heard, age in milliseconds, frames per second, no answer, link down. Link
    // down wins over no answer when both are set. Short ages get one decimal, so 5260 ms reads
    // 5.3, while 125400 ms reads 125; the separator applies to both age and rate.
    const Case cases[] = {
        {{false, 0, 0, false}, '.', "尚未应答", "尚未应答"},
        {{false, 0, 0, true}, '.', "无应答（从未应答）", "无应答\n从未应答"},
        {{true, 400, 9.6, false}, '.', "上次应答 0.4 秒前 · 9.6 帧/秒", "0.4 秒前应答\n9.6 帧/秒"},
        {{true, 400, 9.6, false}, ',', "上次应答 0,4 秒前 · 9,6 帧/秒", "0,4 秒前应答\n9,6 帧/秒"},
        {{true, 5260, 0, true}, '.', "无应答（上次应答 5.3 秒前）", "无应答\n5.3 秒未应答"},
        {{true, 125400, 0, true}, '.', "无应答（上次应答 125 秒前）", "无应答\n125 秒未应答"},
        {{false, 0, 0, false, true}, '.', "链路断开（从未应答）", "链路断开\n从未应答"},
        {{true, 28000, 0, true, true},
         '.',
         "链路断开（上次应答 28 秒前）",
         "链路断开\n28 秒前应答"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HealthText(c.h, c.sep), c.text);
        EXPECT_EQ(HealthLines(c.h, c.sep), c.lines);
    }
}

// Whether what the grid shows is what the card holds now: stale while no
// link is up, and after the link went down or the card fell silent, until
// the card's next frame.
TEST(LinkHealth, StaleWhileTheLinkIsDownAndUntilTheNextAnswer) {
    struct Step {
        enum What { Frames, Asked, RefreshOn, RefreshOff, LinkUp, LinkDown, Check } what;
        std::int64_t t;
        bool stale = false;     // for Check
        bool linkDown = false;  // for Check
    };
    using S = Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Silence marks the card stale at 4500, one second after the request at 3500. Unticking ends
    // the no-answer alarm but not the staleness, which lasts until the frame at 7000. While the
    // link is down even a frame does not clear it.
    const Case cases[] = {
        {"a link up and answers: fresh",
         {{S::Frames, 0}, {S::Check, 0, false}, {S::Check, 60000, false}}},
        {"the link goes down: stale at once, whatever came before",
         {{S::Frames, 0}, {S::LinkDown, 100}, {S::Check, 100, true, true}}},
        {"back up: stale until the card answers",
         {{S::Frames, 0},
          {S::LinkDown, 100},
          {S::LinkUp, 5000},
          {S::Check, 5000, true},
          {S::Check, 9000, true},
          {S::Frames, 9100},
          {S::Check, 9100, false}}},
        {"a frame while the link is down (an open port not selected) is no cure",
         {{S::LinkDown, 0}, {S::Frames, 100}, {S::Check, 100, true, true}}},
        {"falls silent while refreshed: stale, and still after unticking",
         {{S::RefreshOn, 0},
          {S::Asked, 0},
          {S::Frames, 10},
          {S::Asked, 3500},
          {S::Check, 4499, false},
          {S::RefreshOn, 4500},
          {S::Check, 4500, true},
          {S::RefreshOff, 5000},
          {S::Check, 5000, true},
          {S::Frames, 7000},
          {S::Check, 7000, false}}},
        {"never asked, never heard, link up: not stale by silence",
         {{S::Check, 0, false}, {S::Check, 100000, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with the link counted as up: the first case never calls SetLinkUp and still
        // expects fresh values.
        LinkHealth h;
        for (const Step& s : c.steps) {
            switch (s.what) {
                case S::Frames:
                    h.Heard(1, 8, s.t);
                    break;
                case S::Asked:
                    h.Asked(1, s.t);
                    break;
                case S::RefreshOn:
                case S::RefreshOff:
                    h.SetRefreshed(1, s.what == S::RefreshOn, s.t);
                    break;
                case S::LinkUp:
                case S::LinkDown:
                    // Takes neither a card nor a time, as one link serves all the cards.
                    h.SetLinkUp(s.what == S::LinkUp);
                    break;
                case S::Check: {
                    SCOPED_TRACE(testing::Message() << "at " << s.t);
                    // Read once so that both expectations look at the same answer.
                    const CardHealth state = h.State(1, s.t);
                    EXPECT_EQ(state.stale, s.stale);
                    EXPECT_EQ(state.linkDown, s.linkDown);
                    // Card 2 gets no frames or requests in these cases, so its linkDown can come
                    // only from the shared link state.
                    EXPECT_EQ(h.State(2, s.t).linkDown, s.linkDown) << "the link is every card's";
                    break;
                }
            }
        }
    }
}
