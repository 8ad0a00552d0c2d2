/*
 * Decodes a flight recording into a table, CSV or JSON lines without using a link. RunDecode reads
 * the arguments and the file and hands the recording to DecodeRecording, where Lines flattens the
 * frames, in their recorded order, into rows that the three formats share. Received frames are
 * decoded against one catalogue, and SentLines turns sent frames back into commands with another,
 * so what was written is not mixed with what the cards reported. Results go to stdout, notices and
 * faults to stderr, and the outcome is an exit code from cli_args.h.
 */
#include "cli/cli_decode.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "catalogue/csv_text.h"
#include "catalogue/fault_legend.h"
#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "commands/setpoint.h"
#include "link/frames.h"

namespace qn::cli {
namespace {

struct Line {
    std::int64_t wallMs = 0;
    std::uint32_t offsetMs = 0;
    int card = 0;
    QString what;  // "value" for a received value; the command for a sent frame
    QString key, caption, value, unit;
};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// UTC, so a recording decodes to the same text whatever time zone the machine is set to; 0 gives
// 1970-01-01T00:00:00.000Z.
QString Time(std::int64_t wallMs) {
    return QDateTime::fromMSecsSinceEpoch(wallMs, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString Key(int group, int subindex) {
    return QStringLiteral("%1-%2").arg(group).arg(subindex);
}

// The commands a sent frame was; nothing for a read request or a frame no
// command makes.
void SentLines(Catalogue& scratch, const RecordedFrame& f, std::vector<Line>& out) {
    const std::uint8_t card = f.bytes[0], code = f.bytes[1];
    Line l;
    l.wallMs = f.wallMs;
    l.offsetMs = f.offsetMs;
    l.card = card;
    // Two bytes from at, low byte first: 0xE8 0x03 gives 0x03E8, which is 1000. The byte after at
    // must lie inside the frame too.
    const auto word = [&](int at) {
        return static_cast<std::uint16_t>(f.bytes[static_cast<std::size_t>(at)] |
                                          (f.bytes[static_cast<std::size_t>(at) + 1] << 8));
    };
    if (code == fc::kRunStop) {
        l.what = f.bytes[2] == fc::kStart  ? QStringLiteral("start")
                 : f.bytes[2] == fc::kStop ? QStringLiteral("stop")
                                           : QStringLiteral("run-stop");
        // The byte itself in hexadecimal, so a run-stop frame with neither code still shows what
        // it carried.
        l.value = QString::number(f.bytes[2], 16).toUpper();
        out.push_back(l);
        return;
    }
    // This test must stay ahead of the write range below, which also covers this code.
    if (code == fc::kSetpoint) {
        const int mode = f.bytes[2];
        l.what = QStringLiteral("setpoint");
        l.key = QStringLiteral("mode %1").arg(mode);
        l.caption = Q(PanelModeName(mode));
        if (const PanelMode* m = FindPanelMode(mode)) {
            l.value = Q(ShownSetpoint(mode, word(3), kSeparator));
            l.unit = QString::fromUtf8(m->unit);
        } else {
            // No known mode, so no factor or unit: the word is printed as a signed number, 0xFFFF
            // as -1.
            l.value = QString::number(static_cast<std::int16_t>(word(3)));
        }
        out.push_back(l);
        return;
    }
    if (code == fc::kOutput) {
        l.what = QStringLiteral("output");
        l.value = QString::number(word(2));
        out.push_back(l);
        return;
    }
    // Both marker bytes must match; a restore code without them is not reported as a restore.
    if (code == fc::kRestore && f.bytes[4] == kRestoreMarker[0] &&
        f.bytes[5] == kRestoreMarker[1]) {
        l.what = QStringLiteral("restore");
        out.push_back(l);
        return;
    }
    // Each of the 0x40 codes from kWriteGroup on names a group by its distance from it. The card
    // number is checked first because it selects the catalogue entries used below.
    if (code >= fc::kWriteGroup && code < fc::kWriteGroup + 0x40 && Catalogue::ValidCard(card)) {
        const int group = code - fc::kWriteGroup;
        if (group == kVersionGroup) return;  // 0x45 is the set-point, above
        // The card's side of the write: what each parameter of the group became.
        UnpackGroup(scratch, card, group, f.bytes);
        // The index covers the whole card, so it is filtered to the written group. One line comes
        // out per parameter of that group, whether or not its value changed.
        for (const auto& [name, rec] : scratch.AddressIndex(card)) {
            if (rec->group != group || rec->kind != kParameter) continue;
            Line w = l;
            w.what = QStringLiteral("write");
            // As the grid shows it: the value after its factor.
            const DisplayText shown = RawToDisplay(scratch, card, *rec, kSeparator);
            w.key = Key(rec->group, rec->subindex);
            w.caption = Q(rec->caption);
            w.value = Q(shown.text);
            w.unit = Q(shown.unit.empty() ? rec->unit : shown.unit);
            out.push_back(w);
        }
    }
}

std::vector<Line> Lines(const Recording& rec) {
    Catalogue received = Catalogue::Standard();
    Catalogue sent = Catalogue::Standard();
    std::vector<Line> out;
    std::vector<RecordUpdate> updates;
    for (const RecordedFrame& f : rec.frames) {
        if (f.dir == FrameDir::kSent) {
            SentLines(sent, f, out);
            continue;
        }
        // Emptied per frame: an update left from the last frame would be listed again under this
        // frame's time.
        updates.clear();
        DecodeFrames(received, f.bytes, kSeparator, updates);
        for (const RecordUpdate& u : updates) {
            // Caption and unit are read through the record, so an update without one is skipped.
            if (!u.record) continue;
            Line l;
            l.wallMs = f.wallMs;
            l.offsetMs = f.offsetMs;
            l.card = u.card;
            l.what = QStringLiteral("value");
            l.key = Key(u.group, u.subindex);
            l.caption = Q(u.record->caption);
            l.value = Q(u.text);
            l.unit = Q(u.setUnit ? u.unit : u.record->unit);
            // A fault code says what it means, as the grid's tip does.
            if (u.group == kFaultCodeGroup && u.subindex == kFaultCodeSubindex) {
                // The meaning replaces the unit in the row. Code 0, or text that FaultCode gives
                // no code for, keeps the unit.
                if (const auto code = FaultCode(u.text); code && *code != 0)
                    l.unit = Q(FaultText(*code));
            }
            out.push_back(l);
        }
    }
    return out;
}

}  // namespace

QByteArray DecodeRecording(const Recording& rec, DecodeFormat format) {
    const std::vector<Line> lines = Lines(rec);
    QByteArray out;
    if (format == DecodeFormat::kCsv) {
        // The byte-order mark comes once, ahead of the titles, and tells spreadsheet programs that
        // the text is UTF-8.
        std::string csv(kUtf8Bom);
        // The order here must match that of row below; nothing else links a title to its column.
        const std::vector<std::string> titles = {"time", "offset_ms", "card",  "what",
                                                 "key",  "caption",   "value", "unit"};
        AppendCsvRow(csv, titles);
        for (const Line& l : lines) {
            const std::vector<std::string> row = {
                Time(l.wallMs).toStdString(), std::to_string(l.offsetMs), std::to_string(l.card),
                l.what.toStdString(),         l.key.toStdString(),        l.caption.toStdString(),
                l.value.toStdString(),        l.unit.toStdString()};
            AppendCsvRow(csv, row);
        }
        return QByteArray::fromStdString(csv);
    }
    if (format == DecodeFormat::kJson) {
        for (const Line& l : lines) {
            // QJsonObject keeps its keys sorted, so they are printed in alphabetical order, not in
            // the order of these assignments.
            QJsonObject o;
            o[QStringLiteral("time")] = Time(l.wallMs);
            // qint64 holds the whole unsigned 32-bit range, which an int would not.
            o[QStringLiteral("offset_ms")] = static_cast<qint64>(l.offsetMs);
            o[QStringLiteral("card")] = l.card;
            o[QStringLiteral("what")] = l.what;
            o[QStringLiteral("key")] = l.key;
            o[QStringLiteral("caption")] = l.caption;
            o[QStringLiteral("value")] = l.value;
            o[QStringLiteral("unit")] = l.unit;
            out += QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        }
        return out;
    }
    std::vector<QStringList> rows;
    rows.reserve(lines.size());
    for (const Line& l : lines) {
        // A dash marks an empty cell so that the columns after it stay recognisable. unit is the
        // last column and can stay empty.
        rows.push_back({Time(l.wallMs), QString::number(l.offsetMs),
                        QStringLiteral("card%1").arg(l.card), l.what,
                        l.key.isEmpty() ? QStringLiteral("-") : l.key,
                        l.caption.isEmpty() ? QStringLiteral("-") : l.caption,
                        l.value.isEmpty() ? QStringLiteral("-") : l.value, l.unit});
    }
    return AlignedTable(rows).toUtf8();
}

QString DecodeHelp() {
    return QStringLiteral(
        "usage: qnpmsm-cli decode FILE [--json|--csv]\n"
        "  A recording or snapshot of the flight recorder, one line per value the\n"
        "  cards reported (time, offset in ms, card, \"value\", key, caption, value,\n"
        "  unit) and per command the program sent (start, stop, setpoint, output,\n"
        "  restore, write: one line per parameter written). Read requests are left out.\n"
        "  --json  one JSON object a line      --csv  comma-separated, with a title line\n");
}

int RunDecode(const QStringList& args) {
    QString file;
    DecodeFormat format = DecodeFormat::kText;
    // Holds the latest fault instead of stopping at it, so a --help further on still prints the
    // help and returns.
    QString usage;
    for (const QString& a : args) {
        if (a == QLatin1String("--json") || a == QLatin1String("--csv")) {
            const DecodeFormat f =
                a == QLatin1String("--json") ? DecodeFormat::kJson : DecodeFormat::kCsv;
            if (format != DecodeFormat::kText && format != f) {
                usage = QStringLiteral("--json 与 --csv 只能选一个");
            }
            format = f;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            const QByteArray help = DecodeHelp().toUtf8();
            std::fwrite(help.constData(), 1, static_cast<std::size_t>(help.size()), stdout);
            return std::fflush(stdout) == 0 ? kDone : kOutputFailed;
        } else if (a.startsWith(QLatin1String("--"))) {
            usage = QStringLiteral("decode 没有选项 %1").arg(a);
        } else if (file.isEmpty()) {
            file = a;
        } else {
            usage = QStringLiteral("decode 只读一个文件，多出：%1").arg(a);
        }
    }
    if (file.isEmpty() && usage.isEmpty()) usage = QStringLiteral("decode 需要一个录制文件");
    if (!usage.isEmpty()) {
        std::fprintf(stderr, "qnpmsm-cli: %s\n%s", usage.toUtf8().constData(),
                     DecodeHelp().toUtf8().constData());
        return kUsage;
    }
    const RecordingRead read = ReadRecordingFile(file);
    if (!read.recording) {
        std::fprintf(stderr, "qnpmsm-cli: %s\n", read.error.toUtf8().constData());
        return kRefused;
    }
    // A recording without its end line is still decoded. The notice goes to stderr, which keeps
    // stdout parseable, and the exit code does not change.
    if (!read.recording->finished) {
        std::fprintf(stderr, "qnpmsm-cli: %s\n",
                     QStringLiteral("录制未正常结束（没有结束行），已解码其中完整的 %1 帧")
                         .arg(read.recording->frames.size())
                         .toUtf8()
                         .constData());
    }
    const QByteArray out = DecodeRecording(*read.recording, format);
    // fwrite may do no more than fill the stdio buffer, so a full disk or a closed reader can show
    // up first at the flush. Without that test kDone would be returned for lost output.
    const bool written = std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()),
                                     stdout) == static_cast<std::size_t>(out.size()) &&
                         std::fflush(stdout) == 0;
    if (written) return kDone;
    std::fputs("qnpmsm-cli: 无法写出结果：标准输出已关闭或已满\n", stderr);
    return kOutputFailed;
}

}  // namespace qn::cli
