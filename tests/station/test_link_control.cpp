// LinkControl alone, against a pseudo-terminal and loopback TCP: the
// selection, the operator's open, close, connect and disconnect, a connect
// that a later one takes over, a gateway that goes away, and what happens to
// the serial port when a transmission fails. Every address is 127.0.0.1.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <optional>

#include "link/frames.h"
#include "link/transmitter.h"
#include "station/link_control.h"
#include "support/loopback.h"
#include "support/pty.h"

using namespace qn;
using namespace qn::test;
using namespace std::chrono_literals;

namespace {

// The waits that take this bound return as soon as their condition holds or their signal arrives,
// so the full five seconds is spent only by a check about to fail.
constexpr int kWaitMs = 5000;  // generous: the machine may be busy

// A gateway of the test's own.
struct Gateway {
    QTcpServer server;
    // Bare pointers: the sockets are children of the server, which deletes them. A peer that
    // closes stays in the list, so its size counts the connections accepted so far.
    QList<QTcpSocket*> peers;
    Gateway() {
        // Port 0 lets the system pick a free port, so tests running at the same time do not
        // collide. port() has a value to give only after this call.
        server.listen(QHostAddress::LocalHost, 0);
        // One signal may stand for several waiting connections, hence the loop inside. It runs
        // only when the event loop turns, so a test must wait for the peers to fill up.
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) peers << s;
        });
    }
    quint16 port() const { return server.serverPort(); }
};

const QString kHost = QStringLiteral("127.0.0.1");

// The outcome of one command through a transmitter over the control's links.
Transmitter::Result Send(Transmitter& tx, Transmitter::Route route) {
    QObject owner;
    std::optional<Transmitter::Result> r;
    tx.Command(
        1, 0x88, 8, 0, 0, 0, &owner, [&](Transmitter::Result got) { r = got; }, route);
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.has_value(); }, 15000)) << "no outcome";
    // Without an outcome the test has already failed above. kAbandoned is then returned, so a
    // caller expecting another result fails its own check too.
    return r.value_or(Transmitter::Result::kAbandoned);
}

}  // namespace

// The rows share one control, so each starts from the selection and the links the row before left.
// Moving a row changes which ones expect a signal: the second selects nothing, as the first did,
// and so expects none.
TEST(LinkControl, SelectingSaysSoOnceAndLinksUpNeedsEverySelectedLink) {
    Pty pty;
    Gateway gw;
    ASSERT_TRUE(pty.ok());
    LinkControl lc;
    // Opened once with its path and speed, because reopen() in the loop takes neither. The first
    // row closes it again.
    ASSERT_TRUE(lc.serial().open(pty.path, 115200));
    QSignalSpy said(&lc, &LinkControl::selectionChanged);
    struct Case {
        const char* name;
        bool serialOpen, networkOpen, useSerial, useNetwork, up;
    };
    // The last column gives the rule: with a selection, every selected link must be open, so both
    // selected with the port alone is down. With nothing selected one open link is enough, as the
    // second row shows against the first.
    const Case cases[] = {
        {"nothing open", false, false, false, false, false},
        {"port open, nothing selected", true, false, false, false, true},
        {"port open and selected", true, false, true, false, true},
        {"port open, network selected", true, false, false, true, false},
        {"both selected, port only", true, false, true, true, false},
        {"both open, both selected", true, true, true, true, true},
        {"network open, port selected", false, true, true, false, false},
        {"network open and selected", false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.serialOpen && !lc.serial().isOpen()) {
            ASSERT_TRUE(lc.serial().reopen());
        }
        if (!c.serialOpen) lc.serial().close();
        // A network connect finishes on a later turn of the event loop, so it has to be waited
        // for, while reopening the port tells its result at once.
        if (c.networkOpen && !lc.network().isOpen()) {
            lc.network().connectTo(kHost, gw.port(), &lc, [](NetworkLink::ConnectResult) {});
            ASSERT_TRUE(QTest::qWaitFor([&] { return lc.network().isOpen(); }, kWaitMs));
        }
        if (!c.networkOpen) lc.network().close();
        // Drops what earlier rows recorded, so that the count below belongs to the two Select
        // calls of this row.
        said.clear();
        // Has to be worked out before Select, which overwrites the flags it compares with.
        const bool changes = c.useSerial != lc.useSerial() || c.useNetwork != lc.useNetwork();
        lc.Select(c.useSerial, c.useNetwork);
        lc.Select(c.useSerial, c.useNetwork);  // the same again says nothing
        // Fatal on a mismatch, because the lines below index the first recorded signal.
        ASSERT_EQ(said.size(), changes ? 1 : 0);
        if (changes) {
            EXPECT_EQ(said[0][0].toBool(), c.useSerial);
            EXPECT_EQ(said[0][1].toBool(), c.useNetwork);
        }
        EXPECT_EQ(lc.LinksUp(), c.up);
    }
}

TEST(LinkControl, OpeningThePortSelectsItAloneAndClosingSaysSo) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    LinkControl lc;
    // Starts from the opposite selection, so that the port being selected at the end can only come
    // from opening it.
    lc.Select(false, true);
    QSignalSpy opened(&lc, &LinkControl::serialOpened);
    QSignalSpy closed(&lc, &LinkControl::serialClosed);
    QSignalSpy failed(&lc, &LinkControl::openFailed);
    ASSERT_TRUE(lc.OpenSerial(pty.path, 9600));
    EXPECT_TRUE(lc.serial().isOpen());
    EXPECT_EQ(lc.serial().baudRate(), 9600);
    EXPECT_TRUE(lc.useSerial());
    EXPECT_FALSE(lc.useNetwork());
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(failed.isEmpty());

    lc.CloseSerial();
    EXPECT_FALSE(lc.serial().isOpen());
    lc.CloseSerial();  // closed already: said again, nothing fails
    EXPECT_EQ(closed.size(), 2);
    EXPECT_TRUE(lc.useSerial()) << "closing keeps the selection: the next command opens it";
    EXPECT_TRUE(failed.isEmpty());
}

TEST(LinkControl, APortThatDoesNotOpenSaysWhichAndChangesNothing) {
    LinkControl lc;
    lc.Select(false, true);
    // Made after the Select above, so that its signal is not counted and an empty spy means the
    // failed open changed nothing.
    QSignalSpy selection(&lc, &LinkControl::selectionChanged);
    QSignalSpy opened(&lc, &LinkControl::serialOpened);
    QSignalSpy failed(&lc, &LinkControl::openFailed);
    EXPECT_FALSE(lc.OpenSerial(QStringLiteral("/dev/qnpmsm-no-such-port"), 115200));
    ASSERT_EQ(failed.size(), 1);
    // The signal carries the link that failed as its base type, and comparing addresses tells the
    // port from the network.
    EXPECT_EQ(failed[0][0].value<Link*>(), &lc.serial());
    EXPECT_EQ(lc.serial().cause(), LinkCause::kNoDevice);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_TRUE(lc.useNetwork());
}

TEST(LinkControl, ConnectingSelectsTheNetworkAndDisconnectingSaysSo) {
    Gateway gw;
    LinkControl lc;
    lc.Select(true, false);
    QSignalSpy connected(&lc, &LinkControl::connected);
    QSignalSpy disconnected(&lc, &LinkControl::disconnected);
    QSignalSpy closed(&lc, &LinkControl::networkClosed);
    QSignalSpy failed(&lc, &LinkControl::openFailed);
    // True means only that an attempt was started. No event loop turn lies between this and the
    // next check, which therefore sees the selection before the outcome.
    ASSERT_TRUE(lc.Connect(kHost, gw.port()));
    EXPECT_TRUE(lc.useSerial()) << "the selection follows the outcome, not the click";
    ASSERT_TRUE(connected.wait(kWaitMs));
    EXPECT_TRUE(lc.network().isOpen());
    EXPECT_FALSE(lc.useSerial());
    EXPECT_TRUE(lc.useNetwork());

    // Both signals are counted straight after the call, without waiting: a disconnect the operator
    // asks for is told before it returns.
    lc.Disconnect();
    EXPECT_FALSE(lc.network().isOpen());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(disconnected.size(), 1);
    lc.Disconnect();  // nothing to disconnect: no disconnection
    EXPECT_EQ(disconnected.size(), 1);
    EXPECT_EQ(connected.size(), 1);
    EXPECT_TRUE(failed.isEmpty());
}

TEST(LinkControl, ConnectingWhileConnectedDropsTheOldConnectionQuietly) {
    Gateway gw;
    LinkControl lc;
    QSignalSpy connected(&lc, &LinkControl::connected);
    QSignalSpy disconnected(&lc, &LinkControl::disconnected);
    QSignalSpy closed(&lc, &LinkControl::networkClosed);
    ASSERT_TRUE(lc.Connect(kHost, gw.port()));
    ASSERT_TRUE(connected.wait(kWaitMs));
    // The client can be connected before the gateway's side has taken the connection from its
    // queue, so the two ends are waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peers.size() == 1; }, kWaitMs));

    ASSERT_TRUE(lc.Connect(kHost, gw.port()));
    // Checked before the event loop turns again, so the old connection must have been closed
    // inside Connect itself.
    EXPECT_EQ(closed.size(), 1) << "the old connection went at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected.size() == 2; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peers.size() == 2; }, kWaitMs));
    EXPECT_TRUE(disconnected.isEmpty()) << "no drop was reported";

    // A port that is no port: the old connection still goes, quietly, and
    // nothing is started.
    EXPECT_FALSE(lc.Connect(kHost, std::nullopt));
    EXPECT_FALSE(lc.network().isOpen());
    EXPECT_EQ(closed.size(), 2);
    EXPECT_TRUE(disconnected.isEmpty());
    // A connect under way would also count as not open; only the Closed state shows that none was
    // started.
    EXPECT_EQ(lc.network().state(), Link::State::Closed);
}

TEST(LinkControl, OnlyTheLastOfSeveralConnectsReports) {
    struct Case {
        const char* name;
        bool lastSucceeds;
    };
    const Case cases[] = {{"the last one connects", true}, {"the last one is refused", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HangingListener hang;
        Gateway gw;
        LinkControl lc;
        QSignalSpy connected(&lc, &LinkControl::connected);
        QSignalSpy failed(&lc, &LinkControl::openFailed);
        // The first gets no answer, the second is refused at once, the last
        // decides; each click takes over from the one before.
        ASSERT_TRUE(lc.Connect(kHost, hang.port));
        ASSERT_TRUE(lc.Connect(kHost, ClosedPort()));
        ASSERT_TRUE(lc.Connect(kHost, c.lastSucceeds ? gw.port() : ClosedPort()));
        // Waits for either outcome rather than the expected one, so that a wrong one shows in the
        // counts below instead of as a timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return connected.size() + failed.size() > 0; }, kWaitMs));
        // Anything the earlier clicks might still say would come by now.
        ASSERT_FALSE(QTest::qWaitFor([&] { return connected.size() + failed.size() > 1; }, 300));
        EXPECT_EQ(connected.size(), c.lastSucceeds ? 1 : 0);
        EXPECT_EQ(failed.size(), c.lastSucceeds ? 0 : 1);
        if (!c.lastSucceeds) {
            EXPECT_EQ(lc.network().cause(), LinkCause::kRefused);
        }
        // A refused connect leaves the network unselected, as it was on the fresh control.
        EXPECT_EQ(lc.useNetwork(), c.lastSucceeds);
    }
}

TEST(LinkControl, AGatewayThatGoesAwayIsADisconnection) {
    Gateway gw;
    LinkControl lc;
    QSignalSpy disconnected(&lc, &LinkControl::disconnected);
    QSignalSpy closed(&lc, &LinkControl::networkClosed);
    ASSERT_TRUE(lc.Connect(kHost, gw.port()));
    // Both ends must be ready: the link open, so that there is something to lose, and the peer
    // accepted, because the next line indexes it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return lc.network().isOpen() && gw.peers.size() == 1; }, kWaitMs));
    gw.peers[0]->close();
    ASSERT_TRUE(disconnected.wait(kWaitMs));
    EXPECT_EQ(lc.network().cause(), LinkCause::kClosedByPeer);
    // networkClosed belongs to closes made on this side. A drop from the far end is told by
    // disconnected alone, whereas Disconnect gives both.
    EXPECT_TRUE(closed.isEmpty()) << "nobody asked for it";
    EXPECT_TRUE(lc.useNetwork()) << "the next command connects again";
}

// After a failed transmission the close policy decides what closes. The
// port is closed only when it may be the link that failed: a network that
// cannot be reached never takes a working port with it.
TEST(LinkControl, AFailedTransmissionClosesThePortOnlyWhenThePortFailed) {
    struct Case {
        const char* name;
        bool useSerial, useNetwork;
        bool portStaysOpen;
    };
    const Case cases[] = {
        {"the network selected, nothing listens", false, true, true},
        {"both selected, the network refused", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        LinkControl lc;
        // The transmitter works on the control's own links and gets its hooks from it, so a failed
        // command runs this control's close policy.
        Transmitter tx(lc.serial(), lc.network(), lc.TransmitterHooks());
        // Opened on the link itself, not through OpenSerial, which would also change the
        // selection.
        ASSERT_TRUE(lc.serial().open(pty.path, 115200));
        // Where the network connects when a command opens it: nowhere.
        lc.network().connectTo(kHost, ClosedPort(), &lc, [](NetworkLink::ConnectResult) {});
        // Not being open is already true while the connect is under way. The Closed state is what
        // waits for the refusal, so that the command below starts from a settled link.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !lc.network().isOpen() && lc.network().state() == Link::State::Closed; },
            kWaitMs));
        lc.Select(c.useSerial, c.useNetwork);
        QSignalSpy closed(&lc, &LinkControl::serialClosed);
        EXPECT_EQ(Send(tx, Transmitter::Route::kSelected), Transmitter::Result::kFailed);
        EXPECT_TRUE(lc.serial().isOpen()) << "the port did not fail";
        EXPECT_TRUE(closed.isEmpty());
    }

    // The port itself fails (its far end went): it closes.
    Pty pty;
    LinkControl lc;
    Transmitter tx(lc.serial(), lc.network(), lc.TransmitterHooks());
    ASSERT_TRUE(lc.serial().open(pty.path, 115200));
    lc.Select(true, false);
    QSignalSpy closed(&lc, &LinkControl::serialClosed);
    lc.CloseAfterFailure();
    EXPECT_FALSE(lc.serial().isOpen());
    EXPECT_EQ(closed.size(), 1);
}

TEST(LinkControl, ACommandForADownLinkIsRefusedAndOpensNothing) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Gateway gw;
    LinkControl lc;
    Transmitter tx(lc.serial(), lc.network(), lc.TransmitterHooks());
    // The port known (opened once, then closed) and the gateway known.
    ASSERT_TRUE(lc.OpenSerial(pty.path, 115200));
    lc.CloseSerial();
    // Connects and then closes the link directly, so that it is down but has an address a command
    // could have connected to.
    lc.network().connectTo(kHost, gw.port(), &lc, [](NetworkLink::ConnectResult) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return lc.network().isOpen(); }, kWaitMs));
    lc.network().close();
    struct Case {
        const char* name;
        bool useSerial, useNetwork;
        // A selected link that is down gives kFailed; having no link selected is told apart as
        // kNoLink.
        Transmitter::Result result;
    };
    const Case cases[] = {
        {"the port selected and closed", true, false, Transmitter::Result::kFailed},
        {"the network selected and down", false, true, Transmitter::Result::kFailed},
        {"nothing selected", false, false, Transmitter::Result::kNoLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lc.Select(c.useSerial, c.useNetwork);
        EXPECT_FALSE(lc.LinksUp());
        // kIfOpen uses a link only as it finds it, unlike kSelected in the test above, where a
        // command may open the network first.
        EXPECT_EQ(Send(tx, Transmitter::Route::kIfOpen), c.result);
        EXPECT_FALSE(lc.serial().isOpen());
        EXPECT_FALSE(lc.network().isOpen());
        EXPECT_EQ(lc.network().state(), Link::State::Closed) << "no connect was started";
    }
    // Read once after the loop, so it covers all three commands. It can end before the 100 ms are
    // up, because reading a line nobody holds open fails.
    EXPECT_TRUE(pty.Read(8, 100ms).isEmpty()) << "nothing reached the port";
}
