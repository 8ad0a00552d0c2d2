// The curves and the answer indicator end to end: the real window connected
// to qnpmsm-sim over loopback TCP, card 1 refreshed automatically.
//
// With QNPMSM_SHOTS set to a folder, the speed curve's picture is also saved
// there (curve_start.png) for looking at by eye.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/link_health_view.h"
#include "app/mainu.h"
#include "curves/curve_page.h"
#include "files/utf8.h"
#include "grids/grids_ui.h"
#include "support/sim_window_fixture.h"

using namespace qn;
using namespace qn::test;

namespace {

struct CurvesAgainstSim : SimWindowFixture {
    const SampleRing& Speed() { return w->curvePage().store().ring(1, 0); }
    QString Health() { return w->ui().ydtxt[1]->text(); }
    bool HealthRed() {
        return w->ui().ydtxt[1]->palette().color(QPalette::WindowText) == QColor(0xFF, 0, 0);
    }
};

}  // namespace

TEST_F(CurvesAgainstSim, CardOneStartedAt1500RpmDrawsItsSpeedRisingToAbout1500) {
    CurvePage& page = w->curvePage();
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[5]);
    page.SetWindowSeconds(10);
    // At rest first: a few refreshes of zero speed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Speed().size() >= 2; }, 5000));
    EXPECT_EQ(Speed().newest().value, 0);

    // "启动电机" of card 1: the stored set-point, speed mode at 1500 rpm.
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[1]);
    QTest::mouseClick(w->ui().Button[5], Qt::LeftButton);
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[5]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Speed().newest().value >= 1450; }, 15000))
        << "speed " << Speed().newest().value;
    // Settled: two more refreshes near 1500.
    const std::size_t settled = Speed().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Speed().size() >= settled + 2; }, 5000));
    EXPECT_NEAR(Speed().newest().value, 1500, 30);

    // The curve drawn rises from rest to about 1500 over the window.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<QPointF> p = page.series(1, 0)->points();
            return !p.isEmpty() && std::abs(p.back().y() - Speed().newest().value) < 1e-9;
        },
        2000));
    const QList<QPointF> points = page.series(1, 0)->points();
    double lowest = 1e9, highest = -1e9;
    for (const QPointF& p : points) {
        lowest = std::min(lowest, p.y());
        highest = std::max(highest, p.y());
    }
    EXPECT_LT(lowest, 100) << "the run-up from rest is in the window";
    EXPECT_NEAR(highest, 1500, 30);
    EXPECT_GE(points.size(), 5);
    for (qsizetype i = 1; i < points.size(); ++i) EXPECT_GT(points[i].x(), points[i - 1].x());

    QTemporaryDir shots;
    const QString folder = qEnvironmentVariableIsSet("QNPMSM_SHOTS")
                               ? qEnvironmentVariable("QNPMSM_SHOTS")
                               : shots.path();
    const QString picture = QDir(folder).filePath(QStringLiteral("curve_start.png"));
    EXPECT_FALSE(page.SavePictureTo(picture).has_value());
    EXPECT_FALSE(QImage(picture).isNull());
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("|")).toStdString();
}

TEST_F(CurvesAgainstSim, AStoppedSimulatorTurnsCardOneToNoAnswerAndBack) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return Health().contains(U("秒前应答")); }, 5000))
        << Health().toStdString();
    EXPECT_TRUE(w->CardRefreshed(1));
    EXPECT_FALSE(w->CardRefreshed(2)) << "its box is not ticked";
    EXPECT_FALSE(HealthRed());

    sim.Pause();  // the cards go silent; the connection stays up
    QElapsedTimer silent;
    silent.start();
    // How soon at most is the ageing's rule (tests/link/test_link_health.cpp),
    // not a time a loaded machine keeps.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Health().startsWith(U("无应答")); }, 10000))
        << Health().toStdString();
    EXPECT_GE(silent.elapsed(), 2000) << "not before the card has had time to answer";
    EXPECT_TRUE(HealthRed());
    EXPECT_TRUE(ShownStale(*w->LiveGrid(1))) << "a card that stops answering greys";
    EXPECT_EQ(w->ui().ydtxt[2]->text(), U("尚未应答")) << "card 2 is not asked: never 无应答";

    sim.Continue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Health().contains(U("秒前应答")); }, 5000))
        << Health().toStdString();
    EXPECT_FALSE(HealthRed());
    EXPECT_FALSE(ShownStale(*w->LiveGrid(1))) << "its answer restores the colours";
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("|")).toStdString();
}

// All four cards ticked: each is asked only every 3.5 s or so, longer than the
// 3 s of silence, yet every card answers every request and none may turn red.
TEST_F(CurvesAgainstSim, FourCardsRefreshedNeverShowNoAnswer) {
    for (int card = 2; card <= 4; ++card)
        w->ui().CheckBox[static_cast<std::size_t>(card)]->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int card = 1; card <= 4; ++card)
                if (!w->ui().ydtxt[static_cast<std::size_t>(card)]->text().contains(U("秒前应答")))
                    return false;
            return true;
        },
        8000));
    // Three rounds, looked at as often as the indicators change.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 11000) {
        QTest::qWait(100);
        for (int card = 1; card <= 4; ++card) {
            const QString text = w->ui().ydtxt[static_cast<std::size_t>(card)]->text();
            ASSERT_FALSE(text.startsWith(U("无应答")))
                << "card " << card << " at " << t.elapsed() << " ms: " << text.toStdString();
        }
    }
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("|")).toStdString();
}

// The gateway goes away during a four-card refresh: every indicator reads
// "链路断开" in red, every live grid is grey, and the curves stop. Connected
// again, each card's answer restores its colours; a card nobody asks stays
// grey until it answers; the curves resume after a gap.
TEST_F(CurvesAgainstSim, ALinkDropLooksDeadUntilEachCardAnswersAgain) {
    for (int card = 2; card <= 4; ++card)
        w->ui().CheckBox[static_cast<std::size_t>(card)]->setChecked(true);
    auto answering = [&](int card) {
        return w->ui().ydtxt[static_cast<std::size_t>(card)]->text().contains(U("秒前应答")) &&
               !ShownStale(*w->LiveGrid(card));
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return answering(1) && answering(2) && answering(3) && answering(4); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Speed().size() >= 2; }, 5000));

    sim.Stop();  // the gateway closes every connection
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("设备未连接"); }, 5000));
    QApplication::processEvents();
    for (int card = 1; card <= 4; ++card) {
        SCOPED_TRACE(card);
        QLabel* label = w->ui().ydtxt[static_cast<std::size_t>(card)];
        EXPECT_TRUE(label->text().startsWith(U("链路断开"))) << label->text().toStdString();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
        EXPECT_TRUE(ShownStale(*w->LiveGrid(card)));
    }

    // A new gateway; card 4 no longer asked.
    w->ui().CheckBox[4]->setChecked(false);
    SimProcess again;
    ASSERT_TRUE(again.Start({QStringLiteral("--noise"), QStringLiteral("0")}));
    w->ui().svrprt->setText(QString::number(again.tcpPort));
    QTest::mouseClick(w->ui().Button[28], Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return answering(1) && answering(2) && answering(3); }, 10000));
    QTest::qWait(1000);
    EXPECT_TRUE(ShownStale(*w->LiveGrid(4))) << "no answer yet, still grey";
    EXPECT_FALSE(w->ui().ydtxt[4]->text().startsWith(U("链路断开"))) << "the link is up";
    QTest::mouseClick(w->ui().Button[27], Qt::LeftButton);  // 刷新实时 of card 4
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ShownStale(*w->LiveGrid(4)); }, 3000));

    // Card 1's speed: drawn before the drop and after it, never across it.
    CurvePage& page = w->curvePage();
    page.RedrawNow();
    const QList<QLineSeries*> parts = page.stretches(1, 0);
    ASSERT_GE(parts.size(), 2);
    EXPECT_LT(parts[parts.size() - 2]->points().back().x(), parts.back()->points().front().x());
}
