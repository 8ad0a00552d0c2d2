// The redraw rule on a simulated clock and timer: at most ten redraws a
// second however fast the changes come, none while hidden, one on showing
// after hidden changes, and never a change left undrawn.

#include <gtest/gtest.h>

#include <optional>

#include "curves/redraw_gate.h"

using namespace qn;

namespace {

// The page's single-shot timer and its redraws, on a clock the test moves.
struct Page {
    RedrawGate gate;
    std::int64_t now = 0;
    std::optional<std::int64_t> timerAt;
    std::vector<std::int64_t> draws;

    void Arm(std::optional<std::int64_t> delay) {
        if (delay) timerAt = now + *delay;
    }
    void Change() { Arm(gate.Changed(now)); }
    void Show(bool on) {
        if (!on) timerAt.reset();  // the page stops its timer when hidden
        Arm(gate.SetVisible(on, now));
    }
    // Moves the clock to t, firing the timer whenever it is due on the way.
    void RunTo(std::int64_t t) {
        while (timerAt && *timerAt <= t) {
            now = *timerAt;
            timerAt.reset();
            const auto f = gate.Fire(now);
            if (f.draw) draws.push_back(now);
            Arm(f.rearm);
        }
        now = t;
    }
};

}  // namespace

TEST(RedrawGate, AtMostTenASecondHoweverFastTheChanges) {
    struct Case {
        const char* name;
        std::int64_t every;  // a change every this many ms
    };
    for (const Case c : {Case{"every ms", 1}, Case{"every 10 ms", 10}, Case{"every 99 ms", 99},
                         Case{"every 250 ms", 250}}) {
        SCOPED_TRACE(c.name);
        Page p;
        p.Show(true);
        for (std::int64_t t = 0; t < 5000; t += c.every) {
            p.RunTo(t);
            p.Change();
        }
        p.RunTo(6000);
        ASSERT_FALSE(p.draws.empty());
        for (std::size_t i = 1; i < p.draws.size(); ++i)
            EXPECT_GE(p.draws[i] - p.draws[i - 1], 100) << "draw " << i;
        EXPECT_LE(p.draws.size(), 51u);
        // The last change is drawn: nothing stays pending.
        EXPECT_FALSE(p.gate.pending());
        EXPECT_GE(p.draws.back(), 5000 - c.every);
    }
}

TEST(RedrawGate, ASingleChangeIsDrawnAtOnce) {
    Page p;
    p.Show(true);
    p.RunTo(1000);
    p.Change();
    p.RunTo(1000);
    EXPECT_EQ(p.draws, (std::vector<std::int64_t>{1000}));
    p.RunTo(5000);
    p.Change();  // long after the last draw: no wait either
    p.RunTo(5000);
    EXPECT_EQ(p.draws, (std::vector<std::int64_t>{1000, 5000}));
}

TEST(RedrawGate, NoneWhileHiddenOneOnShowing) {
    Page p;
    for (std::int64_t t = 0; t < 3000; t += 7) {
        p.RunTo(t);
        p.Change();
    }
    p.RunTo(4000);
    EXPECT_TRUE(p.draws.empty());
    EXPECT_TRUE(p.gate.pending());
    p.Show(true);
    p.RunTo(4000);
    EXPECT_EQ(p.draws, (std::vector<std::int64_t>{4000}));
    p.RunTo(9000);  // nothing changed since
    EXPECT_EQ(p.draws.size(), 1u);
}

TEST(RedrawGate, HidingWithARedrawDueDropsItUntilShownAgain) {
    Page p;
    p.Show(true);
    p.Change();
    p.RunTo(0);  // drawn at 0
    p.RunTo(50);
    p.Change();  // due at 100
    p.RunTo(60);
    p.Show(false);
    p.RunTo(1000);
    EXPECT_EQ(p.draws, (std::vector<std::int64_t>{0}));
    p.Show(true);
    p.RunTo(1000);
    EXPECT_EQ(p.draws, (std::vector<std::int64_t>{0, 1000}));
}

TEST(RedrawGate, ATimerThatFiresEarlyIsArmedAgain) {
    RedrawGate g;
    g.SetVisible(true, 0);
    g.Changed(0);
    EXPECT_TRUE(g.Fire(0).draw);
    EXPECT_EQ(g.Changed(10), std::optional<std::int64_t>(90));
    const auto early = g.Fire(95);  // 5 ms early
    EXPECT_FALSE(early.draw);
    EXPECT_EQ(early.rearm, std::optional<std::int64_t>(5));
    EXPECT_TRUE(g.Fire(100).draw);
}
