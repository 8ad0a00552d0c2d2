// The serial link on a real pseudo-terminal: whole frames only, in order,
// from plain frames and from the adapter's 16-byte records however the line
// cuts them; a fresh buffer at each open; a device that goes away closes
// the port once, at once, and leaves the processor idle. Against
// qnpmsm-sim's own pseudo-terminal as well.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <numeric>

#include "link/serial_link.h"
#include "support/frame_bytes.h"
#include "support/pty.h"
#include "support/sim_process.h"

using namespace qn;
using namespace qn::test;

namespace {

QByteArray Record(const QByteArray& frame) {
    QByteArray r("\xAA\x00\x00\x00", 4);
    r.append(frame.at(0));
    r.append("\x08\x00\x00", 3);
    return r + frame;
}

bool AllWhole(const QSignalSpy& spy) {
    for (const QList<QVariant>& args : spy) {
        if (args.at(0).toByteArray().size() % 8 != 0) return false;
    }
    return true;
}

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QByteArray ReadLive(int card) {
    return QByteArray("\x00\x88\x08\x00\x00\x00\x00\x00", 8)
        .replace(0, 1, QByteArray(1, char(card)));
}

}  // namespace

// Two stray bytes, then a whole frame (plain, or the adapter's record) 0,
// 400, 600 and 5,000 ms later by the link's clock: bytes older than 500 ms
// never start a frame, and then the whole frame is handed on as sent.
// Sooner, they may be a frame's start and are joined (no checksum can tell).
TEST(SerialLink, AStartOfAFrameOlderThan500MsNeverJoinsTheNextBytes) {
    const QByteArray stray("\x02\x8A", 2);
    const QByteArray frame("\x01\x8A\x00\x00\x00\x00\x34\x12", 8);
    for (const bool record : {false, true}) {
        for (const std::int64_t later : {0, 400, 600, 5000}) {
            SCOPED_TRACE(testing::Message()
                         << later << " ms later" << (record ? ", a record" : ""));
            Pty pty;
            ASSERT_TRUE(pty.ok());
            SerialLink link;
            std::int64_t now = 1000;
            link.setClock([&now] { return now; });
            ASSERT_TRUE(link.open(pty.path, 115200)) << qPrintable(link.errorString());
            QSignalSpy got(&link, &Link::framesReceived);
            ASSERT_TRUE(pty.Write(stray));
            ASSERT_TRUE(QTest::qWaitFor([&] { return link.pendingBytes() == 2; }, 2000));
            now += later;
            ASSERT_TRUE(pty.Write(record ? Record(frame) : frame));
            if (later > kStalePartialMs) {
                ASSERT_TRUE(got.wait(2000));
                QTest::qWait(20);
                EXPECT_EQ(Joined(got), frame);
                EXPECT_EQ(link.pendingBytes(), 0u);
            } else {
                // Joined: 02 8A and the next six bytes make a frame. Of a
                // frame two bytes are left over; of a record the next eight
                // start with a spare byte 00, no card, and go.
                const QByteArray sent = record ? Record(frame) : frame;
                ASSERT_TRUE(got.wait(2000));
                QTest::qWait(20);
                EXPECT_EQ(Joined(got), stray + sent.left(6));
                EXPECT_EQ(link.pendingBytes(), record ? 0u : 2u);
            }
        }
    }
}

TEST(SerialLink, PassesOnWholeFramesOnlyInOrderHoweverTheLineCutsThem) {
    struct Case {
        const char* name;
        std::vector<int> writes;
        int wholeFrames;
    };
    const Case cases[] = {
        {"one frame, one write", {8}, 1},          {"a frame split 3 + 5", {3, 5}, 1},
        {"two frames and a 3-byte tail", {19}, 2}, {"byte by byte", std::vector<int>(16, 1), 2},
        {"five frames in one write", {40}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;  // a fresh line per case: no tail leaks into the next one
        ASSERT_TRUE(pty.ok());
        SerialLink link;
        ASSERT_TRUE(link.open(pty.path, 115200)) << qPrintable(link.errorString());
        QSignalSpy got(&link, &Link::framesReceived);
        const QByteArray sent = Frames(std::reduce(c.writes.begin(), c.writes.end()));
        qsizetype at = 0;
        for (const int n : c.writes) {
            ASSERT_TRUE(pty.Write(sent.mid(at, n)));
            at += n;
            QTest::qWait(5);  // each write its own read, as a slow adapter delivers them
        }
        const QByteArray want = sent.left(8 * c.wholeFrames);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Joined(got).size() >= want.size(); }, 2000));
        QTest::qWait(20);
        EXPECT_EQ(Joined(got), want) << "nothing of the tail, nothing twice";
        EXPECT_TRUE(AllWhole(got));
    }
}

// The adapter's 16-byte records: each yields its frame, split across reads
// or several in one read.
TEST(SerialLink, TakesTheFrameOutOfEveryAdapterRecordSplitOrMerged) {
    const QByteArray frames = Frames(8 * 6);
    QByteArray records;
    for (int i = 0; i < 6; ++i) records += Record(frames.mid(8 * i, 8));
    struct Case {
        const char* name;
        std::vector<int> writes;  // byte counts, summing to 96
    };
    const Case cases[] = {
        {"all six records in one write", {96}},
        {"one record per write", std::vector<int>(6, 16)},
        {"records cut across writes", {5, 20, 3, 30, 38}},
        {"byte by byte", std::vector<int>(96, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        SerialLink link;
        ASSERT_TRUE(link.open(pty.path, 115200));
        QSignalSpy got(&link, &Link::framesReceived);
        qsizetype at = 0;
        for (const int n : c.writes) {
            ASSERT_TRUE(pty.Write(records.mid(at, n)));
            at += n;
            if (c.writes.size() < 20) QTest::qWait(3);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return Joined(got).size() >= frames.size(); }, 3000));
        QTest::qWait(20);
        EXPECT_EQ(Joined(got), frames);
    }
}

TEST(SerialLink, BytesLeftFromBeforeACloseDoNotMisalignTheNextOpen) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialLink link;
    ASSERT_TRUE(link.open(pty.path, 9600));
    QSignalSpy got(&link, &Link::framesReceived);
    ASSERT_TRUE(pty.Write(Frames(5)));  // half a frame, then the port closes
    QTest::qWait(50);
    link.close();
    ASSERT_TRUE(link.reopen());
    const QByteArray frame = Frames(8);
    ASSERT_TRUE(pty.Write(frame));
    ASSERT_TRUE(got.wait(2000));
    EXPECT_EQ(Joined(got), frame);
}

TEST(SerialLink, SendsEveryByteUnchanged) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialLink link;
    EXPECT_FALSE(link.send(QByteArray(8, '\x01'))) << "closed: nothing to send on";
    ASSERT_TRUE(link.open(pty.path, 115200));
    const QByteArray frame("\x01\x40\x00\x3D\x0D\x0A\x3D\x00", 8);
    EXPECT_TRUE(link.send(frame));
    EXPECT_EQ(pty.Read(8, std::chrono::milliseconds(2000)), frame);
}

TEST(SerialLink, APortThatCannotOpenFailsAndStaysClosed) {
    for (const char* name : {"/dev/qnpmsm-no-such-port", "COM4", ""}) {
        SCOPED_TRACE(name);
        SerialLink link;
        QSignalSpy states(&link, &Link::stateChanged);
        EXPECT_FALSE(link.open(QString::fromUtf8(name), 9600));
        EXPECT_FALSE(link.isOpen());
        EXPECT_FALSE(link.errorString().isEmpty());
        EXPECT_TRUE(states.isEmpty());
    }
}

TEST(SerialLink, OpeningAgainKeepsTheSamePortAndMovesToAnother) {
    Pty a;
    Pty b;
    ASSERT_TRUE(a.ok() && b.ok());
    SerialLink link;
    QSignalSpy states(&link, &Link::stateChanged);
    ASSERT_TRUE(link.open(a.path, 9600));
    ASSERT_TRUE(a.Write(Frames(3)));  // the start of a frame, kept across the same-name open
    QTest::qWait(30);
    QSignalSpy got(&link, &Link::framesReceived);
    EXPECT_TRUE(link.open(a.path, 115200));
    EXPECT_EQ(states.size(), 1) << "still open: no close, no second open";
    ASSERT_TRUE(a.Write(Frames(8).mid(3)));
    ASSERT_TRUE(got.wait(2000));
    EXPECT_EQ(Joined(got), Frames(8));

    EXPECT_TRUE(link.open(b.path, 9600));
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states.at(1).at(0).value<Link::State>(), Link::State::Closed);
    EXPECT_EQ(states.at(2).at(0).value<Link::State>(), Link::State::Open);
    EXPECT_TRUE(link.send(Frames(8)));
    EXPECT_EQ(b.Read(8, std::chrono::milliseconds(2000)), Frames(8));
}

// Qt reports a read error on every pass of the loop once the device is
// gone; the link must close at the first and stay quiet.
TEST(SerialLink, ClosesOnceAndAtOnceWhenTheFarEndHangsUpAndStaysIdle) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialLink link;
    ASSERT_TRUE(link.open(pty.path, 115200));
    QSignalSpy states(&link, &Link::stateChanged);
    QSignalSpy failures(&link, &Link::failed);
    pty.Hangup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isOpen(); }, 2000));
    const double cpu0 = CpuSeconds();
    QTest::qWait(1000);
    const double cpu = CpuSeconds() - cpu0;
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.at(0).at(0).value<Link::State>(), Link::State::Closed);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_LT(cpu, 0.5) << "an error loop burns a whole core";
    EXPECT_FALSE(link.send(Frames(8)));
}

// ------------------------------------------------ against qnpmsm-sim ---

struct SimSerial : testing::Test {
    SimProcess sim;
    SerialLink link;

    void Start(QStringList args) {
        args << QStringLiteral("--pty");
        ASSERT_TRUE(sim.Start(args));
        ASSERT_FALSE(sim.ptyPath.isEmpty());
        ASSERT_TRUE(link.open(sim.ptyPath, 115200)) << qPrintable(link.errorString());
    }
};

TEST_F(SimSerial, ALiveRequestBringsBackEightWholeFramesInPlainOrAdapterForm) {
    struct Case {
        const char* name;
        QStringList args;
    };
    const Case cases[] = {
        {"plain", {}},
        {"adapter records", {"--adapter"}},
        {"adapter records, merged", {"--adapter", "--frame-gap", "0"}},
        {"adapter records, one by one", {"--adapter", "--frame-gap", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess s;
        QStringList args = c.args;
        args << QStringLiteral("--pty");
        ASSERT_TRUE(s.Start(args));
        SerialLink l;
        ASSERT_TRUE(l.open(s.ptyPath, 115200));
        QSignalSpy got(&l, &Link::framesReceived);
        ASSERT_TRUE(l.send(ReadLive(2)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Joined(got).size() >= 64; }, 3000));
        QTest::qWait(50);
        const QByteArray all = Joined(got);
        ASSERT_EQ(all.size(), 64);
        QList<int> codes;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(all.at(8 * i), 2) << "card of frame " << i;
            codes << static_cast<quint8>(all.at(8 * i + 1));
        }
        EXPECT_EQ(codes, (QList<int>{0x86, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90}));
    }
}

TEST_F(SimSerial, TheSimulatorKilledClosesThePortAtOnceAndLeavesTheProcessorIdle) {
    Start({});
    QSignalSpy states(&link, &Link::stateChanged);
    sim.Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isOpen(); }, 2000));
    const double cpu0 = CpuSeconds();
    QTest::qWait(1000);
    EXPECT_LT(CpuSeconds() - cpu0, 0.5);
    EXPECT_EQ(states.size(), 1);
}
