// qnpmsm-cli decode: a recording's received values and the commands the
// program sent, one line each, as text, JSON lines or CSV; files that are
// not whole recordings refused by the real program with a message.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_decode.h"
#include "link/recording.h"

using namespace qn;
using namespace qn::cli;

namespace {

// Checks how recorded link traffic becomes readable lines, first in-process and then through the
// real program. The in-process tests build frames with Frame, put them in a Recording and pass
// that to DecodeRecording; JsonLines folds the JSON form back into plain strings that compare
// directly with an expected list. The last test takes the bytes RecordingFile makes, whole or
// altered, writes them to a temporary folder and runs the decode command on them. Frame adds the
// offset to a fixed wall clock, so expected times are exact: offset 1250 reads as 09:33:21.250.
RecordedFrame Frame(FrameDir dir, DeviceFrame bytes, std::uint32_t offsetMs = 0) {
    RecordedFrame f;
    f.wallMs = 1'797'500'000'000 + offsetMs;
    f.offsetMs = offsetMs;
    f.dir = dir;
    f.bytes = bytes;
    return f;
}

// Each line of the JSON output as "card what key caption value unit".
std::vector<std::string> JsonLines(const Recording& rec) {
    std::vector<std::string> out;
    for (const QByteArray& line : DecodeRecording(rec, DecodeFormat::kJson).split('\n')) {
        // Splitting leaves an empty piece after a final line end; it is not a record.
        if (line.isEmpty()) continue;
        // A line that is not a JSON object gives an empty object here, so it comes out as card 0
        // with blank fields and fails the comparison instead of stopping the test.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Empty fields keep their separators, so a missing key or caption shows up as extra
        // blanks: a start with only a value reads "2 start   FF ", with three blanks before FF and
        // one after it.
        out.push_back(
            std::to_string(o[QStringLiteral("card")].toInt()) + " " +
            (QStringList{o[QStringLiteral("what")].toString(), o[QStringLiteral("key")].toString(),
                         o[QStringLiteral("caption")].toString(),
                         o[QStringLiteral("value")].toString(),
                         o[QStringLiteral("unit")].toString()})
                .join(QLatin1Char(' '))
                .toStdString());
    }
    return out;
}

}  // namespace

TEST(CliDecode, EachFrameBecomesItsValuesOrItsCommand) {
    struct Case {
        const char* name;
        RecordedFrame frame;
        std::vector<std::string> lines;
    };
    // The first byte is the card. In the received 0x8A frame the next bytes fill keys 10-0, 10-1
    // and so on, hence 0 for the mode and 5 for the fault. The set-point is low byte first: 0x2C,
    // 0x01 is 0x012C, or 300. In the write, 4, 36 and 20 are shown as they are, while 50 becomes
    // 5.00 A.
    const Case cases[] = {
        {"a fault code, with its meaning",
         Frame(FrameDir::kReceived, {2, 0x8A, 0, 5, 0, 0, 0, 0}),
         {"2 value 10-0 控制模式 0 --", "2 value 10-1 故障码 5 母线电流过流保护",
          "2 value 10-2 外部电压 0.00 V", "2 value 10-3 外部电流 0.00 mA",
          "2 value 10-4 内核温度 0.00 C"}},
        {"start", Frame(FrameDir::kSent, {2, 0x46, 0xFF, 0, 0, 0, 0, 0}), {"2 start   FF "}},
        {"stop", Frame(FrameDir::kSent, {3, 0x46, 0x00, 0, 0, 0, 0, 0}), {"3 stop   0 "}},
        {"a set-point: speed 300",
         Frame(FrameDir::kSent, {2, 0x45, 0, 0x2C, 0x01, 0, 0, 0}),
         {"2 setpoint mode 0 0速度控制 300 RPM"}},
        {"a parameter write: each value of the group",
         Frame(FrameDir::kSent, {1, 0x42, 4, 36, 20, 50, 0, 0}),
         {"1 write 2-0 电机极对 4 --", "1 write 2-1 额定电压 36 V<120",
          "1 write 2-2 额定电流 20 A<30", "1 write 2-3 限制电流 5.00 A<25"}},
        {"restore", Frame(FrameDir::kSent, {4, 0x41, 0, 0, 0x55, 0xAA, 0, 0}), {"4 restore    "}},
        {"output", Frame(FrameDir::kSent, {1, 0x47, 1, 0, 0, 0, 0, 0}), {"1 output   1 "}},
        {"a read request says nothing", Frame(FrameDir::kSent, {1, 0x88, 8, 0, 0, 0, 0, 0}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recording for each case, so the expected list belongs to that one frame.
        Recording rec;
        rec.frames = {c.frame};
        EXPECT_EQ(JsonLines(rec), c.lines);
    }
}

TEST(CliDecode, TextAndCsvCarryTheSameLinesWithTheirTimes) {
    Recording rec;
    rec.frames = {Frame(FrameDir::kSent, {2, 0x46, 0xFF, 0, 0, 0, 0, 0}, 0),
                  Frame(FrameDir::kReceived, {2, 0x8A, 0, 5, 0, 0, 0, 0}, 1250)};
    const QString text = QString::fromUtf8(DecodeRecording(rec, DecodeFormat::kText));
    const QStringList rows = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for the start and five for the values of the received frame. This must be an ASSERT
    // because the rows are indexed below.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("2026-12-17T09:33:20.000Z  0 ")));
    EXPECT_TRUE(rows[0].contains(QStringLiteral("card2  start"))) << rows[0].toStdString();
    // Row 1 is key 10-0 of the received frame, so row 2 is its fault code.
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("2026-12-17T09:33:21.250Z  1250")));
    EXPECT_TRUE(rows[2].contains(QStringLiteral("故障码"))) << rows[2].toStdString();

    const QByteArray csv = DecodeRecording(rec, DecodeFormat::kCsv);
    const QList<QByteArray> lines = csv.split('\n');
    // The UTF-8 byte order mark has to come first, before the column names.
    EXPECT_TRUE(
        lines[0].startsWith("\xEF\xBB\xBF"
                            "time,offset_ms,card,what,key,caption,value,unit"));
    // With the header at index 0 and the start at 1, the fault code is at 3. Trimming makes the
    // check independent of a carriage return at the line's end.
    EXPECT_EQ(lines[3].trimmed(),
              QByteArray("2026-12-17T09:33:21.250Z,1250,2,value,10-1,故障码,5,母线电流过流保护"));
}

namespace {

// The code stays -1 when the program did not start or did not end in time, so such a run cannot
// pass for an expected exit code.
struct DecodeRun {
    int code = -1;
    QString out, err;
};

DecodeRun Decode(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(QNPMSM_CLI), QStringList{QStringLiteral("decode")} + args);
    DecodeRun r;
    if (!p.waitForFinished(20'000)) return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

TEST(CliDecodeProgram, PrintsAWholeFileAndRefusesTheRestInWords) {
    QTemporaryDir dir;
    RecordingHeader h;
    const std::vector<RecordedFrame> frames = {
        Frame(FrameDir::kSent, {2, 0x46, 0xFF, 0, 0, 0, 0, 0}, 0),
        Frame(FrameDir::kReceived, {2, 0x8A, 0, 5, 0, 0, 0, 0}, 40)};
    // The damaged files are cut or edited from these bytes. Each replacement relies on its text
    // being present: without "028A" in the file, that case would still be a whole recording and be
    // read with kDone.
    const QByteArray whole = RecordingFile(h, frames);
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList options;
        int code;
        const char* said;  // in stdout for a file read, in stderr otherwise
    };
    const Case cases[] = {
        {"whole", whole, {}, kDone, "故障码"},
        {"whole as json", whole, {QStringLiteral("--json")}, kDone, "\"what\":\"start\""},
        {"cut short at a line: read, and said",
         whole.left(whole.indexOf("#end")),
         {},
         kDone,
         "start"},
        {"cut in a line", whole.chopped(4), {}, kRefused, "截断"},
        {"later version",
         QByteArray(whole).replace("recording 1", "recording 3"),
         {},
         kRefused,
         "版本 3"},
        {"damaged", QByteArray(whole).replace("028A", "02ZZ"), {}, kRefused, "损坏"},
        {"not a recording", "PK\x03\x04", {}, kRefused, "不是本程序的录制文件"},
        {"two formats",
         whole,
         {QStringLiteral("--json"), QStringLiteral("--csv")},
         kUsage,
         "只能选一个"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".csv"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes the bytes to disk before the other process opens the file.
        f.close();
        const DecodeRun r = Decode(QStringList{file} << c.options);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        const QString& where = c.code == kDone ? r.out : r.err;
        EXPECT_TRUE(where.contains(QString::fromUtf8(c.said))) << "out:\n"
                                                               << r.out.toStdString() << "err:\n"
                                                               << r.err.toStdString();
        // A refusal prints nothing on stdout, so a script reading it never takes part of a
        // recording for the whole.
        if (c.code != kDone) {
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
    EXPECT_EQ(Decode({dir.filePath(QStringLiteral("none.csv"))}).code, kRefused);
}
