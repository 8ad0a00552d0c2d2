// The network link against a loopback gateway of the test's own and
// against qnpmsm-sim: split frames joined, a fresh buffer per connection,
// failed connects, a gateway that closes or resets, a connect that hangs
// within its bound while nothing waits for it, and connects taken over.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "link/gateway_port.h"
#include "link/network_link.h"
#include "support/frame_bytes.h"
#include "support/loopback.h"
#include "support/sim_process.h"

using namespace qn;
using namespace qn::test;
using namespace std::chrono_literals;
using R = NetworkLink::ConnectResult;

namespace {

// A gateway of the test's own on 127.0.0.1; `peer` is its newest connection.
struct Gateway {
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    int accepted = 0;
    Gateway() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                peer = s;
                ++accepted;
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
    bool Write(const QByteArray& b) {
        if (!peer) return false;
        peer->write(b);
        return peer->waitForBytesWritten(1000) || peer->bytesToWrite() == 0;
    }
    // An abortive close: the client sees a reset, not an orderly end.
    void Reset() {
        linger l{1, 0};
        ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l,
                     sizeof l);
        peer->abort();
    }
};

// Starts a connect and handles events until its outcome comes (or `waitMs`).
std::optional<R> Connect(NetworkLink& link, const QString& host, quint16 port,
                         std::chrono::milliseconds timeout, int waitMs = 30000) {
    QObject owner;
    std::optional<R> got;
    link.connectTo(
        host, port, &owner, [&](R r) { got = r; }, timeout);
    (void)QTest::qWaitFor([&] { return got.has_value(); }, waitMs);
    return got;
}

std::optional<R> Reconnect(NetworkLink& link) {
    QObject owner;
    std::optional<R> got;
    link.reconnect(
        &owner, [&](R r) { got = r; }, 5s);
    (void)QTest::qWaitFor([&] { return got.has_value(); }, 10000);
    return got;
}

}  // namespace

TEST(NetworkLink, KeepsTheStartOfASplitFrameUntilTheRestArrives) {
    struct Case {
        const char* name;
        std::vector<int> writes;
        int wholeFrames;
    };
    const Case cases[] = {
        {"a frame split 5 + 3", {5, 3}, 1},           {"two frames, one write", {16}, 2},
        {"split 7 + 10 + 7", {7, 10, 7}, 3},          {"two frames and a tail", {19}, 2},
        {"byte by byte", std::vector<int>(16, 1), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gateway gw;
        NetworkLink link;
        ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer != nullptr; }, 2000));
        QSignalSpy got(&link, &Link::framesReceived);
        const QByteArray sent = Frames(8 * c.wholeFrames + (c.writes.size() == 1 ? 3 : 0));
        qsizetype at = 0;
        for (const int n : c.writes) {
            ASSERT_TRUE(gw.Write(sent.mid(at, n)));
            at += n;
            QTest::qWait(10);  // each its own segment
        }
        const QByteArray want = sent.left(8 * c.wholeFrames);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Joined(got).size() >= want.size(); }, 2000));
        QTest::qWait(20);
        EXPECT_EQ(Joined(got), want);
    }
}

// One read per row: the frames before a header no card sends are handed
// on; that frame and the rest of its read are dropped.
TEST(NetworkLink, FramesBeforeABadHeaderInTheSameReadAreHandedOn) {
    const QByteArray a("\x01\x8B\x60\x09\xC4\x09\xFB\xFF", 8);
    const QByteArray b("\x02\x86\x52\x55\x4E\x49\x4E\x47", 8);
    const QByteArray c("\x04\x90\x01\x02\x03\x04\x05\x06", 8);
    struct Case {
        const char* name;
        QByteArray read;
        QByteArray handed;
    };
    const Case cases[] = {
        {"A, then a card-5 frame", a + QByteArray("\x05\x80\x00\x00\x00\x00\x00\x00", 8), a},
        {"A, an echoed 01 46 FF, B", a + QByteArray("\x01\x46\xFF\x00\x00\x00\x00\x00", 8) + b, a},
        {"A, B, a 0x45 frame", a + b + QByteArray("\x01\x45\x00\xDC\x05\x00\x00\x00", 8), a + b},
    };
    Gateway gw;
    NetworkLink link;
    ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer != nullptr; }, 2000));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QSignalSpy got(&link, &Link::framesReceived);
        ASSERT_TRUE(gw.Write(k.read));
        ASSERT_TRUE(got.wait(2000));
        QTest::qWait(20);
        EXPECT_EQ(Joined(got), k.handed);
        EXPECT_EQ(link.pendingBytes(), 0u);
        // The next read starts afresh.
        got.clear();
        ASSERT_TRUE(gw.Write(c));
        ASSERT_TRUE(got.wait(2000));
        EXPECT_EQ(Joined(got), c);
    }
}

// Two stray bytes, then a whole frame 0, 400, 600 and 5,000 ms later by the
// link's clock: bytes older than 500 ms never start a frame, and then the
// whole frame is handed on as sent. Sooner, the two bytes may be a frame's
// start and are joined (no checksum can tell).
TEST(NetworkLink, AStartOfAFrameOlderThan500MsNeverJoinsTheNextBytes) {
    const QByteArray stray("\x02\x8A", 2);
    const QByteArray frame("\x01\x8A\x00\x00\x00\x00\x34\x12", 8);
    for (const std::int64_t later : {0, 400, 600, 5000}) {
        SCOPED_TRACE(testing::Message() << later << " ms later");
        Gateway gw;
        NetworkLink link;
        std::int64_t now = 1000;
        link.setClock([&now] { return now; });
        ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer != nullptr; }, 2000));
        QSignalSpy got(&link, &Link::framesReceived);
        ASSERT_TRUE(gw.Write(stray));
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.pendingBytes() == 2; }, 2000));
        now += later;
        ASSERT_TRUE(gw.Write(frame));
        ASSERT_TRUE(got.wait(2000));
        QTest::qWait(20);
        if (later > kStalePartialMs) {
            EXPECT_EQ(Joined(got), frame);
            EXPECT_EQ(link.pendingBytes(), 0u);
        } else {
            EXPECT_EQ(Joined(got), stray + frame.left(6));
            EXPECT_EQ(link.pendingBytes(), 2u);
        }
    }
}

TEST(NetworkLink, EachConnectionStartsWithAnEmptyBuffer) {
    Gateway gw;
    NetworkLink link;
    ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer != nullptr; }, 2000));
    QSignalSpy got(&link, &Link::framesReceived);
    ASSERT_TRUE(gw.Write(Frames(5)));  // half a frame, then the gateway goes
    QTest::qWait(30);
    gw.peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isOpen(); }, 2000));
    ASSERT_EQ(Reconnect(link), R::kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.accepted == 2; }, 2000));
    const QByteArray frame = Frames(8);
    ASSERT_TRUE(gw.Write(frame));
    ASSERT_TRUE(got.wait(2000));
    EXPECT_EQ(Joined(got), frame);
}

TEST(NetworkLink, AConnectThatCannotSucceedFailsAndLeavesTheLinkClosed) {
    struct Case {
        const char* name;
        QString host;
        quint16 port;
    };
    const Case cases[] = {
        {"nothing listens", QStringLiteral("127.0.0.1"), ClosedPort()},
        {"no host", QString(), 2000},
        {"port 0", QStringLiteral("127.0.0.1"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkLink link;
        QSignalSpy failures(&link, &Link::failed);
        EXPECT_EQ(Connect(link, c.host, c.port, 20s), R::kFailed);
        EXPECT_FALSE(link.isOpen());
        EXPECT_EQ(link.state(), Link::State::Closed);
        EXPECT_GE(failures.size(), 1);
        EXPECT_FALSE(link.send(Frames(8)));
    }
}

TEST(NetworkLink, AGatewayThatClosesOrResetsEndsTheLinkWithoutAFault) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        Gateway gw;
        NetworkLink link;
        ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer != nullptr; }, 2000));
        QSignalSpy states(&link, &Link::stateChanged);
        QSignalSpy failures(&link, &Link::failed);
        if (reset) {
            gw.Reset();
        } else {
            gw.peer->disconnectFromHost();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isOpen(); }, 2000));
        QTest::qWait(50);
        ASSERT_EQ(states.size(), 1);
        EXPECT_EQ(states.at(0).at(0).value<Link::State>(), Link::State::Closed);
        EXPECT_TRUE(failures.isEmpty());
    }
}

TEST(NetworkLink, ConnectingWhileConnectedDropsTheOldConnectionFirst) {
    Gateway gw;
    NetworkLink link;
    ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer != nullptr; }, 2000));
    QPointer<QTcpSocket> first = gw.peer;
    QSignalSpy states(&link, &Link::stateChanged);
    ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.accepted == 2; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !first || first->state() == QAbstractSocket::UnconnectedState; }, 2000));
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.at(0).at(0).value<Link::State>(), Link::State::Closed);
    EXPECT_EQ(states.last().at(0).value<Link::State>(), Link::State::Open);
    QSignalSpy got(&link, &Link::framesReceived);
    ASSERT_TRUE(gw.Write(Frames(8)));
    ASSERT_TRUE(got.wait(2000));
}

TEST(NetworkLink, SendsEveryByteUnchanged) {
    Gateway gw;
    NetworkLink link;
    ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer != nullptr; }, 2000));
    const QByteArray frame("\x01\x40\x00\x3D\x0D\x0A\x3D\x00", 8);
    EXPECT_TRUE(link.send(frame));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer->bytesAvailable() >= 8; }, 2000));
    EXPECT_EQ(gw.peer->readAll(), frame);
}

// A connect that gets no answer: bounded, and nothing waits for it.
TEST(NetworkLink, AConnectThatHangsEndsAtItsBoundWhileNothingWaits) {
    HangingListener hang;
    ASSERT_NE(hang.port, 0);
    NetworkLink link;
    QObject owner;
    std::optional<R> got;
    QElapsedTimer t;
    t.start();
    link.connectTo(
        QStringLiteral("127.0.0.1"), hang.port, &owner, [&](R r) { got = r; }, 400ms);
    EXPECT_FALSE(got.has_value()) << "the call returns before the outcome";
    EXPECT_EQ(link.state(), Link::State::Connecting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 10000));
    EXPECT_EQ(*got, R::kFailed);
    EXPECT_GE(t.elapsed(), 400);
    EXPECT_EQ(link.state(), Link::State::Closed);
    EXPECT_FALSE(link.errorString().isEmpty());
}

// Whoever started or joined a connect hears how it ended; a connect taken
// over by another keeps the link Connecting, so a transmission that waits
// for the link is not failed by the operator's new connect.
TEST(NetworkLink, AConnectTakenOverSaysSoAndTheLinkStaysConnecting) {
    HangingListener hang;
    Gateway gw;
    const QString local = QStringLiteral("127.0.0.1");
    {
        SCOPED_TRACE("closed during the attempt");
        NetworkLink link;
        QTimer::singleShot(50, &link, [&] { link.close(); });
        EXPECT_EQ(Connect(link, local, hang.port, 20s), R::kSuperseded);
        EXPECT_EQ(link.state(), Link::State::Closed);
    }
    {
        SCOPED_TRACE("another connect, elsewhere, during the attempt");
        NetworkLink link;
        QSignalSpy states(&link, &Link::stateChanged);
        std::optional<R> inner;
        QObject owner;
        QTimer::singleShot(50, &link, [&] {
            link.connectTo(
                local, gw.port(), &owner, [&](R r) { inner = r; }, 5s);
        });
        EXPECT_EQ(Connect(link, local, hang.port, 20s), R::kSuperseded);
        ASSERT_TRUE(QTest::qWaitFor([&] { return inner.has_value(); }, 5000));
        EXPECT_EQ(*inner, R::kConnected);
        EXPECT_TRUE(link.isOpen());
        QList<Link::State> seen;
        for (const auto& args : states) seen << args.at(0).value<Link::State>();
        EXPECT_EQ(seen, (QList<Link::State>{Link::State::Connecting, Link::State::Open}))
            << "no Closed between the two attempts";
    }
    {
        SCOPED_TRACE("the same connect again joins it");
        NetworkLink link;
        std::optional<R> inner;
        QObject owner;
        QTimer::singleShot(50, &link, [&] {
            link.reconnect(
                &owner, [&](R r) { inner = r; }, 20s);
        });
        // The first attempt's bound holds for both.
        EXPECT_EQ(Connect(link, local, hang.port, 300ms), R::kFailed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return inner.has_value(); }, 5000));
        EXPECT_EQ(*inner, R::kFailed);
        EXPECT_EQ(link.state(), Link::State::Closed);
    }
    {
        SCOPED_TRACE("connected already: reconnect says so");
        NetworkLink link;
        ASSERT_EQ(Connect(link, local, gw.port(), 5s), R::kConnected);
        EXPECT_EQ(Reconnect(link), R::kConnected);
    }
}

TEST(NetworkLink, NobodyIsCalledOnceTheOwnerOrTheLinkIsGone) {
    HangingListener hang;
    Gateway gw;
    int calls = 0;
    {
        SCOPED_TRACE("the owner destroyed before the outcome");
        NetworkLink link;
        auto owner = std::make_unique<QObject>();
        link.connectTo(
            QStringLiteral("127.0.0.1"), gw.port(), owner.get(), [&](R) { ++calls; }, 5s);
        owner.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.isOpen(); }, 5000));
        QTest::qWait(50);
    }
    {
        SCOPED_TRACE("the link destroyed during the attempt");
        QObject owner;
        auto link = std::make_unique<NetworkLink>();
        link->connectTo(
            QStringLiteral("127.0.0.1"), hang.port, &owner, [&](R) { ++calls; }, 20s);
        QTest::qWait(50);
        link.reset();
        QTest::qWait(100);
    }
    EXPECT_EQ(calls, 0);
}

// ------------------------------------------------ against qnpmsm-sim ---

TEST(NetworkLinkSim, RepliesSplitByTheGatewayArriveWhole) {
    for (const char* at : {"3", "5", "13"}) {
        SCOPED_TRACE(at);
        SimProcess sim;
        ASSERT_TRUE(sim.Start({QStringLiteral("--split-at"), QString::fromLatin1(at)}));
        NetworkLink link;
        ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), sim.tcpPort, 5s), R::kConnected);
        QSignalSpy got(&link, &Link::framesReceived);
        ASSERT_TRUE(link.send(QByteArray("\x03\x88\x08\x00\x00\x00\x00\x00", 8)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Joined(got).size() >= 64; }, 3000));
        QTest::qWait(50);
        const QByteArray all = Joined(got);
        ASSERT_EQ(all.size(), 64);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(all.at(8 * i), 3) << "frame " << i;
        EXPECT_EQ(static_cast<quint8>(all.at(1)), 0x86);
        EXPECT_EQ(static_cast<quint8>(all.at(57)), 0x90);
    }
}

TEST(NetworkLinkSim, TheGatewayClosingOrKilledEndsTheLink) {
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "closes after one frame");
        SimProcess sim;
        ASSERT_TRUE(sim.Start(kill ? QStringList{} : QStringList{"--close-after", "1"}));
        NetworkLink link;
        ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), sim.tcpPort, 5s), R::kConnected);
        QSignalSpy failures(&link, &Link::failed);
        if (kill) {
            sim.Kill();
        } else {
            ASSERT_TRUE(link.send(QByteArray("\x01\x88\x08\x00\x00\x00\x00\x00", 8)));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isOpen(); }, 3000));
        EXPECT_TRUE(failures.isEmpty());
    }
}

// The port box, the settings file and --tcp read a port the same way: a
// whole decimal number 1 to 65535, blanks around it allowed.
TEST(GatewayPort, AWholeNumberOneTo65535) {
    const std::pair<const char*, std::optional<quint16>> cases[] = {
        {"2000", 2000},
        {"1", 1},
        {"65535", 65535},
        {" 4001 ", 4001},
        {"+80", 80},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"0x10", std::nullopt},
        {"20.0", std::nullopt},
    };
    for (const auto& [text, port] : cases) {
        EXPECT_EQ(GatewayPort(QString::fromLatin1(text)), port) << "'" << text << "'";
    }
}

// A flood is handed on in slices of at most kSliceFrames, with a turn of
// the event loop between two (a zero timer set off by the first slice runs
// before the last one comes), every frame in order, each slice stamped with
// the wall-clock time its bytes were read.
TEST(NetworkLink, AFloodIsHandedOnInSlicesWithTheEventLoopTurningBetween) {
    Gateway gw;
    NetworkLink link;
    ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer != nullptr; }, 2000));
    constexpr int kFrames = 20 * Link::kSliceFrames;
    QByteArray flood;
    for (int i = 0; i < kFrames; ++i) {
        const auto n = static_cast<char>(i & 0x7F);
        flood += QByteArray("\x01\x8B", 2) + QByteArray(1, n) + QByteArray(5, '\0');
    }
    QByteArray got;
    int slices = 0;
    int largest = 0;
    bool turned = false;      // the zero timer ran ...
    bool beforeLast = false;  // ... while frames were still to come
    qint64 firstStamp = 0;
    qint64 lastStamp = 0;
    QObject::connect(&link, &Link::framesReceived, &gw.server,
                     [&](const QByteArray& frames, qint64 arrivedMs) {
                         if (slices++ == 0) {
                             QTimer::singleShot(0, &gw.server, [&] {
                                 turned = true;
                                 beforeLast = got.size() < flood.size();
                             });
                             firstStamp = arrivedMs;
                         }
                         lastStamp = arrivedMs;
                         largest = std::max(largest, static_cast<int>(frames.size() / 8));
                         got += frames;
                     });
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(gw.Write(flood));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= flood.size(); }, 10000));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(got, flood) << "every frame, in order";
    EXPECT_LE(largest, Link::kSliceFrames);
    EXPECT_GE(slices, 20);
    EXPECT_TRUE(turned && beforeLast) << "the loop turned between two slices";
    EXPECT_GE(firstStamp, before);
    EXPECT_LE(lastStamp, after);
    EXPECT_LE(firstStamp, lastStamp);
    EXPECT_EQ(link.backlogBytes(), 0);
}

// Frames that wait longer than kBacklogShownMs to be handed on are
// reported with their age, and the end of the backlog once; on the link's
// own clock, which the receiver moves on as if each slice took 300 ms.
TEST(NetworkLink, ABacklogOlderThanHalfASecondIsReportedAndItsEndToo) {
    Gateway gw;
    NetworkLink link;
    std::int64_t now = 0;
    link.setClock([&] { return now; });
    ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer != nullptr; }, 2000));
    QByteArray flood;
    for (int i = 0; i < 12 * Link::kSliceFrames; ++i)
        flood += QByteArray("\x02\x8B", 2) + QByteArray(6, '\0');
    qsizetype got = 0;
    QObject::connect(&link, &Link::framesReceived, &gw.server, [&](const QByteArray& frames) {
        got += frames.size();
        now += 300;
    });
    QList<qint64> reports;
    QObject::connect(&link, &Link::backlog, &gw.server, [&](qint64 age) { reports << age; });
    // One write, so that it is read in as few pieces as the system hands over.
    ASSERT_TRUE(gw.Write(flood));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got >= flood.size(); }, 10000));
    // The end of the backlog is said once the last frames are handed on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty() && reports.back() == 0; }, 10000));
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports.back(), 0) << "the end is said";
    for (int i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_GE(reports[i], Link::kBacklogShownMs);
    }
    EXPECT_EQ(reports.count(0), 1);
}

// A gateway that sends a flood and closes: every frame is heard before the
// close, as it came (a receiver must not learn of the end before the last
// replies).
TEST(NetworkLink, FramesThatCameBeforeTheCloseAreHeardBeforeIt) {
    Gateway gw;
    NetworkLink link;
    ASSERT_EQ(Connect(link, QStringLiteral("127.0.0.1"), gw.port(), 5s), R::kConnected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.peer != nullptr; }, 2000));
    QByteArray flood;
    for (int i = 0; i < 8 * Link::kSliceFrames; ++i)
        flood += QByteArray("\x03\x8C", 2) + QByteArray(6, static_cast<char>(i & 0x7F));
    qsizetype heard = 0;
    qsizetype heardAtClose = -1;
    QObject::connect(&link, &Link::framesReceived, &gw.server,
                     [&](const QByteArray& frames) { heard += frames.size(); });
    QObject::connect(&link, &Link::stateChanged, &gw.server, [&](Link::State s) {
        if (s == Link::State::Closed) heardAtClose = heard;
    });
    ASSERT_TRUE(gw.Write(flood));
    gw.peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heardAtClose >= 0; }, 10000));
    EXPECT_EQ(heardAtClose, flood.size());
    EXPECT_EQ(heard, flood.size());
}
