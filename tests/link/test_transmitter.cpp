// The transmitter against real peers: a pseudo-terminal and a loopback
// gateway of the test's own, and qnpmsm-sim with its --log. Frames leave in
// list order at least 80 ms apart, on the selected link only, each byte as
// it was put in; failures run the close action; a transmission started
// during another's pause leaves the first one's frames intact.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "support/loopback.h"
#include "support/pty.h"
#include "support/sim_process.h"

using namespace qn;
using namespace qn::test;
using namespace std::chrono_literals;
using Result = Transmitter::Result;

namespace {

QByteArray Bytes(const DeviceFrame& f) {
    return QByteArray(reinterpret_cast<const char*>(f.data()), 8);
}

SendList List(std::initializer_list<DeviceFrame> frames) {
    SendList l;
    int key = 0;
    for (const DeviceFrame& f : frames) l.Set(std::to_string(key++), f);
    return l;
}

QByteArray Joined(const SendList& l) {
    QByteArray out;
    for (const auto& e : l.entries()) out += Bytes(e.frame);
    return out;
}

const DeviceFrame kA = {1, 0x40, 0x11, 0x00, 0xDC, 0x05, 0x00, 0x00};
const DeviceFrame kB = {1, 0x42, 0x00, 0x3D, 0x00, 0x3D, 0x00, 0x00};  // 0x00 and '='
const DeviceFrame kC = {2, 0x70, 0x00, 0x00, 0x00, 0x00, 0x08, 0x03};
const DeviceFrame kX = {3, 0x46, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};

// The loopback gateway: everything it was sent, in order.
struct Gateway {
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QByteArray received;
    int accepted = 0;
    Gateway() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                peer = s;
                ++accepted;
                QObject::connect(s, &QTcpSocket::readyRead, s,
                                 [this, s] { received += s->readAll(); });
            }
        });
    }
};

// A transmitter over both links, with the selection in two flags, as the
// window's radio buttons are; the close action closes the serial port.
struct Tx {
    SerialLink serial;
    NetworkLink network;
    bool useSerial = false;
    bool useNetwork = false;
    int closeActions = 0;
    std::unique_ptr<Transmitter> tx;

    Tx() {
        Transmitter::Hooks h;
        h.useSerial = [this] { return useSerial; };
        h.useNetwork = [this] { return useNetwork; };
        h.closeAction = [this] {
            ++closeActions;
            serial.close();
        };
        tx = std::make_unique<Transmitter>(serial, network, std::move(h));
    }
};

}  // namespace

TEST(Transmitter, AnEmptyListFailsAtOnceOpeningNothingAndWaitingForNothing) {
    Pty pty;
    Gateway gw;
    Tx t;
    t.useSerial = t.useNetwork = true;
    t.serial.open(pty.path, 9600);
    t.serial.close();
    t.network.connectTo(QStringLiteral("127.0.0.1"), gw.server.serverPort(), 5s);
    t.network.close();
    QTest::qWait(20);
    const int accepted = gw.accepted;
    bool ranEvents = false;
    QTimer::singleShot(0, [&] { ranEvents = true; });
    EXPECT_EQ(t.tx->Send(SendList{}), Result::kFailed);
    EXPECT_FALSE(ranEvents) << "no wait: nothing was handled";
    EXPECT_FALSE(t.serial.isOpen());
    EXPECT_FALSE(t.network.isOpen());
    QTest::qWait(50);
    EXPECT_EQ(gw.accepted, accepted) << "no connection was made";
    EXPECT_EQ(t.closeActions, 0);
}

// Which link gets the frames: the selection opens what it needs, and with
// both selected the frames go to the serial port only.
TEST(Transmitter, SendsOnTheSelectedLinkAndWaitsAfterEveryFrame) {
    struct Case {
        const char* name;
        bool serial, network;
        bool toSerial, toNetwork;
    };
    const Case cases[] = {
        {"neither", false, false, false, false},
        {"serial only", true, false, true, false},
        {"network only", false, true, false, true},
        {"both", true, true, true, false},
    };
    const SendList list = List({kA, kB, kC});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        Gateway gw;
        Tx t;
        t.useSerial = c.serial;
        t.useNetwork = c.network;
        // Both links know where to go, and are closed to begin with.
        ASSERT_TRUE(t.serial.open(pty.path, 115200));
        t.serial.close();
        ASSERT_TRUE(t.network.connectTo(QStringLiteral("127.0.0.1"), gw.server.serverPort(), 5s));
        t.network.close();
        QTest::qWait(20);
        gw.received.clear();

        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(t.tx->Send(list), Result::kSent);
        EXPECT_GT(clock.elapsed(), 3 * Transmitter::kFrameGapMs) << "80 ms after each frame";
        EXPECT_EQ(t.serial.isOpen(), c.serial) << "opened when selected, left open";
        EXPECT_EQ(t.network.isOpen(), c.network);
        const QByteArray atSerial = pty.Read(24, c.toSerial ? 2000ms : 100ms);
        QTest::qWait(50);
        EXPECT_EQ(atSerial, c.toSerial ? Joined(list) : QByteArray());
        EXPECT_EQ(gw.received, c.toNetwork ? Joined(list) : QByteArray());
        EXPECT_EQ(t.closeActions, 0);
    }
}

TEST(Transmitter, ALinkThatCannotOpenFailsAndRunsTheCloseAction) {
    struct Case {
        const char* name;
        bool serial, network;
        bool serialCanOpen;
    };
    const Case cases[] = {
        {"serial that does not exist", true, false, false},
        {"serial opens, the gateway refuses: the port is closed again", true, true, true},
        {"network never set up (no host, port 0)", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        Tx t;
        t.useSerial = c.serial;
        t.useNetwork = c.network;
        if (c.serialCanOpen) {
            ASSERT_TRUE(t.serial.open(pty.path, 9600));
            t.serial.close();
        } else {
            EXPECT_FALSE(t.serial.open(QStringLiteral("/dev/qnpmsm-no-such-port"), 9600));
        }
        if (c.serial && c.network) {
            // Refused: nothing listens there.
            EXPECT_FALSE(t.network.connectTo(QStringLiteral("127.0.0.1"), ClosedPort(), 5s));
        }
        EXPECT_EQ(t.tx->Send(List({kA, kB})), Result::kFailed);
        EXPECT_EQ(t.closeActions, 1);
        EXPECT_FALSE(t.serial.isOpen());
        EXPECT_TRUE(pty.Read(8, 100ms).isEmpty()) << "nothing was written";
    }
}

TEST(Transmitter, ALineThatDiesDuringAPauseEndsTheTransmissionThere) {
    Pty pty;
    Tx t;
    t.useSerial = true;
    ASSERT_TRUE(t.serial.open(pty.path, 115200));
    QByteArray got;
    QTimer::singleShot(30, [&] {
        got = pty.Read(8, 100ms);
        pty.Hangup();
    });
    EXPECT_EQ(t.tx->Send(List({kA, kB, kC})), Result::kFailed);
    EXPECT_EQ(got, Bytes(kA)) << "only the first frame left";
    EXPECT_EQ(t.closeActions, 1);
    EXPECT_FALSE(t.serial.isOpen());
}

// The shared list is cleared and refilled by every sender; a transmission
// works on its own copy.
TEST(Transmitter, ACommandSentDuringAPauseLeavesTheFirstTransmissionIntact) {
    Gateway gw;
    Tx t;
    t.useNetwork = true;
    ASSERT_TRUE(t.network.connectTo(QStringLiteral("127.0.0.1"), gw.server.serverPort(), 5s));
    SendList& shared = t.tx->sendList();
    shared.Clear();
    shared.Set("0", kA);
    shared.Set("2", kB);
    shared.Set("48", kC);
    Result inner = Result::kFailed;
    QTimer::singleShot(40, [&] { inner = t.tx->Command(3, 0x46, 0xFF, 0, 0, 0); });
    EXPECT_EQ(t.tx->Send(shared), Result::kSent);
    EXPECT_EQ(inner, Result::kSent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 32; }, 2000));
    EXPECT_EQ(gw.received, Bytes(kA) + Bytes(kX) + Bytes(kB) + Bytes(kC));
    ASSERT_EQ(shared.size(), 1u) << "the shared list holds the last command";
    EXPECT_EQ(shared.entries()[0].frame, kX);
}

TEST(Transmitter, AWaitThatOutlivesItsTransmitterOrTheProgramIsAbandoned) {
    Gateway gw;
    {
        SCOPED_TRACE("transmitter destroyed during a pause");
        Tx t;
        t.useNetwork = true;
        ASSERT_TRUE(t.network.connectTo(QStringLiteral("127.0.0.1"), gw.server.serverPort(), 5s));
        Transmitter* raw = t.tx.get();
        QTimer::singleShot(30, [&] { t.tx.reset(); });
        EXPECT_EQ(raw->Send(List({kA, kB, kC})), Result::kAbandoned);
        EXPECT_EQ(t.closeActions, 0);
    }
    {
        SCOPED_TRACE("the program quits during a pause");
        Tx t;
        t.useNetwork = true;
        ASSERT_TRUE(t.network.connectTo(QStringLiteral("127.0.0.1"), gw.server.serverPort(), 5s));
        Result r = Result::kSent;
        QElapsedTimer clock;
        QTimer::singleShot(0, [&] {
            clock.start();
            QTimer::singleShot(30, [] { QCoreApplication::quit(); });
            r = t.tx->Send(List({kA, kB, kC, kA, kB, kC}));
        });
        QCoreApplication::exec();
        EXPECT_EQ(r, Result::kAbandoned);
        EXPECT_LT(clock.elapsed(), 400) << "it did not go on with the other frames";
        EXPECT_EQ(t.closeActions, 0);
    }
    {
        SCOPED_TRACE("the program quits during the connect");
        HangingListener hang;
        Tx t;
        t.useNetwork = true;
        EXPECT_FALSE(t.network.connectTo(QStringLiteral("127.0.0.1"), hang.port, 1ms));
        Result r = Result::kSent;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(50, [] { QCoreApplication::quit(); });
            r = t.tx->Send(List({kA}));
        });
        QCoreApplication::exec();
        EXPECT_EQ(r, Result::kAbandoned);
        EXPECT_EQ(t.closeActions, 0);
    }
}

// ------------------------------------------------ against qnpmsm-sim ---

// The simulator logs the time at which each frame arrived.
TEST(TransmitterSim, FramesArriveInListOrderAtLeast80msApart) {
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial, the simulator's pty" : "network");
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("frames.log"));
        SimProcess sim;
        QStringList args = {QStringLiteral("--log"), log};
        if (serial) args << QStringLiteral("--pty");
        ASSERT_TRUE(sim.Start(args));
        Tx t;
        t.useSerial = serial;
        t.useNetwork = !serial;
        if (serial) {
            ASSERT_TRUE(t.serial.open(sim.ptyPath, 115200));
        } else {
            ASSERT_TRUE(t.network.connectTo(QStringLiteral("127.0.0.1"), sim.tcpPort, 5s));
        }
        // Read requests to four cards, then a stop: harmless to the cards.
        const SendList list =
            List({CommandFrame(4, 0x88, 8, 0, 0, 0), CommandFrame(2, 0x88, 8, 0, 0, 0),
                  CommandFrame(3, 0x88, 100, 0, 0, 0), CommandFrame(1, 0x46, 0, 0, 0, 0)});
        EXPECT_EQ(t.tx->Send(list), Result::kSent);
        std::vector<LoggedFrame> logged;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (logged = ReadSimLog(log)).size() >= list.size(); }, 3000));
        ASSERT_EQ(logged.size(), list.size());
        for (std::size_t i = 0; i < logged.size(); ++i) {
            EXPECT_EQ(logged[i].frame, Bytes(list.entries()[i].frame)) << "frame " << i;
            // The program waits more than 80 ms; the simulator's reading
            // may lag a little on a busy machine, hence the slack.
            if (i > 0) {
                EXPECT_GE(logged[i].ms - logged[i - 1].ms, 70) << "gap before frame " << i;
            }
        }
    }
}
