// The transmitter against real peers: a pseudo-terminal and a loopback
// gateway of the test's own, and qnpmsm-sim with its --log. Frames leave in
// list order at least 80 ms apart, on the selected link only, each byte as
// it was put in; transmissions never interleave, except for a stop, which
// goes ahead at the next slot; failures run the close action once; nothing
// waits on the stack, and outcomes reach only callers that still exist.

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
#include <optional>

#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "support/fake_link.h"
#include "support/loopback.h"
#include "support/pty.h"
#include "support/sim_process.h"

using namespace qn;
using namespace qn::test;
using namespace std::chrono_literals;
using Result = Transmitter::Result;
using Route = Transmitter::Route;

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
// NUL, CR, LF, ^Z, '=' and high bytes: every byte goes out as it is.
const DeviceFrame kB = {1, 0x42, 0x00, 0x0D, 0x0A, 0x1A, 0x3D, 0xFF};
const DeviceFrame kC = {2, 0x70, 0x00, 0x00, 0x00, 0x00, 0x08, 0x03};
const DeviceFrame kD = {2, 0x88, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
const DeviceFrame kE = {4, 0x47, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
const DeviceFrame kStart3 = {3, 0x46, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
const DeviceFrame kStart4 = {4, 0x46, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};
const DeviceFrame kStop3 = {3, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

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
    quint16 port() const { return server.serverPort(); }
};

using Outcome = std::shared_ptr<std::optional<Result>>;

bool Wait(const Outcome& o, int ms = 5000) {
    return QTest::qWaitFor([&] { return o->has_value(); }, ms);
}

// Connects and waits for the outcome.
bool ConnectNow(NetworkLink& link, quint16 port, std::chrono::milliseconds timeout = 5s) {
    QObject owner;
    std::optional<NetworkLink::ConnectResult> r;
    link.connectTo(
        QStringLiteral("127.0.0.1"), port, &owner, [&](auto got) { r = got; }, timeout);
    (void)QTest::qWaitFor([&] { return r.has_value(); }, 10000);
    return r == NetworkLink::ConnectResult::kConnected;
}

// A transmitter over both links, with the selection in two flags, as the
// window's radio buttons are; the close action closes the serial port.
struct Tx {
    QObject owner;  // the callers' side
    SerialLink serial;
    NetworkLink network;
    bool useSerial = false;
    bool useNetwork = false;
    int closeActions = 0;
    std::unique_ptr<Transmitter> tx;
    QList<QByteArray> written;
    QList<qint64> writtenAt;
    QElapsedTimer clock;

    Tx() {
        Transmitter::Hooks h;
        h.useSerial = [this] { return useSerial; };
        h.useNetwork = [this] { return useNetwork; };
        h.closeAction = [this] {
            ++closeActions;
            serial.close();
        };
        tx = std::make_unique<Transmitter>(serial, network, std::move(h));
        clock.start();
        QObject::connect(tx.get(), &Transmitter::frameWritten, &owner, [this](const QByteArray& f) {
            written << f;
            writtenAt << clock.elapsed();
        });
    }

    Outcome Send(const SendList& l, Route route = Route::kSelected) {
        auto out = std::make_shared<std::optional<Result>>();
        tx->Send(
            l, &owner, [out](Result r) { *out = r; }, route);
        return out;
    }
};

}  // namespace

TEST(Transmitter, AnEmptyListFailsOpeningNothingAndWaitingForNothing) {
    Pty pty;
    Gateway gw;
    Tx t;
    t.useSerial = t.useNetwork = true;
    ASSERT_TRUE(t.serial.open(pty.path, 9600));
    t.serial.close();
    ASSERT_TRUE(ConnectNow(t.network, gw.port()));
    t.network.close();
    QTest::qWait(20);
    const int accepted = gw.accepted;
    const Outcome r = t.Send(SendList{});
    EXPECT_EQ(t.tx->pending(), 0u) << "nothing queued";
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(*r, Result::kFailed);
    EXPECT_TRUE(t.written.isEmpty());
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
        ASSERT_TRUE(ConnectNow(t.network, gw.port()));
        t.network.close();
        QTest::qWait(20);
        gw.received.clear();

        QElapsedTimer clock;
        clock.start();
        const Outcome r = t.Send(list);
        EXPECT_FALSE(r->has_value()) << "the call does not wait";
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(*r, Result::kSent);
        EXPECT_GT(clock.elapsed(), 3 * Transmitter::kFrameGapMs) << "80 ms after each frame";
        EXPECT_EQ(t.serial.isOpen(), c.serial) << "opened when selected, left open";
        EXPECT_EQ(t.network.isOpen(), c.network);
        const QByteArray atSerial = pty.Read(24, c.toSerial ? 2000ms : 100ms);
        QTest::qWait(50);
        EXPECT_EQ(atSerial, c.toSerial ? Joined(list) : QByteArray());
        EXPECT_EQ(gw.received, c.toNetwork ? Joined(list) : QByteArray());
        EXPECT_EQ(t.closeActions, 0);
        ASSERT_EQ(t.writtenAt.size(), 3) << "each frame has its slot";
        for (int i = 1; i < 3; ++i) EXPECT_GE(t.writtenAt[i] - t.writtenAt[i - 1], 80);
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
            EXPECT_FALSE(ConnectNow(t.network, ClosedPort()));
        }
        const Outcome r = t.Send(List({kA, kB}));
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(*r, Result::kFailed);
        EXPECT_EQ(t.closeActions, 1);
        EXPECT_FALSE(t.serial.isOpen());
        EXPECT_TRUE(pty.Read(8, 100ms).isEmpty()) << "nothing was written";
    }
}

TEST(Transmitter, ATransmissionFailingHalfwayRunsTheCloseActionOnceAndReportsFailed) {
    Pty pty;
    Tx t;
    t.useSerial = true;
    ASSERT_TRUE(t.serial.open(pty.path, 115200));
    QByteArray got;
    QTimer::singleShot(30, [&] {
        got = pty.Read(8, 100ms);
        pty.Hangup();
    });
    const Outcome r = t.Send(List({kA, kB, kC}));
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(*r, Result::kFailed);
    EXPECT_EQ(got, Bytes(kA)) << "only the first frame left";
    EXPECT_EQ(t.closeActions, 1);
    EXPECT_FALSE(t.serial.isOpen());
    // The next transmission is its own: it tries the port again, and fails
    // on its own account. (Not on the dead line's name: another test's
    // terminal may have taken its number meanwhile.)
    EXPECT_FALSE(t.serial.open(QStringLiteral("/dev/qnpmsm-no-such-port"), 115200));
    const Outcome next = t.Send(List({kD}));
    ASSERT_TRUE(Wait(next));
    EXPECT_EQ(*next, Result::kFailed);
    EXPECT_EQ(t.closeActions, 2);
}

// Two transmissions queued back to back arrive as two unbroken runs in
// order; a command queued during the first one's waits fills the shared
// list without touching what the first one sends.
TEST(Transmitter, TransmissionsQueuedBackToBackArriveAsUnbrokenRunsInOrder) {
    Gateway gw;
    Tx t;
    t.useNetwork = true;
    ASSERT_TRUE(ConnectNow(t.network, gw.port()));
    SendList& shared = t.tx->sendList();
    shared.Clear();
    shared.Set("0", kA);
    shared.Set("2", kB);
    shared.Set("48", kC);
    const Outcome first = t.Send(shared);
    Outcome second;
    auto third = std::make_shared<std::optional<Result>>();
    QTimer::singleShot(40, &t.owner, [&] {
        second = t.Send(List({kD, kE}));
        t.tx->Command(4, 0x46, 0xFF, 0, 0, 0, &t.owner, [third](Result r) { *third = r; });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return second != nullptr; }, 2000));
    ASSERT_TRUE(Wait(first) && Wait(second) && Wait(third));
    EXPECT_EQ(*first, Result::kSent);
    EXPECT_EQ(*second, Result::kSent);
    EXPECT_EQ(*third, Result::kSent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 48; }, 2000));
    EXPECT_EQ(gw.received,
              Bytes(kA) + Bytes(kB) + Bytes(kC) + Bytes(kD) + Bytes(kE) + Bytes(kStart4));
    ASSERT_EQ(shared.size(), 1u) << "the shared list holds the last command";
    EXPECT_EQ(shared.entries()[0].frame, kStart4);
    for (int i = 1; i < t.writtenAt.size(); ++i) {
        EXPECT_GE(t.writtenAt[i] - t.writtenAt[i - 1], 80) << "frame " << i;
    }
}

// A stop never waits behind other work: it goes at the next slot, between
// two frames of a transmission under way if need be, and a start still
// waiting for the card it stops does not go after it.
TEST(Transmitter, AStopGoesAheadAtTheNextSlotAndDropsWaitingStartsOfItsCard) {
    Gateway gw;
    Tx t;
    t.useNetwork = true;
    ASSERT_TRUE(ConnectNow(t.network, gw.port()));
    const Outcome write = t.Send(List({kA, kB, kC}));
    const Outcome read = t.Send(List({kD}));
    const Outcome start3 = t.Send(List({kStart3}));
    const Outcome start4 = t.Send(List({kStart4}));
    Outcome stop;
    qint64 stoppedAt = 0;
    QTimer::singleShot(40, &t.owner, [&] {
        stoppedAt = t.clock.elapsed();
        stop = t.Send(List({kStop3}));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return stop != nullptr; }, 2000));
    ASSERT_TRUE(Wait(read) && Wait(stop) && Wait(start3) && Wait(start4) && Wait(write));
    EXPECT_EQ(*stop, Result::kSent);
    EXPECT_EQ(*start3, Result::kAbandoned) << "card 3 was stopped after it was clicked";
    EXPECT_EQ(*start4, Result::kSent);
    EXPECT_EQ(*write, Result::kSent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 48; }, 2000));
    // The start of card 4 was clicked after the read, and goes before it:
    // commands never wait behind reads.
    EXPECT_EQ(gw.received,
              Bytes(kA) + Bytes(kStop3) + Bytes(kB) + Bytes(kC) + Bytes(kStart4) + Bytes(kD));
    ASSERT_GE(t.writtenAt.size(), 2);
    EXPECT_GE(t.writtenAt[1] - t.writtenAt[0], 80) << "the pacing holds for a stop too";
    EXPECT_GE(t.writtenAt[1], stoppedAt);
}

// Stop, start, stop again while all three wait: the start between them
// does not go after the second stop, and both stops go: a command is never
// merged into another.
TEST(Transmitter, AStopDropsTheStartClickedBeforeItAndNoStopJoinsAnother) {
    Gateway gw;
    Tx t;
    t.useNetwork = true;
    ASSERT_TRUE(ConnectNow(t.network, gw.port()));
    const Outcome busy = t.Send(List({kA}));
    const Outcome stop = t.Send(List({kStop3}));
    const Outcome start = t.Send(List({kStart3}));
    const Outcome again = t.Send(List({kStop3}));
    EXPECT_EQ(t.tx->pending(), 3u) << "the start is gone at once, the stops are two";
    ASSERT_TRUE(Wait(busy) && Wait(stop) && Wait(start) && Wait(again));
    EXPECT_EQ(*stop, Result::kSent);
    EXPECT_EQ(*again, Result::kSent);
    EXPECT_EQ(*start, Result::kAbandoned);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 24; }, 2000));
    QTest::qWait(100);
    EXPECT_EQ(gw.received, Bytes(kA) + Bytes(kStop3) + Bytes(kStop3));
}

// A hundred clicks on "刷新实时" while the queue is busy send one request;
// every click hears that it went out.
TEST(Transmitter, AFrameIdenticalToOneStillWaitingIsNotQueuedAgain) {
    Gateway gw;
    Tx t;
    t.useNetwork = true;
    ASSERT_TRUE(ConnectNow(t.network, gw.port()));
    const Outcome busy = t.Send(List({kA}));
    std::vector<Outcome> clicks;
    for (int i = 0; i < 100; ++i) clicks.push_back(t.Send(List({kD})));
    EXPECT_EQ(t.tx->pending(), 2u);
    for (const Outcome& c : clicks) ASSERT_TRUE(Wait(c));
    for (const Outcome& c : clicks) EXPECT_EQ(**c, Result::kSent);
    QTest::qWait(100);
    EXPECT_EQ(gw.received, Bytes(kA) + Bytes(kD));
    // Once it has gone, the same frame is a new request.
    const Outcome again = t.Send(List({kD}));
    ASSERT_TRUE(Wait(again));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 24; }, 2000));
    EXPECT_EQ(gw.received, Bytes(kA) + Bytes(kD) + Bytes(kD));
}

// The routes besides the selected link: the refresh's (never opens a link)
// and the stop of all cards (every open link, opens nothing, waits for
// nothing).
TEST(Transmitter, RoutesOtherThanTheSelectedLinkOpenNothing) {
    {
        SCOPED_TRACE("if open: a selected link that is down fails at once, quietly");
        Pty pty;
        Tx t;
        t.useSerial = true;
        ASSERT_TRUE(t.serial.open(pty.path, 115200));
        t.serial.close();
        const Outcome r = t.Send(List({kD}), Route::kIfOpen);
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(*r, Result::kFailed);
        EXPECT_FALSE(t.serial.isOpen()) << "not opened";
        EXPECT_EQ(t.closeActions, 0);
        EXPECT_TRUE(t.written.isEmpty());
    }
    {
        SCOPED_TRACE("every open link: both take it, whichever is selected");
        Pty pty;
        Gateway gw;
        Tx t;
        t.useSerial = true;
        ASSERT_TRUE(t.serial.open(pty.path, 115200));
        ASSERT_TRUE(ConnectNow(t.network, gw.port()));
        t.useSerial = false;  // nothing selected at all
        const Outcome r = t.Send(List({kStop3}), Route::kEveryOpen);
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(*r, Result::kSent);
        EXPECT_EQ(pty.Read(8, 2000ms), Bytes(kStop3));
        ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 8; }, 2000));
        EXPECT_EQ(gw.received, Bytes(kStop3));
    }
    {
        SCOPED_TRACE("every open link: none is up, none is opened");
        Pty pty;
        Tx t;
        t.useSerial = true;
        ASSERT_TRUE(t.serial.open(pty.path, 115200));
        t.serial.close();
        const Outcome r = t.Send(List({kStop3}), Route::kEveryOpen);
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(*r, Result::kFailed);
        EXPECT_FALSE(t.serial.isOpen());
        EXPECT_TRUE(pty.Read(8, 100ms).isEmpty());
    }
    {
        SCOPED_TRACE("every open link: goes while the selected link is still connecting");
        HangingListener hang;
        Pty pty;
        Tx t;
        ASSERT_TRUE(t.serial.open(pty.path, 115200));
        t.network.connectTo(
            QStringLiteral("127.0.0.1"), hang.port, &t.owner, [](auto) {}, 20s);
        t.useNetwork = true;
        const Outcome waiting = t.Send(List({kD}));  // waits for the connect
        const Outcome stop = t.Send(List({kStop3}), Route::kEveryOpen);
        ASSERT_TRUE(Wait(stop));
        EXPECT_EQ(*stop, Result::kSent);
        EXPECT_EQ(pty.Read(8, 2000ms), Bytes(kStop3));
        EXPECT_FALSE(waiting->has_value());
        t.network.close();  // the operator gives up: what waited for it fails
        ASSERT_TRUE(Wait(waiting));
        EXPECT_EQ(*waiting, Result::kFailed);
    }
}

// Transmissions that need a connect wait for it together, in order; the
// operator's connect taking over is waited for instead; a connect that fails
// fails all of them, with one close action.
TEST(Transmitter, TransmissionsWaitForTheConnectTheyNeed) {
    HangingListener hang;
    {
        SCOPED_TRACE("the gateway answers: all go, in order");
        Gateway gw;
        Tx t;
        t.useNetwork = true;
        ASSERT_TRUE(ConnectNow(t.network, gw.port()));
        t.network.close();
        const Outcome a = t.Send(List({kA}));
        const Outcome b = t.Send(List({kB, kC}));
        ASSERT_TRUE(Wait(a) && Wait(b));
        EXPECT_EQ(*a, Result::kSent);
        EXPECT_EQ(*b, Result::kSent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 24; }, 2000));
        EXPECT_EQ(gw.received, Bytes(kA) + Bytes(kB) + Bytes(kC));
        EXPECT_EQ(gw.accepted, 2) << "one connect for both";
    }
    {
        SCOPED_TRACE("the operator connects elsewhere meanwhile: that outcome counts");
        Gateway gw;
        Tx t;
        t.useNetwork = true;
        t.network.connectTo(
            QStringLiteral("127.0.0.1"), hang.port, &t.owner, [](auto) {}, 20s);
        const Outcome a = t.Send(List({kA}));
        QTimer::singleShot(100, &t.owner, [&] {
            t.network.connectTo(QStringLiteral("127.0.0.1"), gw.port(), &t.owner, [](auto) {});
        });
        ASSERT_TRUE(Wait(a));
        EXPECT_EQ(*a, Result::kSent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 8; }, 2000));
        EXPECT_EQ(gw.received, Bytes(kA));
        EXPECT_EQ(t.closeActions, 0);
    }
    {
        SCOPED_TRACE("the connect times out: every waiting one fails, one close action");
        Tx t;
        t.useNetwork = true;
        t.network.connectTo(
            QStringLiteral("127.0.0.1"), hang.port, &t.owner, [](auto) {}, 300ms);
        const Outcome a = t.Send(List({kA}));
        const Outcome b = t.Send(List({kB}));
        ASSERT_TRUE(Wait(a) && Wait(b));
        EXPECT_EQ(*a, Result::kFailed);
        EXPECT_EQ(*b, Result::kFailed);
        EXPECT_EQ(t.closeActions, 1);
        EXPECT_TRUE(t.written.isEmpty());
    }
}

TEST(Transmitter, NothingIsCalledOnceTheCallerOrTheTransmitterIsGone) {
    Gateway gw;
    int calls = 0;
    {
        SCOPED_TRACE("the transmitter destroyed with frames queued");
        Tx t;
        t.useNetwork = true;
        ASSERT_TRUE(ConnectNow(t.network, gw.port()));
        t.tx->Send(List({kA, kB, kC}), &t.owner, [&](Result) { ++calls; });
        t.tx->Send(List({kD}), &t.owner, [&](Result) { ++calls; });
        QTest::qWait(30);
        t.tx.reset();
        QTest::qWait(300);
    }
    {
        SCOPED_TRACE("the caller destroyed before the outcome");
        Tx t;
        t.useNetwork = true;
        ASSERT_TRUE(ConnectNow(t.network, gw.port()));
        auto caller = std::make_unique<QObject>();
        t.tx->Send(List({kA}), caller.get(), [&](Result) { ++calls; });
        caller.reset();
        QTest::qWait(300);
        EXPECT_EQ(t.tx->pending(), 0u) << "the frame still went";
    }
    EXPECT_EQ(calls, 0);
}

// ------------------------------------------- commands now or never ---

namespace {

// The transmitter's clock in the tests of the deadline: it runs at half
// speed, so that the 80 ms gaps pass by themselves while no deadline falls
// due on a slow machine unless the test moves the clock on.
struct SlowClock {
    QElapsedTimer real;
    std::int64_t offset = 0;
    SlowClock() { real.start(); }
    std::int64_t operator()() const { return real.elapsed() / 2 + offset; }
};

DeviceFrame Setpoint2(std::uint16_t v) {
    return {2, 0x45, 0x00, static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8),
            0, 0,    0};
}
const DeviceFrame kStart2 = {2, 0x46, 0xFF, 0, 0, 0, 0, 0};
const DeviceFrame kStop2 = {2, 0x46, 0x00, 0, 0, 0, 0, 0};
const DeviceFrame kRead2 = {2, 0x88, 0x08, 0, 0, 0, 0, 0};
const DeviceFrame kReadAll2 = {2, 0x88, 100, 0, 0, 0, 0, 0};
const DeviceFrame kWrite2a = {2, 0x42, 1, 0, 0, 0, 0, 0};
const DeviceFrame kWrite2b = {2, 0x43, 2, 0, 0, 0, 0, 0};

}  // namespace

// Clicks while the queue is busy (a parameter write under way): the frames on the wire keep the
// clicked order, commands go ahead of the reads still waiting, no command is merged into another,
// and only a stop moves ahead (dropping the starts it overtakes). The deadline's clock stands still
// here: only the order is checked.
TEST(Transmitter, ClickSequencesOnABusyQueueKeepTheirOrder) {
    struct Case {
        const char* name;
        std::vector<DeviceFrame> clicks;  // after the busy write
        std::vector<DeviceFrame> wire;    // after the busy write's frames
        std::vector<Result> outcomes;     // of the clicks
    };
    const Case cases[] = {
        {"set-points 100, 200, 100: the card ends at 100",
         {Setpoint2(100), Setpoint2(200), Setpoint2(100)},
         {Setpoint2(100), Setpoint2(200), Setpoint2(100)},
         {Result::kSent, Result::kSent, Result::kSent}},
        {"set-points then start, stop, start: the stop overtakes the first start only",
         {Setpoint2(100), Setpoint2(200), Setpoint2(100), kStart2, kStop2, kStart2},
         {kStop2, Setpoint2(100), Setpoint2(200), Setpoint2(100), kStart2},
         {Result::kSent, Result::kSent, Result::kSent, Result::kAbandoned, Result::kSent,
          Result::kSent}},
        {"two identical starts both go",
         {kStart2, kStart2},
         {kStart2, kStart2},
         {Result::kSent, Result::kSent}},
        {"reads wait behind commands clicked after them; identical reads join",
         {kRead2, Setpoint2(300), kRead2, kReadAll2, kStart2},
         {Setpoint2(300), kStart2, kRead2, kReadAll2},
         {Result::kSent, Result::kSent, Result::kSent, Result::kSent, Result::kSent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gateway gw;
        Tx t;
        SlowClock clock;
        t.tx->setClock([&] { return clock(); });
        t.useNetwork = true;
        ASSERT_TRUE(ConnectNow(t.network, gw.port()));
        // Written at once; everything clicked meanwhile waits for its gap.
        const Outcome busy = t.Send(List({kWrite2a}));
        std::vector<Outcome> clicks;
        for (const DeviceFrame& f : c.clicks) clicks.push_back(t.Send(List({f})));
        for (const Outcome& o : clicks) ASSERT_TRUE(Wait(o, 10000));
        ASSERT_TRUE(Wait(busy));
        for (std::size_t i = 0; i < clicks.size(); ++i) {
            EXPECT_EQ(**clicks[i], c.outcomes[i]) << "click " << i;
        }
        QByteArray expected = Bytes(kWrite2a);
        for (const DeviceFrame& f : c.wire) expected += Bytes(f);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= expected.size(); }, 5000));
        QTest::qWait(100);
        EXPECT_EQ(gw.received, expected);
    }
}

// A command that cannot go out within a second of its click (here: a
// connect that hangs) is dropped and said so; when the link comes later,
// reads that waited go and the dropped command never does. With the clock
// standing still, the same command waits on.
TEST(Transmitter, ACommandNotOnTheWireWithinASecondIsDroppedAndNeverSentLater) {
    HangingListener hang;
    Gateway gw;
    Tx t;
    SlowClock clock;
    t.tx->setClock([&] { return clock(); });
    t.useNetwork = true;
    t.network.connectTo(
        QStringLiteral("127.0.0.1"), hang.port, &t.owner, [](auto) {}, 60s);
    const Outcome start = t.Send(List({kStart2}));
    const Outcome read = t.Send(List({kRead2}));
    QTest::qWait(300);
    EXPECT_FALSE(start->has_value()) << "within its second it may still go";
    clock.offset += Transmitter::kCommandDeadlineMs;  // the second is over
    ASSERT_TRUE(Wait(start, 3000)) << "dropped by the deadline's own timer";
    EXPECT_EQ(*start, Result::kExpired);
    EXPECT_FALSE(t.tx->RouteUp(Transmitter::Route::kSelected)) << "the message says: no link";
    EXPECT_FALSE(read->has_value()) << "a read may wait for the connect";
    // A start clicked now waits its own second, then goes the same way.
    const Outcome late = t.Send(List({kStart2}));
    QTest::qWait(300);
    EXPECT_FALSE(late->has_value());
    clock.offset += Transmitter::kCommandDeadlineMs;
    ASSERT_TRUE(Wait(late, 3000));
    EXPECT_EQ(*late, Result::kExpired);

    // The gateway comes back: what waited goes, what was dropped does not.
    t.network.connectTo(QStringLiteral("127.0.0.1"), gw.port(), &t.owner, [](auto) {});
    ASSERT_TRUE(Wait(read));
    EXPECT_EQ(*read, Result::kSent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 8; }, 2000));
    QTest::qWait(300);
    EXPECT_EQ(gw.received, Bytes(kRead2));
    EXPECT_EQ(t.closeActions, 0);
}

// A command behind a queue longer than a second is dropped too, though the
// link is up; the commands before it go.
TEST(Transmitter, ACommandBehindALongQueueIsDroppedWithTheLinkUp) {
    Gateway gw;
    Tx t;
    SlowClock clock;
    t.tx->setClock([&] { return clock(); });
    t.useNetwork = true;
    ASSERT_TRUE(ConnectNow(t.network, gw.port()));
    const Outcome write = t.Send(List({kWrite2a, kWrite2b, kA, kB}));
    const Outcome sp = t.Send(List({Setpoint2(500)}));
    clock.offset += Transmitter::kCommandDeadlineMs;
    ASSERT_TRUE(Wait(sp, 3000));
    EXPECT_EQ(*sp, Result::kExpired);
    EXPECT_TRUE(t.tx->RouteUp(Transmitter::Route::kSelected)) << "the message says: queue busy";
    ASSERT_TRUE(Wait(write));
    EXPECT_EQ(*write, Result::kSent) << "a transmission under way is finished";
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 32; }, 5000));
    QTest::qWait(200);  // nothing more comes
    EXPECT_EQ(gw.received, Bytes(kWrite2a) + Bytes(kWrite2b) + Bytes(kA) + Bytes(kB));
}

// With neither link selected nothing is written, nothing is opened, and no
// route but every open link's reports success.
TEST(Transmitter, WithNoLinkSelectedNothingIsSentOrReportedSent) {
    Pty pty;
    Gateway gw;
    Tx t;
    ASSERT_TRUE(t.serial.open(pty.path, 115200));
    ASSERT_TRUE(ConnectNow(t.network, gw.port()));
    for (const Route route : {Route::kSelected, Route::kIfOpen}) {
        const Outcome command = t.Send(List({kStart2}), route);
        const Outcome read = t.Send(List({kRead2}), route);
        ASSERT_TRUE(Wait(command) && Wait(read));
        EXPECT_EQ(*command, Result::kNoLink);
        EXPECT_EQ(*read, Result::kNoLink);
    }
    EXPECT_TRUE(t.written.isEmpty());
    EXPECT_TRUE(pty.Read(8, 100ms).isEmpty());
    EXPECT_TRUE(gw.received.isEmpty());
    EXPECT_EQ(t.closeActions, 0) << "nothing broke: nothing was chosen";
    // A stop for every open link still goes.
    const Outcome stop = t.Send(List({kStop2}), Route::kEveryOpen);
    ASSERT_TRUE(Wait(stop));
    EXPECT_EQ(*stop, Result::kSent);
}

// The gap after a frame is strictly more than 80 ms on the transmitter's
// own clock: held at 80 ms, the next frame waits however long the timer has
// run; at 81 it goes.
TEST(Transmitter, TheNextFrameWaitsUntilTheClockHasPassed80ms) {
    Gateway gw;
    Tx t;
    std::int64_t now = 1000;
    t.tx->setClock([&] { return now; });
    t.useNetwork = true;
    ASSERT_TRUE(ConnectNow(t.network, gw.port()));
    const Outcome r = t.Send(List({kA, kB}));
    ASSERT_EQ(t.written.size(), 1) << "the first frame goes at once";
    now += Transmitter::kFrameGapMs;
    QTest::qWait(300);
    EXPECT_EQ(t.written.size(), 1) << "80 ms on the clock is not more than 80";
    now += 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.written.size() == 2; }, 2000));
    now += Transmitter::kFrameGapMs + 1;
    ASSERT_TRUE(Wait(r));
    EXPECT_EQ(*r, Result::kSent);
}

// A stop in the gap after a start was written leaves that start sent: it
// went, and the card must be known to have had it; the stop follows.
TEST(Transmitter, AStopRightAfterAStartWasWrittenLeavesTheStartSent) {
    Gateway gw;
    Tx t;
    t.useNetwork = true;
    ASSERT_TRUE(ConnectNow(t.network, gw.port()));
    const Outcome start = t.Send(List({kStart3}));
    ASSERT_EQ(t.written.size(), 1);
    const Outcome stop = t.Send(List({kStop3}));
    ASSERT_TRUE(Wait(start) && Wait(stop));
    EXPECT_EQ(*start, Result::kSent);
    EXPECT_EQ(*stop, Result::kSent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 16; }, 2000));
    EXPECT_EQ(gw.received, Bytes(kStart3) + Bytes(kStop3));
}

// The refresh's read (only if the link is up) and the operator's "刷新实时"
// (opens the link) ask for the same frame, but they are not one request:
// the link drops while both wait, the refresh's fails, and the operator's
// connects again and goes out.
TEST(Transmitter, AReadOfTheSelectedLinkIsNotJoinedToTheSameReadOnlyIfOpen) {
    Gateway gw;
    Tx t;
    std::int64_t now = 1000;
    t.tx->setClock([&] { return now; });
    t.useNetwork = true;
    ASSERT_TRUE(ConnectNow(t.network, gw.port()));
    const Outcome first = t.Send(List({kA}));
    ASSERT_EQ(t.written.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 8; }, 2000));
    t.network.close();  // the gateway went away while the gap runs
    const Outcome refresh = t.Send(List({kD}), Route::kIfOpen);
    const Outcome click = t.Send(List({kD}));
    now += Transmitter::kFrameGapMs + 1;
    ASSERT_TRUE(Wait(first) && Wait(refresh));
    EXPECT_EQ(*first, Result::kSent);
    EXPECT_EQ(*refresh, Result::kFailed) << "the refresh opens no link";
    // The operator's read connects again and goes out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.received.size() >= 16; }, 10000))
        << "nothing more arrived";
    EXPECT_EQ(gw.received, Bytes(kA) + Bytes(kD));
    EXPECT_EQ(gw.accepted, 2);
    now += Transmitter::kFrameGapMs + 1;
    ASSERT_TRUE(Wait(click));
    EXPECT_EQ(*click, Result::kSent);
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
            ASSERT_TRUE(ConnectNow(t.network, sim.tcpPort));
        }
        // Read requests to four cards, then a stop: harmless to the cards.
        const SendList list =
            List({CommandFrame(4, 0x88, 8, 0, 0, 0), CommandFrame(2, 0x88, 8, 0, 0, 0),
                  CommandFrame(3, 0x88, 100, 0, 0, 0), CommandFrame(1, 0x46, 0, 0, 0, 0)});
        const Outcome r = t.Send(list);
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(*r, Result::kSent);
        std::vector<LoggedFrame> logged;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (logged = ReadSimLog(log)).size() >= list.size(); }, 3000));
        ASSERT_EQ(logged.size(), list.size());
        for (std::size_t i = 0; i < logged.size(); ++i) {
            EXPECT_EQ(logged[i].frame, Bytes(list.entries()[i].frame)) << "frame " << i;
        }
        // The gaps where the program writes: the simulator's reads may lag
        // on a busy machine and bunch up, which says nothing of the pacing.
        ASSERT_EQ(t.writtenAt.size(), static_cast<qsizetype>(list.size()));
        for (qsizetype i = 1; i < t.writtenAt.size(); ++i) {
            EXPECT_GE(t.writtenAt[i] - t.writtenAt[i - 1], 80) << "gap before frame " << i;
        }
    }
}

// ------------------------------------------------- against a fake link ---
// The pacing and the queue's rules alone, with no socket's timing in the
// way: the fake link keeps every frame written with its monotonic time.

namespace {

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Outcome SendVia(FakeStation& s, QObject& owner, const SendList& l, Route route = Route::kSelected) {
    auto out = std::make_shared<std::optional<Result>>();
    s.tx.Send(
        l, &owner, [out](Result r) { *out = r; }, route);
    return out;
}

}  // namespace

// Consecutive frames are more than 80 ms apart, also on a millisecond
// counter other than the transmitter's own (the card's): a gap of 80 ms and
// a fraction reads 80 on a counter that ticked just after the first frame
// went. The second clock is such a counter for the transmitter itself: it
// ticks on by 1 ms right after each frame is stamped, so its own check of
// the clock cannot hold a frame back once the pacing timer has run.
//
// Two measures. Where the link takes the frames, in nanoseconds: more than
// 80 ms. And on the event loop's own clock, which the timers' 1 ms rounding
// and wake-up latency make too coarse to tell 80 ms from 81 by reading the
// time: an 80 ms timer started as each frame goes (the same kind as the
// pacing's) must have run out before the next frame is written. Timers due
// at once run in the order they fall due, so a pacing gap of only 80 ms,
// started just before the test's, lets the next frame go first.
TEST(TransmitterFake, FramesAreMoreThan80msApartOnAnyMillisecondCounter) {
    struct Case {
        const char* name;
        bool tickAfterWrite;
    };
    const Case cases[] = {{"the steady clock", false},
                          {"a counter that ticks right after each frame", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStation s;
        QObject owner;
        s.serial.Up();
        std::int64_t ticks = 0;
        if (c.tickAfterWrite) s.tx.setClock([&] { return SteadyMs() + ticks; });
        QTimer slot;
        slot.setSingleShot(true);
        slot.setTimerType(Qt::PreciseTimer);
        int early = 0;  // frames written while the last one's 80 ms still ran
        // The test's 80 ms must start within 1 ms of the pacing's, or the
        // order of the two says nothing: a busy machine may hold this
        // handler back that long, and then that gap is not judged.
        bool judged = false;
        int unjudged = 0;
        QObject::connect(&s.tx, &Transmitter::frameWritten, &owner, [&] {
            ++ticks;
            if (slot.isActive() && judged) ++early;
            slot.start(Transmitter::kFrameGapMs);
            judged = s.serial.NowNs() - s.serial.written.back().ns < 1'000'000;
            if (!judged) ++unjudged;
        });
        SendList l;
        for (int i = 0; i < 8; ++i) {
            l.Set(std::to_string(i),
                  CommandFrame(1, fc::kWriteGroup + 1, static_cast<std::uint8_t>(i), 0, 0, 0));
        }
        const Outcome r = SendVia(s, owner, l);
        ASSERT_TRUE(WaitFor([&] { return r->has_value(); }));
        EXPECT_EQ(*r, Result::kSent);
        EXPECT_EQ(early, 0) << "frames written within 80 ms of the one before";
        EXPECT_LT(unjudged, 7) << "too busy a machine to judge a single gap";
        ASSERT_EQ(s.serial.written.size(), 8u);
        for (std::size_t i = 1; i < s.serial.written.size(); ++i) {
            const qint64 gap = s.serial.written[i].ns - s.serial.written[i - 1].ns;
            EXPECT_GT(gap, 80'000'000) << "gap before frame " << i << ": " << gap << " ns";
        }
    }
}

// An identical read of another route is another request: the refresh's
// (only if the link is up) fails on a link that dropped, the operator's
// (opens it) opens it and goes, in whichever order they were queued. Only
// the same read on the same route joins.
TEST(TransmitterFake, AReadJoinsOnlyAnIdenticalReadOfItsOwnRoute) {
    struct Case {
        const char* name;
        Route first, second;
        Result firstResult, secondResult;
        int reads;  // read frames on the wire
    };
    const Case cases[] = {
        {"the refresh's, then the operator's", Route::kIfOpen, Route::kSelected, Result::kFailed,
         Result::kSent, 1},
        // The operator's opens the link: the refresh's finds it up.
        {"the operator's, then the refresh's", Route::kSelected, Route::kIfOpen, Result::kSent,
         Result::kSent, 2},
        {"the operator's twice", Route::kSelected, Route::kSelected, Result::kSent, Result::kSent,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStation s;
        QObject owner;
        s.serial.Up();
        const Outcome busy = SendVia(s, owner, List({kA}));
        ASSERT_EQ(s.serial.written.size(), 1u) << "written at once; its gap runs";
        s.serial.Drop();
        const Outcome first = SendVia(s, owner, List({kD}), c.first);
        const Outcome second = SendVia(s, owner, List({kD}), c.second);
        ASSERT_TRUE(WaitFor(
            [&] { return busy->has_value() && first->has_value() && second->has_value(); }));
        EXPECT_EQ(*first, c.firstResult);
        EXPECT_EQ(*second, c.secondResult);
        QList<QByteArray> expected = {Bytes(kA)};
        for (int i = 0; i < c.reads; ++i) expected << Bytes(kD);
        EXPECT_TRUE(WaitFor([&] { return s.tx.pending() == 0; }));
        EXPECT_EQ(s.serial.Frames(), expected);
        EXPECT_EQ(s.serial.reopens, 1) << "the operator's read opened the link once";
    }
}

// A stop drops the starts of its card still waiting, never a transmission
// already under way: what went out must be known to have gone, and the rest
// of it follows the stop.
TEST(TransmitterFake, AStopNeverDropsATransmissionUnderWay) {
    struct Case {
        const char* name;
        std::vector<DeviceFrame> before;   // sent first: under way when the stop comes
        std::vector<DeviceFrame> waiting;  // queued behind it
        std::vector<DeviceFrame> wire;
        Result underWay, waited;
    };
    const Case cases[] = {
        {"a start in its gap", {kStart3}, {}, {kStart3, kStop3}, Result::kSent, Result::kSent},
        {"a write whose first frame was a start",
         {kStart3, kA, kB},
         {},
         {kStart3, kStop3, kA, kB},
         Result::kSent,
         Result::kSent},
        {"a start still waiting goes",
         {kA},
         {kStart3},
         {kA, kStop3},
         Result::kSent,
         Result::kAbandoned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStation s;
        QObject owner;
        s.serial.Up();
        SendList first;
        for (std::size_t i = 0; i < c.before.size(); ++i) first.Set(std::to_string(i), c.before[i]);
        const Outcome underWay = SendVia(s, owner, first);
        ASSERT_EQ(s.serial.written.size(), 1u);
        Outcome waited;
        if (!c.waiting.empty()) waited = SendVia(s, owner, List({c.waiting[0]}));
        const Outcome stop = SendVia(s, owner, List({kStop3}));
        ASSERT_TRUE(WaitFor([&] { return underWay->has_value() && stop->has_value(); }));
        EXPECT_EQ(*underWay, c.underWay);
        EXPECT_EQ(*stop, Result::kSent);
        if (waited) {
            ASSERT_TRUE(WaitFor([&] { return waited->has_value(); }));
            EXPECT_EQ(*waited, c.waited);
        }
        QList<QByteArray> expected;
        for (const DeviceFrame& f : c.wire) expected << Bytes(f);
        EXPECT_TRUE(WaitFor([&] { return s.tx.pending() == 0; }));
        EXPECT_EQ(s.serial.Frames(), expected);
    }
}
