/*
 * Turns the values the catalogue holds for one card into text for a terminal or a script.
 * ShownRecords is the common source: it picks a card's records of one kind, puts them in order and
 * formats their raw values. LiveTable, ParameterTable and ValuesJson choose fields from its rows,
 * so the tables and the JSON agree on each value. AlignedTable lays rows out by terminal columns,
 * not by characters, because Chinese captions take two columns each. The remaining functions put
 * system messages and file names into a form fit for an error line.
 */
#include "cli/cli_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <algorithm>

#include "catalogue/conversion.h"
#include "catalogue/numbers.h"

namespace qn::cli {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The ranges include both ends. The one at 0xFF00 stops at 0xFF60 because the half-width forms
// that follow take a single column.
bool Wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

int DisplayWidth(const QString& text) {
    int width = 0;
    // toUcs4 joins surrogate pairs, so a character from 0x20000 up is measured once by its real
    // code point. Walking the QChars would see two halves and miss that range. The text 卡1 gives 2
    // + 1 = 3.
    for (const char32_t c : text.toUcs4()) width += Wide(c) ? 2 : 1;
    return width;
}

QString AlignedTable(const std::vector<QStringList>& rows) {
    std::vector<int> widths;
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            // Rows may differ in length. As c climbs from 0 by ones, adding a single column here
            // is enough for widths[c] to exist.
            if (widths.size() <= static_cast<std::size_t>(c)) widths.push_back(0);
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
        }
    }
    QString out;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            line += row[c];
            // A cell 4 columns wide in a column whose widest is 6 gets 6 - 4 + 2 = 4 spaces. The
            // last cell of a row gets none.
            if (c + 1 < row.size())
                line += QString(widths[c] - DisplayWidth(row[c]) + 2, QLatin1Char(' '));
        }
        // A trailing empty cell leaves no spaces behind.
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

std::vector<ShownRecord> ShownRecords(const Catalogue& cat, int card, int kind) {
    std::vector<const TQNvarobj*> records;
    for (const auto& [key, rec] : cat.RowIndex(card)) {
        if (rec->kind == kind) records.push_back(rec);
    }
    // Stable, so records that share a row number keep the order RowIndex gave them.
    std::stable_sort(records.begin(), records.end(),
                     [](const TQNvarobj* a, const TQNvarobj* b) { return a->row < b->row; });
    std::vector<ShownRecord> out;
    for (const TQNvarobj* rec : records) {
        const DisplayText shown = RawToDisplay(cat, card, *rec, kSeparator);
        out.push_back({Q(Catalogue::AddressKey(rec->group, rec->subindex)), Q(rec->name),
                       Q(rec->caption), Q(shown.text),
                       Q(shown.unit.empty() ? rec->unit : shown.unit)});
    }
    return out;
}

QString LiveTable(const Catalogue& cat, int card) {
    std::vector<QStringList> rows;
    for (const ShownRecord& r : ShownRecords(cat, card, kLive))
        rows.push_back({r.caption, r.value, r.unit});
    return AlignedTable(rows);
}

QString ParameterTable(const Catalogue& cat, int card) {
    std::vector<QStringList> rows;
    for (const ShownRecord& r : ShownRecords(cat, card, kParameter))
        rows.push_back({r.key, r.name, r.caption, r.value, r.unit});
    return AlignedTable(rows);
}

QString SystemWords(const QString& system) {
    struct Known {
        const char* english;  // a part of the system's message
        const char* chinese;
    };
    // The messages a link, a port or a file of this program meets.
    static const Known known[] = {
        {"Connection refused", "对方拒绝连接"},
        {"Host not found", "找不到主机"},
        {"Network unreachable", "网络不可达"},
        {"Network is unreachable", "网络不可达"},
        {"No route to host", "没有到达主机的路由"},
        {"timed out", "超时"},
        {"Remote host closed", "对方关闭了连接"},
        {"Connection reset", "连接被对方重置"},
        {"Inappropriate ioctl for device", "不是串口设备"},
        {"No such file or directory", "文件或设备不存在"},
        {"Permission denied", "没有访问权限"},
        {"Device or resource busy", "设备正被占用"},
        {"is a directory", "这是一个文件夹"},
        {"Is a directory", "这是一个文件夹"},
        {"No space left on device", "磁盘已满"},
        {"Read-only file system", "文件系统只读"},
        {"Input/output error", "读写出错"},
        {"Broken pipe", "管道已关闭"},
    };
    // The first entry found anywhere in the message wins, so order matters if a message could
    // match two of them.
    for (const Known& k : known) {
        if (system.contains(QLatin1String(k.english), Qt::CaseInsensitive))
            return QString::fromUtf8(k.chinese) + QStringLiteral("：") + system;
    }
    return QStringLiteral("系统报告：") + system;
}

QString ShownName(const QByteArray& name) {
    QString out;
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for a next call.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Byte by byte where the whole is not UTF-8, so a bad byte is shown, never
    // replaced.
    const QString whole = decoder.decode(name);
    if (!decoder.hasError()) return whole;
    qsizetype i = 0;
    while (i < name.size()) {
        // The longest valid UTF-8 sequence that starts here (1 to 4 bytes).
        qsizetype len = 0;
        // The shortest length is tried first. That is enough, since no valid UTF-8 sequence begins
        // with a shorter valid one.
        for (qsizetype n = 1; n <= 4 && i + n <= name.size(); ++n) {
            auto d = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString piece = d.decode(name.mid(i, n));
            if (!d.hasError()) {
                len = n;
                out += piece;
                break;
            }
        }
        if (len == 0) {
            // The bytes 61 FF 62 come out as a\xffb. Only the bad byte is passed over, so valid
            // text right after it is still read as text.
            out += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(name[i]), 2, 16,
                                               QLatin1Char('0'));
            len = 1;
        }
        i += len;
    }
    return out;
}

QByteArray ValuesJson(const Catalogue& cat, int card, int kind, const QDateTime& time) {
    QJsonArray values;
    for (const ShownRecord& r : ShownRecords(cat, card, kind)) {
        QJsonObject v{{"key", r.key},
                      {"name", r.name},
                      {"caption", r.caption},
                      {"value", r.value},
                      {"unit", r.unit}};
        // A value that does not parse as a number has no "number" key at all, so a script has to
        // test for it; "value" keeps the text as shown.
        if (const auto number = ParseDecimal(r.value.toStdString(), kSeparator))
            v.insert(QStringLiteral("number"), static_cast<double>(*number));
        values.append(v);
    }
    const QJsonObject sample{
        {"card", card}, {"time", time.toString(Qt::ISODateWithMs)}, {"values", values}};
    return QJsonDocument(sample).toJson(QJsonDocument::Compact);
}

}  // namespace qn::cli
