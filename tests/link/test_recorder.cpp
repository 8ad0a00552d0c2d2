// The flight recorder: the fault trigger, snapshots (what they hold, where
// they go, a folder or disk that will not take them), the streamed
// recording, and the whole round trip: a session against qnpmsm-sim with a
// start, a set-point and a fault; the snapshot that saved itself played back
// by `qnpmsm-sim --replay` to a second link and decoder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fault_legend.h"
#include "link/frame_decoder.h"
#include "link/network_link.h"
#include "link/recorder.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "support/file_size_limit.h"
#include "support/read_only_folder.h"
#include "support/sim_process.h"

using namespace qn;
using namespace qn::test;

namespace {

QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes) out.append(static_cast<char>(b));
    return out;
}

// A live report of the card's fault code (group 10: mode, then the code).
QByteArray FaultReport(int card, int code) {
    return Bytes({card, 0x80 + kFaultCodeGroup, 0, code, 0, 0, 0, 0});
}

RecordUpdate FaultUpdate(int card, const char* text) {
    RecordUpdate u;
    u.card = card;
    u.group = kFaultCodeGroup;
    u.subindex = kFaultCodeSubindex;
    u.text = text;
    return u;
}

Recording ReadBack(const QString& path) {
    const RecordingRead r = ReadRecordingFile(path);
    EXPECT_TRUE(r.recording) << r.error.toStdString();
    return r.recording.value_or(Recording{});
}

// The fault code as a recording's received frames report it, frame by frame.
std::optional<int> FaultIn(Catalogue& cat, int card, const RecordedFrame& f) {
    if (f.dir != FrameDir::kReceived) return std::nullopt;
    std::optional<int> code;
    for (const RecordUpdate& u : DecodeFrames(cat, f.bytes, '.')) {
        if (u.card == card && u.group == kFaultCodeGroup && u.subindex == kFaultCodeSubindex)
            code = FaultCode(u.text);
    }
    return code;
}

Recorder::Options InFolder(const QString& folder, int followMs) {
    Recorder::Options o;
    o.folder = folder;
    o.followMs = followMs;
    o.header = [] {
        RecordingHeader h;
        h.program = QStringLiteral("test");
        h.link = QStringLiteral("tcp 127.0.0.1:1");
        return h;
    };
    return o;
}

}  // namespace

// Only a change from 0 starts a snapshot, one per card and cause.
TEST(RecorderFaultTrigger, StartsASnapshotOnlyWhenACardsCodeLeavesZero) {
    struct Case {
        const char* name;
        std::vector<RecordUpdate> heard;
        std::vector<QString> snapshots;  // the ends of the names started
    };
    const Case cases[] = {
        {"0 then 5", {FaultUpdate(2, "0"), FaultUpdate(2, "5")}, {"_card2_fault.csv"}},
        {"first heard in fault: no before to keep", {FaultUpdate(2, "5")}, {}},
        {"one fault to another",
         {FaultUpdate(2, "0"), FaultUpdate(2, "5"), FaultUpdate(2, "7")},
         {"_card2_fault.csv"}},
        {"zero stays zero", {FaultUpdate(1, "0"), FaultUpdate(1, "0")}, {}},
        {"another card's zero is not this card's", {FaultUpdate(1, "0"), FaultUpdate(3, "4")}, {}},
        {"two cards each",
         {FaultUpdate(1, "0"), FaultUpdate(3, "0"), FaultUpdate(3, "2"), FaultUpdate(1, "16")},
         {"_card3_fault.csv", "_card1_fault.csv"}},
        {"a text that is no code", {FaultUpdate(4, "0"), FaultUpdate(4, "x")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Recorder rec(InFolder(dir.path(), 60'000));
        rec.Heard(c.heard);
        EXPECT_EQ(rec.pendingSnapshots(), static_cast<int>(c.snapshots.size()));
        // The names are made at the trigger: start a snapshot of the same
        // card and cause again and it names the one under way.
        for (const QString& end : c.snapshots) {
            const int card = end.mid(5, 1).toInt();
            const QString path = rec.Snapshot(card, QStringLiteral("fault"));
            EXPECT_TRUE(path.endsWith(end)) << path.toStdString();
            EXPECT_TRUE(path.startsWith(dir.path() + QStringLiteral("/snapshots/")));
        }
        EXPECT_EQ(rec.pendingSnapshots(), static_cast<int>(c.snapshots.size()));
    }
}

// A fault code that keeps coming back saves one snapshot in the hold-off,
// then one again; another card's fault is its own.
TEST(RecorderFaultTrigger, AFaultThatKeepsComingBackSavesOnceInTheHoldOff) {
    QTemporaryDir dir;
    Recorder::Options o = InFolder(dir.path(), 0);
    o.faultHoldOffMs = 400;
    Recorder rec(std::move(o));
    QSignalSpy started(&rec, &Recorder::snapshotStarted);
    QSignalSpy saved(&rec, &Recorder::snapshotSaved);
    auto flicker = [&](int card) {
        rec.Heard({FaultUpdate(card, "0"), FaultUpdate(card, "5")});
        // Saved before the next flicker (follow time 0): one still under way
        // would be joined, and the hold-off would not be what held it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved.size() == started.size(); }, 10'000));
    };
    flicker(2);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().at(1).toInt(), 2);
    flicker(2);
    flicker(2);
    flicker(3);
    EXPECT_EQ(started.size(), 2) << "card 2 held off, card 3 its own";
    EXPECT_EQ(started.last().at(1).toInt(), 3);
    // Once the hold-off has passed, card 2 saves again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            flicker(2);
            return started.size() == 3;
        },
        10'000));
    EXPECT_EQ(saved.size(), 3);
}

// The ring's frames up to the trigger, then those of the following time,
// in order, both directions; nothing after the snapshot was saved.
TEST(RecorderSnapshot, HoldsTheRingAndTheFramesThatFollowThenNothingMore) {
    QTemporaryDir dir;
    Recorder rec(InFolder(dir.path(), 300));
    QSignalSpy saved(&rec, &Recorder::snapshotSaved);
    rec.Record(FrameDir::kSent, FrameLink::kNetwork, Bytes({2, 0x46, 0xFF, 0, 0, 0, 0, 0}), 1000);
    rec.Record(FrameDir::kReceived, FrameLink::kNetwork, FaultReport(2, 0) + FaultReport(1, 0),
               1001);
    const QString path = rec.Snapshot(0, QStringLiteral("operator"));
    rec.Record(FrameDir::kReceived, FrameLink::kSerial, FaultReport(2, 5), 1002);
    ASSERT_TRUE(saved.wait(10'000));
    rec.Record(FrameDir::kReceived, FrameLink::kNetwork, FaultReport(3, 7), 1003);

    ASSERT_EQ(saved.first().first().toString(), path);
    const Recording r = ReadBack(path);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.header.cause, QStringLiteral("operator"));
    EXPECT_EQ(r.header.program, QStringLiteral("test"));
    ASSERT_EQ(r.frames.size(), 4u) << "the one after the save is not in it";
    EXPECT_EQ(r.frames[0].dir, FrameDir::kSent);
    EXPECT_EQ(r.frames[0].bytes[1], 0x46);
    EXPECT_EQ(r.frames[1].bytes[0], 2);
    EXPECT_EQ(r.frames[2].bytes[0], 1);
    EXPECT_EQ(r.frames[3].link, FrameLink::kSerial);
    EXPECT_EQ(r.frames[3].bytes[3], 5);
    EXPECT_EQ(r.frames[3].wallMs, 1002);
    EXPECT_EQ(rec.ring().size(), 5u) << "the ring keeps everything";
}

// The program ends within a snapshot's following time: it is saved with
// what it has, not lost.
TEST(RecorderSnapshot, OneStillCollectingWhenTheProgramEndsIsSaved) {
    QTemporaryDir dir;
    QString path;
    {
        Recorder rec(InFolder(dir.path(), 60'000));
        rec.Record(FrameDir::kReceived, FrameLink::kNetwork, FaultReport(2, 0), 1000);
        path = rec.Snapshot(2, QStringLiteral("fault"));
        rec.Record(FrameDir::kReceived, FrameLink::kNetwork, FaultReport(2, 5), 1001);
    }
    const Recording r = ReadBack(path);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.frames.size(), 2u);
}

// A folder that cannot be written and a full disk: said, in words, with
// the file's name; no file left; the ring and a recording lose nothing.
TEST(RecorderSnapshot, AFailedWriteIsSaidAndLosesNothingElse) {
    QTemporaryDir dir;
    for (int failure = 0; failure < 2; ++failure) {
        SCOPED_TRACE(failure == 0 ? "read-only folder" : "full disk");
        const QString folder = dir.filePath(QString::number(failure));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/snapshots")));
        Recorder rec(InFolder(folder, 0));
        QSignalSpy saved(&rec, &Recorder::snapshotSaved);
        QSignalSpy failed(&rec, &Recorder::snapshotFailed);
        for (int i = 0; i < 50; ++i)
            rec.Record(FrameDir::kReceived, FrameLink::kNetwork, FaultReport(1, 0), 1000 + i);
        QString path;
        {
            std::optional<ReadOnlyFolder> readOnly;
            std::optional<FileSizeLimit> full;
            if (failure == 0) {
                readOnly.emplace(folder + QStringLiteral("/snapshots"));
                ASSERT_TRUE(readOnly->ok());
            } else {
                full.emplace(200);
                ASSERT_TRUE(full->ok());
            }
            path = rec.Snapshot(1, QStringLiteral("fault"));
            ASSERT_TRUE(failed.wait(10'000));
        }
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_EQ(failed.first().at(0).toString(), path);
        EXPECT_FALSE(failed.first().at(1).toString().isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(QDir(folder + QStringLiteral("/snapshots")).isEmpty());
        EXPECT_EQ(rec.ring().size(), 50u);
        // The same frames save once the disk takes them again.
        rec.Snapshot(1, QStringLiteral("fault"));
        ASSERT_TRUE(saved.wait(10'000));
        EXPECT_EQ(ReadBack(saved.first().first().toString()).frames.size(), 50u);
    }
}

// Streamed to the file as they come: readable (as cut short) while it runs,
// whole with its end line once stopped; a new file, never one that is there.
TEST(RecorderRecording, StreamsEveryFrameAndEndsWhole) {
    QTemporaryDir dir;
    Recorder rec(InFolder(dir.path(), 0));
    QString error;
    const std::optional<QString> path = rec.StartRecording(error);
    ASSERT_TRUE(path) << error.toStdString();
    EXPECT_TRUE(path->startsWith(dir.path() + QStringLiteral("/recordings/")));
    EXPECT_TRUE(rec.recording());
    for (int i = 0; i < 20; ++i)
        rec.Record(FrameDir::kReceived, FrameLink::kNetwork, FaultReport(1, 0), 1000 + i);
    // On disk within the flush interval, with no stop: a kill loses no more.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const RecordingRead r = ReadRecordingFile(*path);
            return r.recording && r.recording->frames.size() == 20;
        },
        10'000));
    EXPECT_FALSE(ReadBack(*path).finished);
    rec.Record(FrameDir::kSent, FrameLink::kNetwork, Bytes({1, 0x46, 0, 0, 0, 0, 0, 0}), 2000);
    ASSERT_TRUE(rec.StopRecording(error)) << error.toStdString();
    EXPECT_FALSE(rec.recording());
    const Recording r = ReadBack(*path);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.header.cause, QStringLiteral("recording"));
    ASSERT_EQ(r.frames.size(), 21u);
    EXPECT_EQ(r.frames.back().dir, FrameDir::kSent);
}

TEST(RecorderRecording, AProgramThatEndsWhileRecordingLeavesAWholeFile) {
    QTemporaryDir dir;
    QString path;
    {
        Recorder rec(InFolder(dir.path(), 0));
        QString error;
        path = rec.StartRecording(error).value_or(QString());
        ASSERT_FALSE(path.isEmpty()) << error.toStdString();
        rec.Record(FrameDir::kReceived, FrameLink::kSerial, FaultReport(3, 0), 1000);
    }
    const Recording r = ReadBack(path);
    EXPECT_TRUE(r.finished);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].link, FrameLink::kSerial);
}

TEST(RecorderRecording, AFullDiskStopsItAndSaysSo) {
    QTemporaryDir dir;
    Recorder rec(InFolder(dir.path(), 0));
    QSignalSpy failed(&rec, &Recorder::recordingFailed);
    QString error;
    const std::optional<QString> path = rec.StartRecording(error);
    ASSERT_TRUE(path);
    const qint64 head = QFileInfo(*path).size();
    {
        FileSizeLimit full(head + 100);
        ASSERT_TRUE(full.ok());
        for (int i = 0; i < 20; ++i)
            rec.Record(FrameDir::kReceived, FrameLink::kNetwork, FaultReport(1, 0), 1000 + i);
        ASSERT_TRUE(failed.wait(10'000));
    }
    EXPECT_FALSE(rec.recording());
    EXPECT_EQ(failed.first().at(0).toString(), *path);
    EXPECT_FALSE(failed.first().at(1).toString().isEmpty());
    EXPECT_EQ(rec.ring().size(), 20u) << "the ring goes on";
}

TEST(RecorderRecording, AFolderThatCannotBeWrittenIsRefusedInWords) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("recordings"))));
    ReadOnlyFolder readOnly(dir.filePath(QStringLiteral("recordings")));
    ASSERT_TRUE(readOnly.ok());
    Recorder rec(InFolder(dir.path(), 0));
    QString error;
    EXPECT_FALSE(rec.StartRecording(error));
    EXPECT_TRUE(error.contains(QStringLiteral("无法建立录制文件"))) << error.toStdString();
    EXPECT_FALSE(rec.recording());
}

namespace {

// The program's side of one link: transmitter, decoder, recorder.
struct Session {
    SerialLink serial;
    NetworkLink network;
    std::unique_ptr<Transmitter> tx;
    Catalogue cat = Catalogue::Standard();
    FrameDecoder decoder{cat, '.'};
    QObject owner;
    std::vector<RecordUpdate> heard;

    Session() {
        Transmitter::Hooks hooks;
        hooks.useSerial = [] { return false; };
        hooks.useNetwork = [] { return true; };
        tx = std::make_unique<Transmitter>(serial, network, std::move(hooks));
        decoder.Listen(network);
        QObject::connect(&decoder, &FrameDecoder::decoded,
                         [this](const std::vector<RecordUpdate>& u) {
                             heard.insert(heard.end(), u.begin(), u.end());
                         });
    }
    bool Connect(quint16 port) {
        std::optional<NetworkLink::ConnectResult> r;
        network.connectTo(QStringLiteral("127.0.0.1"), port, &owner,
                          [&](NetworkLink::ConnectResult c) { r = c; });
        return QTest::qWaitFor([&] { return r.has_value(); }, 10'000) &&
               *r == NetworkLink::ConnectResult::kConnected;
    }
    void Command(std::uint8_t card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3 = 0,
                 std::uint8_t b4 = 0) {
        tx->Command(card, code, b2, b3, b4, 0, &owner, [](Transmitter::Result) {});
    }
};

std::string Row(const RecordUpdate& u) {
    return std::to_string(u.card) + " " + std::to_string(u.group) + "-" +
           std::to_string(u.subindex) + "=" + u.text;
}

}  // namespace

TEST(RecorderRoundTrip, AFaultSavesItselfAndPlaysBackAsItHappened) {
    constexpr int kFollowMs = 1500;
    SimProcess sim;
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--fault-card"),
                   QStringLiteral("2"), QStringLiteral("--fault-after"), QStringLiteral("1")}));
    QTemporaryDir dir;
    Session first;
    Recorder rec(InFolder(dir.path(), kFollowMs));
    rec.Listen(first.network, FrameLink::kNetwork);
    rec.ListenWritten(*first.tx, [] { return FrameLink::kNetwork; });
    QObject::connect(&first.decoder, &FrameDecoder::decoded, &rec, &Recorder::Heard);
    QSignalSpy saved(&rec, &Recorder::snapshotSaved);
    ASSERT_TRUE(first.Connect(sim.tcpPort));

    // The refresh of card 2, then the operator's set-point (speed, 300) and start.
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] { first.Command(2, fc::kRead, kReadLive); });
    refresh.start(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.heard.empty(); }, 10'000));
    first.Command(2, fc::kSetpoint, 0, 300 & 0xFF, 300 >> 8);
    first.Command(2, fc::kRunStop, fc::kStart);
    ASSERT_TRUE(saved.wait(30'000)) << "no snapshot of the fault";
    refresh.stop();
    const QString path = saved.first().first().toString();
    EXPECT_TRUE(path.contains(QStringLiteral("_card2_fault"))) << path.toStdString();

    // Before the fault: the start, the set-point and a fault code of 0; the
    // fault; then at least the following time.
    const Recording r = ReadBack(path);
    EXPECT_EQ(r.header.card, 2);
    Catalogue scan = Catalogue::Standard();
    std::optional<std::size_t> faultAt, zeroAt, startAt, setpointAt;
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        const RecordedFrame& f = r.frames[i];
        if (f.dir == FrameDir::kSent && f.bytes[0] == 2 && f.bytes[1] == fc::kRunStop &&
            f.bytes[2] == fc::kStart)
            startAt = i;
        if (f.dir == FrameDir::kSent && f.bytes[0] == 2 && f.bytes[1] == fc::kSetpoint)
            setpointAt = i;
        const std::optional<int> code = FaultIn(scan, 2, f);
        if (code && *code == 0 && !faultAt) zeroAt = i;
        if (code && *code != 0 && !faultAt) faultAt = i;
    }
    ASSERT_TRUE(faultAt && zeroAt && startAt && setpointAt);
    EXPECT_LT(*setpointAt, *startAt);
    EXPECT_LT(*startAt, *faultAt);
    EXPECT_LT(*zeroAt, *faultAt);
    // The refresh asks every 100 ms and the replies come 80 ms apart at
    // most: the last frame kept is within a few of those of the end.
    EXPECT_GE(r.frames.back().offsetMs, r.frames[*faultAt].offsetMs + kFollowMs - 400)
        << "the time that follows the fault is in";

    // Played back to a second program's link and decoder: the same rows, in
    // the same order, with the fault among them; requests are not answered.
    std::vector<std::string> expected;
    Catalogue fresh = Catalogue::Standard();
    std::vector<std::int64_t> recordedMs;
    for (const RecordedFrame& f : r.frames) {
        if (f.dir != FrameDir::kReceived) continue;
        for (const RecordUpdate& u : DecodeFrames(fresh, f.bytes, '.')) {
            expected.push_back(Row(u));
            recordedMs.push_back(f.offsetMs);
        }
    }
    SimProcess replay;
    ASSERT_TRUE(replay.Start({QStringLiteral("--replay"), path}));
    Session second;
    ASSERT_TRUE(second.Connect(replay.tcpPort));
    second.Command(2, fc::kRead, kReadLive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.heard.size() >= expected.size(); }, 60'000))
        << second.heard.size() << " of " << expected.size();
    std::vector<std::string> got;
    for (const RecordUpdate& u : second.heard) got.push_back(Row(u));
    EXPECT_EQ(got, expected);
    // At the recorded pace: the rows come no closer together than they were
    // recorded (the times shift by about one constant).
    ASSERT_EQ(second.heard.size(), recordedMs.size());
    EXPECT_GE(second.heard.back().arrivedMs - second.heard.front().arrivedMs,
              recordedMs.back() - recordedMs.front() - 100);
}

// A file refused by the player: a message, a failed start, nothing served.
TEST(RecorderReplay, RefusesFilesItCannotPlay) {
    QTemporaryDir dir;
    RecordingHeader h;
    std::vector<RecordedFrame> frames(2);
    frames[0].bytes = {1, 0x8A, 0, 0, 0, 0, 0, 0};
    frames[1].offsetMs = 5;
    frames[1].bytes = {1, 0x8A, 0, 3, 0, 0, 0, 0};
    const QByteArray whole = RecordingFile(h, frames);
    std::vector<RecordedFrame> sentOnly(1);
    sentOnly[0].dir = FrameDir::kSent;
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* said;
    };
    const Case cases[] = {
        {"later", QByteArray(whole).replace("recording 1", "recording 7"), "版本 7"},
        {"cut", whole.chopped(3), "截断"},
        {"damaged", QByteArray(whole).replace(",rx,", ",xx,"), "损坏"},
        {"foreign", "hello\n", "不是本程序的录制文件"},
        {"nothing received", RecordingFile(h, sentOnly), "no received frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromUtf8(c.name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        QProcess p;
        p.start(QStringLiteral(QNPMSM_SIM),
                {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--replay"), file});
        ASSERT_TRUE(p.waitForFinished(10'000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << "never ready, never listening";
        EXPECT_TRUE(
            QString::fromUtf8(p.readAllStandardError()).contains(QString::fromUtf8(c.said)));
    }
}
