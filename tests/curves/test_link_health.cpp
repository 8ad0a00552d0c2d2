// Whether a card answers, on a fixed clock: ageing into "无应答" after three
// silent seconds while it is being refreshed, clearing on the next frame,
// frames per second over five seconds, and frames counted from real
// decoding.

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "link/frames.h"
#include "link/link_health.h"

using namespace qn;

// Feeds LinkHealth explicit millisecond times through Heard and SetRefreshed, then reads State at
// a chosen moment, so nothing here waits. The health of a card depends on the order of those
// calls, hence the step tables, and each table case gets a new LinkHealth. The counting test works
// one stage earlier: it builds raw bytes and takes them through DecodeFrames to FramesByCard. The
// wording test works one stage later and turns finished CardHealth values into text.
TEST(LinkHealth, AgesIntoNoAnswerOnlyWhileRefreshed) {
    struct Step {
        enum What { Frames, RefreshOn, RefreshOff, Check } what;
        std::int64_t t;
        // Left out in the table, it expects false, so {S::Check, 0} asks for a card that is not
        // marked silent.
        bool noAnswer = false;  // for Check
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    using S = Step;
    // Silence runs from the later of the last frame and the start of asking. A frame at 1000 with
    // refreshing on since 0 gives no answer at 4000, not at 3999; a frame at 1000 with refreshing
    // on from 10000 gives it only at 13000.
    const Case cases[] = {
        {"never asked, never heard", {{S::Check, 0}, {S::Check, 100000, false}}},
        {"asked from the start, never answers",
         {{S::RefreshOn, 0}, {S::Check, 2999, false}, {S::Check, 3000, true}}},
        {"answers, then falls silent",
         {{S::RefreshOn, 0},
          {S::Frames, 1000},
          {S::Check, 3999, false},
          {S::Check, 4000, true},
          {S::Frames, 9000},
          {S::Check, 9000, false}}},
        {"a long silence before asking counts from the asking",
         {{S::Frames, 1000},
          {S::Check, 9000, false},
          {S::RefreshOn, 10000},
          {S::Check, 12999, false},
          {S::Check, 13000, true}}},
        {"unticking clears it at once",
         {{S::RefreshOn, 0}, {S::Check, 5000, true}, {S::RefreshOff, 5000}, {S::Check, 5000}}},
        {"ticking again starts the count again",
         {{S::RefreshOn, 0},
          {S::RefreshOff, 1000},
          {S::RefreshOn, 20000},
          {S::Check, 22999, false},
          {S::Check, 23000, true}}},
        {"ticked twice keeps the first start",
         {{S::RefreshOn, 0}, {S::RefreshOn, 2000}, {S::Check, 3000, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkHealth h;
        for (const Step& s : c.steps) {
            switch (s.what) {
                case S::Frames:
                    h.Heard(1, 8, s.t);
                    break;
                case S::RefreshOn:
                    h.SetRefreshed(1, true, s.t);
                    break;
                case S::RefreshOff:
                    h.SetRefreshed(1, false, s.t);
                    break;
                case S::Check:
                    // The trace declares a local object, so this label has to stay last or get
                    // braces of its own: C++ forbids a jump to a later label past an initialised
                    // variable.
                    SCOPED_TRACE(s.t);
                    EXPECT_EQ(h.State(1, s.t).noAnswer, s.noAnswer);
                    break;
            }
        }
    }
}

TEST(LinkHealth, CardsAreApart) {
    LinkHealth h;
    for (int card = 1; card <= 4; ++card) h.SetRefreshed(card, true, 0);
    // Card 2 is 500 ms old at 3000, while cards 1 and 3 have been asked for the full three
    // seconds. Being asked does not make a card heard.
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
    // The loop leaves t one step past the end, at 20240. Seen from 19360 the five seconds begin at
    // 14360, so the reply at 14080 is out and six replies of eight frames give 9.6. Refreshing is
    // never switched on here: rate and age do not depend on it.
    const std::int64_t last = t - 880;  // 19360
    // The replies at 14960, 15840, 16720, 17600, 18480 and 19360.
    EXPECT_DOUBLE_EQ(h.State(1, last).framesPerSecond, 6 * 8 / 5.0);
    EXPECT_EQ(h.State(1, last + 300).sinceMs, 300);
    // Five seconds after the last reply the rate is gone, the age goes on.
    EXPECT_DOUBLE_EQ(h.State(1, last + 5000).framesPerSecond, 0.0);
    // A reply exactly 5000 ms old no longer counts towards the rate, but it still dates the last
    // answer.
    EXPECT_EQ(h.State(1, last + 5000).sinceMs, 5000);
}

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
    // The array is indexed by card number less one. Repeated groups of card 2 count each time, 2 +
    // 2 = 4, although they update the same records.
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
    // The health values are heard, sinceMs, framesPerSecond and noAnswer, in that order. Short
    // ages are rounded to one decimal, 5260 ms to 5.3, while 125400 ms shows as whole seconds,
    // 125. The separator applies to the age and the rate alike.
    const Case cases[] = {
        {{false, 0, 0, false}, '.', "尚未应答", "尚未应答"},
        {{false, 0, 0, true}, '.', "无应答（从未应答）", "无应答\n从未应答"},
        {{true, 400, 9.6, false}, '.', "上次应答 0.4 秒前 · 9.6 帧/秒", "0.4 秒前应答\n9.6 帧/秒"},
        {{true, 400, 9.6, false}, ',', "上次应答 0,4 秒前 · 9,6 帧/秒", "0,4 秒前应答\n9,6 帧/秒"},
        {{true, 5260, 0, true}, '.', "无应答（上次应答 5.3 秒前）", "无应答\n5.3 秒未应答"},
        {{true, 125400, 0, true}, '.', "无应答（上次应答 125 秒前）", "无应答\n125 秒未应答"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HealthText(c.h, c.sep), c.text);
        EXPECT_EQ(HealthLines(c.h, c.sep), c.lines);
    }
}
