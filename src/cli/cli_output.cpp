#include "cli/cli_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "catalogue/conversion.h"
#include "catalogue/numbers.h"

namespace qn::cli {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

bool Wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

int DisplayWidth(const QString& text) {
    int width = 0;
    for (const char32_t c : text.toUcs4()) width += Wide(c) ? 2 : 1;
    return width;
}

QString AlignedTable(const std::vector<QStringList>& rows) {
    std::vector<int> widths;
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (widths.size() <= static_cast<std::size_t>(c)) widths.push_back(0);
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
        }
    }
    QString out;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            line += row[c];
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

QByteArray ValuesJson(const Catalogue& cat, int card, int kind, const QDateTime& time) {
    QJsonArray values;
    for (const ShownRecord& r : ShownRecords(cat, card, kind)) {
        QJsonObject v{{"key", r.key},
                      {"name", r.name},
                      {"caption", r.caption},
                      {"value", r.value},
                      {"unit", r.unit}};
        if (const auto number = ParseDecimal(r.value.toStdString(), kSeparator))
            v.insert(QStringLiteral("number"), static_cast<double>(*number));
        values.append(v);
    }
    const QJsonObject sample{
        {"card", card}, {"time", time.toString(Qt::ISODateWithMs)}, {"values", values}};
    return QJsonDocument(sample).toJson(QJsonDocument::Compact);
}

}  // namespace qn::cli
