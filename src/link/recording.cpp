/*
 * Keeps recent frames in a ring bounded by count and age, and turns frames into the text of a
 * recording file and back. The text is a line with format name and version, "# key: value" lines,
 * the column line, one line a frame and an "#end" line with the frame count. Streamed recordings
 * and whole snapshots both go through AppendRecordingLine, so their frame lines have one form.
 * ReadRecording takes the lines in that order and stops at the first one that does not fit, giving
 * a reason and no partial result. The writer and ParseLine must change together.
 */
#include "link/recording.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <algorithm>
#include <limits>

namespace qn {
namespace {

// What this file says, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Recording)
};

// The date and time to the second change once a second, not once a frame:
// each is made (and read) once and kept, so a snapshot of a full ring is
// text in a fraction of a second.
void AppendWall(QByteArray& out, std::int64_t wallMs) {
    // Kept per thread, because snapshots are written on threads of their own while a recording's
    // lines are made on another. The starting value equals no second that a wall time can give.
    thread_local std::int64_t second = std::numeric_limits<std::int64_t>::min();
    thread_local QByteArray prefix;
    // Rounds down for times before 1970 too, so the milliseconds stay within 0 to 999: -1 gives
    // second -1 and 999 ms.
    const std::int64_t s = wallMs >= 0 ? wallMs / 1000 : -((-wallMs + 999) / 1000);
    if (s != second) {
        prefix = QDateTime::fromMSecsSinceEpoch(s * 1000, QTimeZone::utc())
                     .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss."))
                     .toLatin1();
        second = s;
    }
    const int ms = static_cast<int>(wallMs - s * 1000);
    out += prefix;
    out += static_cast<char>('0' + ms / 100);
    out += static_cast<char>('0' + ms / 10 % 10);
    out += static_cast<char>('0' + ms % 10);
    out += 'Z';
}

std::optional<std::int64_t> ParseWall(const QByteArray& text) {
    // Exactly the form written: 24 characters, the milliseconds, then Z.
    if (text.size() != 24 || !text.endsWith('Z') || text[19] != '.') return std::nullopt;
    thread_local QByteArray seen;
    thread_local std::int64_t seenMs = 0;
    const QByteArray head = text.left(19);
    if (head != seen) {
        QDateTime t =
            QDateTime::fromString(QString::fromLatin1(head), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!t.isValid()) return std::nullopt;
        t.setTimeZone(QTimeZone::utc());
        // Remembered only once the text has proved valid, so a bad date is not taken from here the
        // next time. The following lines of the same second skip the date parsing.
        seen = head;
        seenMs = t.toMSecsSinceEpoch();
    }
    int ms = 0;
    for (int i = 20; i < 23; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        ms = ms * 10 + (text[i] - '0');
    }
    return seenMs + ms;
}

// Takes small letters as well, although the writer uses capitals; -1 for anything else.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One frame line, or why it is not one.
std::optional<RecordedFrame> ParseLine(const QByteArray& line, QString& why) {
    // Empty fields count in the split, so a missing value is found by its own check below and not
    // as a wrong number of fields.
    const QList<QByteArray> f = line.split(',');
    if (f.size() != 5) {
        why = Text::tr("应有 5 个字段，实有 %1 个").arg(f.size());
        return std::nullopt;
    }
    RecordedFrame r;
    const auto wall = ParseWall(f[0]);
    if (!wall) {
        why = Text::tr("时间无法识别");
        return std::nullopt;
    }
    r.wallMs = *wall;
    bool ok = false;
    const qulonglong offset = f[1].toULongLong(&ok);
    // Read as 64 bits and then bounded, so 4294967296 is refused instead of becoming 0 in the
    // 32-bit offset.
    if (!ok || offset > 0xFFFFFFFFull) {
        why = Text::tr("毫秒偏移无法识别");
        return std::nullopt;
    }
    r.offsetMs = static_cast<std::uint32_t>(offset);
    if (f[2] == "rx") {
        r.dir = FrameDir::kReceived;
    } else if (f[2] == "tx") {
        r.dir = FrameDir::kSent;
    } else {
        why = Text::tr("方向应为 rx 或 tx");
        return std::nullopt;
    }
    if (f[3] == "tcp") {
        r.link = FrameLink::kNetwork;
    } else if (f[3] == "serial") {
        r.link = FrameLink::kSerial;
    } else {
        why = Text::tr("链路应为 tcp 或 serial");
        return std::nullopt;
    }
    // The length is checked first, since the loop below reads characters 0 to 15 without looking.
    if (f[4].size() != 16) {
        why = Text::tr("帧应为 16 位十六进制数");
        return std::nullopt;
    }
    for (int i = 0; i < 8; ++i) {
        const int hi = HexDigit(f[4][2 * i]), lo = HexDigit(f[4][2 * i + 1]);
        if (hi < 0 || lo < 0) {
            why = Text::tr("帧应为 16 位十六进制数");
            return std::nullopt;
        }
        r.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return r;
}

RecordingRead Refused(const QString& why) {
    RecordingRead r;
    r.error = why;
    return r;
}

}  // namespace

// ------------------------------------------------------------------ ring ---

FrameRing::FrameRing(std::size_t maxFrames, std::int64_t maxAgeMs)
    : maxFrames_(std::max<std::size_t>(maxFrames, 1)), maxAgeMs_(maxAgeMs) {}

// head_ is the place of the oldest frame, the size_ frames from there on are valid, and
// store_.size() is the room allocated so far. An empty store counts as full, so the first frame
// allocates. With a bound of 100 the room goes from 64 to 100, not 128.
void FrameRing::Push(const RecordedFrame& f) {
    if (size_ == store_.size()) {
        if (store_.size() < maxFrames_) {
            // Grows by doubling up to the bound, the oldest first again.
            std::vector<RecordedFrame> bigger(
                std::min(maxFrames_, std::max<std::size_t>(64, store_.size() * 2)));
            // Copied by age, not by place, which undoes any wrap; that is why head_ can return to
            // 0.
            for (std::size_t i = 0; i < size_; ++i) bigger[i] = At(i);
            store_.swap(bigger);
            head_ = 0;
        } else {
            head_ = (head_ + 1) % store_.size();  // full: the oldest goes
            --size_;
        }
    }
    // The modulo needs a store that is not empty: the bound is at least 1, so the branch above has
    // made room by now.
    store_[(head_ + size_) % store_.size()] = f;
    ++size_;
    // Frames older than the age bound behind the newest one go.
    while (size_ > 1 &&
           static_cast<std::int64_t>(f.offsetMs) - static_cast<std::int64_t>(At(0).offsetMs) >
               maxAgeMs_) {
        // With a bound of 1000 ms, a frame at 5000 drops one at 3999 and keeps one at 4000. The
        // newest frame itself stays whatever its age bound.
        head_ = (head_ + 1) % store_.size();
        --size_;
    }
}

// A copy, oldest first, which later frames do not change.
std::vector<RecordedFrame> FrameRing::Contents() const {
    std::vector<RecordedFrame> out;
    out.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) out.push_back(At(i));
    return out;
}

// clear() alone would keep the memory; after this the ring grows from 64 again.
void FrameRing::Clear() {
    store_.clear();
    store_.shrink_to_fit();
    head_ = 0;
    size_ = 0;
}

// ------------------------------------------------------------- the file ---

const char* DirName(FrameDir d) {
    return d == FrameDir::kSent ? "tx" : "rx";
}
// ParseLine compares these words and those of DirName letter for letter.
const char* LinkName(FrameLink l) {
    return l == FrameLink::kSerial ? "serial" : "tcp";
}

QByteArray RecordingHead(const RecordingHeader& h) {
    QByteArray out;
    out += kRecordingMagic;
    out += ' ' + QByteArray::number(kRecordingVersion) + '\n';
    // Values are one line each: a line break inside one would end the header.
    auto line = [&out](const QString& key, const QString& value) {
        // Each break becomes one space, so "a\r\nb" is written with two; the reader does not
        // restore them.
        QString v = value;
        v.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        out += "# " + key.toUtf8() + ": " + v.toUtf8() + '\n';
    };
    line(QStringLiteral("program"), h.program);
    line(QStringLiteral("cause"), h.cause);
    line(QStringLiteral("card"), QString::number(h.card));
    line(QStringLiteral("link"), h.link);
    line(QStringLiteral("cards"), h.cards);
    for (const auto& [k, v] : h.extra) line(k, v);
    // This line ends the header: the reader takes what follows as frames.
    out += kRecordingColumns;
    out += '\n';
    return out;
}

void AppendRecordingLine(QByteArray& out, const RecordedFrame& f) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    AppendWall(out, f.wallMs);
    out += ',';
    char digits[16];
    int n = 0;
    std::uint32_t v = f.offsetMs;
    // Digits come out last first and are written backwards. The loop runs at least once, so offset
    // 0 is written as "0"; 32 bits need ten digits at most.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out += digits[--n];
    out += ',';
    out += DirName(f.dir);
    out += ',';
    out += LinkName(f.link);
    out += ',';
    for (const std::uint8_t b : f.bytes) {
        // High half first, as ParseLine reads it: byte 165 is written A5.
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    out += '\n';
}

QByteArray RecordingLine(const RecordedFrame& f) {
    QByteArray out;
    out.reserve(64);
    AppendRecordingLine(out, f);
    return out;
}

// The count lets a reader notice whole lines lost from the middle, which line breaks alone would
// not show.
QByteArray RecordingTail(std::size_t frames) {
    return "#end " + QByteArray::number(static_cast<qulonglong>(frames)) + '\n';
}

QByteArray RecordingFile(const RecordingHeader& h, const std::vector<RecordedFrame>& frames) {
    QByteArray out = RecordingHead(h);
    // An estimate: a "tcp" line takes 50 bytes and its offset digits, so 56 fits six digits.
    // Longer lines only make the array grow.
    out.reserve(out.size() + static_cast<qsizetype>(frames.size()) * 56 + 16);
    for (const RecordedFrame& f : frames) AppendRecordingLine(out, f);
    out += RecordingTail(frames.size());
    return out;
}

RecordingRead ReadRecording(const QByteArray& bytes) {
    if (!bytes.startsWith(kRecordingMagic)) {
        return Refused(Text::tr("不是本程序的录制文件（第 1 行应为 %1）")
                           .arg(QString::fromLatin1(kRecordingMagic)));
    }
    QList<QByteArray> lines = bytes.split('\n');
    // A whole file ends in a line break: the split leaves an empty last part.
    // Anything else after the last break is a line cut in the middle.
    const bool cut = !lines.last().isEmpty();
    // "a\nb\n" splits into three parts and "a\nb" into two; both count as two lines, the second
    // text as cut.
    const qsizetype total = lines.size() - (cut ? 0 : 1);
    // Checked before the version is read, because a cut version number could still look like a
    // valid smaller one.
    if (cut && total == 1) {
        return Refused(Text::tr("文件不完整：第 1 行被截断"));
    }

    const QList<QByteArray> first = lines[0].split(' ');
    bool ok = false;
    const int version = first.size() == 2 ? first[1].toInt(&ok) : 0;
    if (first.size() != 2 || first[0] != kRecordingMagic || !ok || version < 1) {
        return Refused(Text::tr("文件第 1 行损坏：无法识别格式版本"));
    }
    // Versions from 1 up to the current one go on to the same parsing below.
    if (version > kRecordingVersion) {
        return Refused(Text::tr("文件格式版本 %1 比本程序能读的版本 %2 新，请用新版程序打开")
                           .arg(version)
                           .arg(kRecordingVersion));
    }

    Recording rec;
    rec.header.version = version;
    rec.finished = false;
    bool columns = false;
    std::optional<std::size_t> endCount;
    for (qsizetype i = 1; i < total; ++i) {
        const QByteArray& line = lines[i];
        const qsizetype lineNo = i + 1;
        // Refused before it is parsed: "#end 12" may be what is left of "#end 120".
        if (cut && i == total - 1) {
            return Refused(Text::tr("文件不完整：第 %1 行被截断").arg(lineNo));
        }
        if (endCount) {
            return Refused(Text::tr("文件第 %1 行损坏：结束行之后还有内容").arg(lineNo));
        }
        // Tested ahead of the header, so an end line with count 0 passes even before the column
        // line; the check for that line after the loop then refuses the file.
        if (line.startsWith("#end ")) {
            const qulonglong n = line.mid(5).toULongLong(&ok);
            if (!ok) return Refused(Text::tr("文件第 %1 行损坏：结束行无法识别").arg(lineNo));
            if (n != rec.frames.size()) {
                return Refused(Text::tr("文件损坏：结束行记有 %1 帧，实有 %2 帧")
                                   .arg(n)
                                   .arg(rec.frames.size()));
            }
            endCount = n;
            continue;
        }
        if (!columns) {
            if (line == kRecordingColumns) {
                columns = true;
                continue;
            }
            // Split at the first ": ", so a value may contain one: "# link: a: b" gives "link" and
            // "a: b". A colon before place 3 would mean an empty key.
            const qsizetype colon = line.indexOf(": ");
            if (!line.startsWith("# ") || colon < 3) {
                return Refused(Text::tr("文件第 %1 行损坏：文件头应为“# 名称: 值”").arg(lineNo));
            }
            const QString key = QString::fromUtf8(line.mid(2, colon - 2));
            const QString value = QString::fromUtf8(line.mid(colon + 2));
            RecordingHeader& h = rec.header;
            if (key == QLatin1String("program")) {
                h.program = value;
            } else if (key == QLatin1String("cause")) {
                h.cause = value;
            } else if (key == QLatin1String("card")) {
                h.card = value.toInt(&ok);
                // 0 is valid: a recording carries card 0.
                if (!ok || h.card < 0 || h.card > kCardCount) {
                    return Refused(Text::tr("文件第 %1 行损坏：卡号无法识别").arg(lineNo));
                }
            } else if (key == QLatin1String("link")) {
                h.link = value;
            } else if (key == QLatin1String("cards")) {
                h.cards = value;
            } else {
                // Unknown keys are kept in file order, not refused; a snapshot's "trigger" arrives
                // this way.
                h.extra.emplace_back(key, value);
            }
            continue;
        }
        QString why;
        const std::optional<RecordedFrame> f = ParseLine(line, why);
        if (!f) return Refused(Text::tr("文件第 %1 行损坏：%2").arg(lineNo).arg(why));
        // Equal offsets are fine, as frames handed over together share one. The wall time is not
        // checked for order, since the system's clock may be set back.
        if (!rec.frames.empty() && f->offsetMs < rec.frames.back().offsetMs) {
            return Refused(Text::tr("文件第 %1 行损坏：毫秒偏移比上一行小").arg(lineNo));
        }
        rec.frames.push_back(*f);
    }
    if (cut) {
        return Refused(Text::tr("文件不完整：第 %1 行被截断").arg(total));
    }
    if (!columns) {
        return Refused(
            Text::tr("文件不完整：没有字段行（%1）").arg(QString::fromLatin1(kRecordingColumns)));
    }
    // Without an end line the frames are still returned, marked unfinished, as when a program
    // stopped after writing whole lines.
    rec.finished = endCount.has_value();
    RecordingRead r;
    r.recording = std::move(rec);
    return r;
}

RecordingRead ReadRecordingFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Refused(Text::tr("无法打开文件 %1：%2").arg(path, file.errorString()));
    }
    // A recording of hours is a few hundred MB at most; read whole, as the
    // lines are checked in order anyway.
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading failed, so the error is asked for before the
    // bytes are used.
    if (file.error() != QFileDevice::NoError) {
        return Refused(Text::tr("无法读取文件 %1：%2").arg(path, file.errorString()));
    }
    return ReadRecording(bytes);
}

}  // namespace qn
