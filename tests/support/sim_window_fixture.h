#pragma once
// The real window connected to qnpmsm-sim over loopback TCP by its first
// showing, with card 1's automatic refresh ticked as it starts; the
// simulator's motors run without noise. For tests of the window end to end.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <memory>

#include "app/mainu.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

namespace qn::test {

struct SimWindowFixture : WindowFixture {
    SimProcess sim;
    std::unique_ptr<Tmainfrm> w;

    void SetUp() override {
        ASSERT_TRUE(sim.Start({QStringLiteral("--noise"), QStringLiteral("0")}))
            << "qnpmsm-sim did not start";
        WriteLoopbackIni(sim.tcpPort);
        w = MakeWindow();
        w->show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w->ui().iptstxt->text() == QString::fromUtf8("网络已经连接"); }, 10000))
            << w->ui().iptstxt->text().toStdString();
        // The connect action ends a turn after the link is up: it selects
        // the network and saves the settings then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadIni().contains("[comset]"); }, 5000));
        ASSERT_TRUE(w->ui().CheckBox[1]->isChecked()) << "card 1 is refreshed from the start";
    }
    void TearDown() override {
        sim.Continue();  // a test may leave it stopped
        if (w) w->close();
        w.reset();
    }
};

}  // namespace qn::test
