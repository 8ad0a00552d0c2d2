// The recorded frames' file form and the ring that keeps the last minutes.

#include <gtest/gtest.h>

#include <QString>

#include "link/recording.h"

namespace qn {
namespace {

// Wall time and offset grow together from one fixed start, so a frame's printed time and its
// offset column agree. The last byte is the offset cut to 8 bits, so it marks the frame: 250 ends
// in FA, while 256 wraps to 00.
RecordedFrame Frame(std::uint32_t offsetMs, FrameDir dir = FrameDir::kReceived,
                    FrameLink link = FrameLink::kNetwork, std::uint8_t card = 2) {
    RecordedFrame f;
    f.wallMs = 1'797'500'000'000 + offsetMs;
    f.offsetMs = offsetMs;
    f.dir = dir;
    f.link = link;
    f.bytes = {card, 0x8A, 0x00, 0x07, 0xAB, 0xCD, 0xEF, static_cast<std::uint8_t>(offsetMs)};
    return f;
}

// The rows of the bad-file table search for this text, such as "# cause: fault" and "# card: 2",
// so a value changed here must be changed there too.
RecordingHeader Header() {
    RecordingHeader h;
    h.program = QStringLiteral("qnpmsm 9.9");
    h.cause = QStringLiteral("fault");
    h.card = 2;
    h.link = QStringLiteral("tcp 127.0.0.1:23301");
    h.cards = QStringLiteral("1 2");
    h.extra = {{QStringLiteral("trigger"), QStringLiteral("now")}};
    return h;
}

// Offsets may repeat but not fall, hence the two frames at 3 ms. The frame at 250 ms must stay
// last: the table finds it by "250,rx" and by its hex digits.
const std::vector<RecordedFrame> kFrames = {Frame(0, FrameDir::kSent, FrameLink::kSerial, 1),
                                            Frame(3), Frame(3), Frame(250)};

bool Same(const RecordedFrame& a, const RecordedFrame& b) {
    return a.wallMs == b.wallMs && a.offsetMs == b.offsetMs && a.dir == b.dir && a.link == b.link &&
           a.bytes == b.bytes;
}

TEST(RecordingFile, ReadsBackWhatWasWritten) {
    const QByteArray bytes = RecordingFile(Header(), kFrames);
    const RecordingRead r = ReadRecording(bytes);
    // ASSERT, not EXPECT, because the next line dereferences the recording.
    ASSERT_TRUE(r.recording) << r.error.toStdString();
    const Recording& rec = *r.recording;
    EXPECT_TRUE(rec.finished);
    EXPECT_EQ(rec.header.program, QStringLiteral("qnpmsm 9.9"));
    EXPECT_EQ(rec.header.cause, QStringLiteral("fault"));
    EXPECT_EQ(rec.header.card, 2);
    EXPECT_EQ(rec.header.link, QStringLiteral("tcp 127.0.0.1:23301"));
    EXPECT_EQ(rec.header.cards, QStringLiteral("1 2"));
    ASSERT_EQ(rec.header.extra.size(), 1u);
    EXPECT_EQ(rec.header.extra[0].first, QStringLiteral("trigger"));
    ASSERT_EQ(rec.frames.size(), kFrames.size());
    for (std::size_t i = 0; i < kFrames.size(); ++i) EXPECT_TRUE(Same(rec.frames[i], kFrames[i]));
}

TEST(RecordingFile, LinesAreReadableText) {
    // A person and a spreadsheet read the same line: time, ms, direction,
    // link, the frame's 16 hex digits.
    const QByteArray line = RecordingLine(Frame(3, FrameDir::kSent, FrameLink::kSerial, 2));
    // The start, 1'797'500'000'000 ms after 1970, is 09:33:20 UTC on 2026-12-17, and offset 3
    // gives both the .003 and the final byte 03.
    EXPECT_EQ(line, QByteArray("2026-12-17T09:33:20.003Z,3,tx,serial,028A0007ABCDEF03\n"));
}

TEST(RecordingFile, ARecordingCutShortAtALineIsReadAndSaidUnfinished) {
    // Head and frame lines without the "#end" line. The data stops just after a newline, so the
    // frames are still accepted; a cut inside a line is refused in the table below.
    QByteArray bytes = RecordingHead(Header());
    for (const RecordedFrame& f : kFrames) bytes += RecordingLine(f);
    const RecordingRead r = ReadRecording(bytes);
    ASSERT_TRUE(r.recording) << r.error.toStdString();
    EXPECT_FALSE(r.recording->finished);
    EXPECT_EQ(r.recording->frames.size(), kFrames.size());
}

// The name becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
struct BadFile {
    const char* name;
    QByteArray bytes;
    const char* said;  // a word the message must hold
};

class RefusedFile : public testing::TestWithParam<BadFile> {};

TEST_P(RefusedFile, IsRefusedWithAMessage) {
    const RecordingRead r = ReadRecording(GetParam().bytes);
    EXPECT_FALSE(r.recording);
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(GetParam().said)))
        << r.error.toStdString() << " lacks " << GetParam().said;
}

// Returns a fresh copy, so a row can edit its bytes without touching another row's.
QByteArray Whole() {
    return RecordingFile(Header(), kFrames);
}
// The file ends in a newline, so the split leaves an empty piece at 0 from the end; 1 is the "#end
// 4" line and 2 the 250 ms frame. The index is not checked against the number of lines.
QByteArray WithLine(int lineFromEnd, const QByteArray& replacement) {
    QList<QByteArray> lines = Whole().split('\n');
    lines[lines.size() - 1 - lineFromEnd] = replacement;
    return lines.join('\n');
}

// If a replace() finds nothing, the file stays whole, is read without error and the row fails, so
// the search texts must follow the written form. Binary passes its length because the first byte
// is zero. CutInAFrameLine stops right after "250,", and CutInTheEndLine lacks just the final
// newline. OffsetGoesBack puts 1 after a frame at 3.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFile,
    testing::Values(
        BadFile{"Empty", "", "不是本程序的录制文件"},
        BadFile{"LogExport", "时间,卡号,转速\n2026-01-01,1,100\n", "不是本程序的录制文件"},
        BadFile{"Binary", QByteArray("\x00\x01\x02\xff", 4), "不是本程序的录制文件"},
        BadFile{"LaterVersion", Whole().replace("#qnpmsm-recording 1", "#qnpmsm-recording 2"),
                "版本 2"},
        BadFile{"VersionNotANumber", Whole().replace("#qnpmsm-recording 1", "#qnpmsm-recording x"),
                "版本"},
        BadFile{"CutInTheFirstLine", "#qnpmsm-recording", "截断"},
        BadFile{"CutInAFrameLine", Whole().left(Whole().indexOf("250,rx") + 4), "截断"},
        BadFile{"CutInTheEndLine", Whole().chopped(1), "截断"},
        BadFile{"NoColumnLine", "#qnpmsm-recording 1\n# program: x\n", "字段行"},
        BadFile{"HeaderLineDamaged", Whole().replace("# cause: fault", "cause=fault"), "第 3 行"},
        BadFile{"CardOutOfRange", Whole().replace("# card: 2", "# card: 9"), "卡号"},
        BadFile{"HexDamaged", Whole().replace("028A0007ABCDEFFA", "028A0007ABCDEFGA"), "十六进制"},
        BadFile{"FrameTooShort", Whole().replace("028A0007ABCDEFFA", "028A0007ABCDEF"), "十六进制"},
        BadFile{"DirectionUnknown",
                WithLine(2, "2026-12-17T09:33:20.250Z,250,up,tcp,0000000000000000"), "rx 或 tx"},
        BadFile{"LinkUnknown", WithLine(2, "2026-12-17T09:33:20.250Z,250,rx,can,0000000000000000"),
                "tcp 或 serial"},
        BadFile{"TimeDamaged", WithLine(2, "yesterday,250,rx,tcp,0000000000000000"), "时间"},
        BadFile{"FieldMissing", WithLine(2, "2026-12-17T09:33:20.250Z,250,rx,0000000000000000"),
                "5 个字段"},
        BadFile{"OffsetGoesBack", WithLine(2, "2026-12-17T09:33:20.250Z,1,rx,tcp,0000000000000000"),
                "偏移比上一行小"},
        BadFile{"EndCountWrong", Whole().replace("#end 4", "#end 5"), "实有 4 帧"},
        BadFile{"LinesAfterTheEnd",
                Whole() + "2026-12-17T09:33:20.250Z,250,rx,tcp,0000000000000000\n", "结束行之后"}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(FrameRing, KeepsTheNewestWithinTheCount) {
    FrameRing ring(100, FrameRing::kMaxAgeMs);
    for (std::uint32_t i = 0; i < 350; ++i) ring.Push(Frame(i));
    const std::vector<RecordedFrame> held = ring.Contents();
    ASSERT_EQ(held.size(), 100u);
    // Offsets 0 to 349 went in and 100 fit, so 250 to 349 remain, oldest first.
    for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i].offsetMs, 250 + i);
    // Spare capacity would show here: storage grown by doubling would reach 128 slots.
    EXPECT_LE(ring.memoryBytes(), 100 * sizeof(RecordedFrame));
}

TEST(FrameRing, KeepsTheLastMinutesOnly) {
    // One frame a second for 20 minutes: the last 10 minutes stay, in order.
    FrameRing ring(1000, 10 * 60 * 1000);
    for (std::uint32_t s = 0; s <= 20 * 60; ++s) ring.Push(Frame(s * 1000));
    const std::vector<RecordedFrame> held = ring.Contents();
    // Seconds 600 to 1200 inclusive make 601 frames, so one exactly 10 minutes older than the
    // newest is kept. The count limit of 1000 is not reached.
    ASSERT_EQ(held.size(), 601u);
    EXPECT_EQ(held.front().offsetMs, 10u * 60 * 1000);
    EXPECT_EQ(held.back().offsetMs, 20u * 60 * 1000);
}

TEST(FrameRing, AFloodStaysWithinTheStatedMemory) {
    // 10,000 frames/s for 4 minutes: more than the count bound holds.
    FrameRing ring;
    // Ten frames share each millisecond, so offsets run from 0 to 239,999.
    for (std::uint32_t i = 0; i < 2'400'000; ++i) ring.Push(Frame(i / 10));
    EXPECT_EQ(ring.size(), FrameRing::kMaxFrames);
    EXPECT_LE(ring.memoryBytes(), std::size_t{24} * 1024 * 1024);
    EXPECT_EQ(ring.Contents().back().offsetMs, 2'399'999u / 10);
}

TEST(FrameRing, ClearGivesTheMemoryBack) {
    FrameRing ring(1000);
    for (std::uint32_t i = 0; i < 500; ++i) ring.Push(Frame(i));
    ring.Clear();
    EXPECT_EQ(ring.size(), 0u);
    // Zero bytes means the storage itself is released, not just marked empty.
    EXPECT_EQ(ring.memoryBytes(), 0u);
    // The ring must take frames again after Clear, with none of the old ones ahead of the new.
    ring.Push(Frame(7));
    EXPECT_EQ(ring.Contents().front().offsetMs, 7u);
}

}  // namespace
}  // namespace qn
