// The one way the program waits: strictly longer than asked, with events
// handled meanwhile, and an end at once when its owner dies or the program
// is ending.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "link/pause.h"

using namespace qn;

TEST(PumpedDelay, ReturnsAfterStrictlyMoreThanAsked) {
    for (const int ms : {1, 10, 80}) {
        SCOPED_TRACE(ms);
        QObject owner;
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(PumpedDelay(&owner, ms));
        EXPECT_GT(t.nsecsElapsed(), qint64(ms) * 1000000);
    }
}

TEST(PumpedDelay, HandlesEventsWhileItWaits) {
    QObject owner;
    int early = 0;
    int late = 0;
    QTimer::singleShot(0, &owner, [&] { ++early; });
    QTimer::singleShot(30, &owner, [&] { ++late; });
    EXPECT_TRUE(PumpedDelay(&owner, 80));
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);
}

TEST(PumpedDelay, ZeroOrLessHandlesWhatIsWaitingOnceAndReturns) {
    for (const int ms : {0, -1, -2147483647 - 1}) {
        SCOPED_TRACE(ms);
        QObject owner;
        bool posted = false;
        bool later = false;
        QMetaObject::invokeMethod(
            &owner, [&] { posted = true; }, Qt::QueuedConnection);
        QTimer::singleShot(200, &owner, [&] { later = true; });
        EXPECT_TRUE(PumpedDelay(&owner, ms));
        EXPECT_TRUE(posted) << "what was waiting ran";
        EXPECT_FALSE(later) << "and the call did not wait for what was not";
    }
}

TEST(PumpedDelay, EndsAtOnceWhenItsOwnerIsDestroyedDuringTheWait) {
    auto owner = std::make_unique<QObject>();
    QObject* raw = owner.get();
    QTimer::singleShot(20, [&] { owner.reset(); });
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(PumpedDelay(raw, 5000));
    EXPECT_LT(t.elapsed(), 4000) << "it did not sit out the wait";
}

TEST(PumpedDelay, EndsAtOnceWhenTheProgramQuitsAndRunsNoHandlerAfter) {
    QObject owner;
    bool result = true;
    int pausesAfterQuit = 0;
    QElapsedTimer t;
    QTimer::singleShot(0, &owner, [&] {
        t.start();
        QTimer::singleShot(30, [] { QCoreApplication::quit(); });
        result = PumpedDelay(&owner, 60000);
        // Every later wait ends at once too, so nothing sits in a loop.
        if (!PumpedDelay(&owner, 60000)) ++pausesAfterQuit;
    });
    QCoreApplication::exec();
    EXPECT_FALSE(result);
    EXPECT_EQ(pausesAfterQuit, 1);
    EXPECT_LT(t.elapsed(), 30000);
    // The application's loop is usable again for the tests after this one.
    EXPECT_TRUE(PumpedDelay(&owner, 1));
}
