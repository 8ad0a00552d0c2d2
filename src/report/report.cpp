/*
 * Gathers what the program holds about one card into a CardReport, and carries such a report as
 * JSON to another process and back. ReportLedger is fed while the program runs, with decoded
 * updates and link drops; FillReport later reads it together with the catalogue, the origin hook
 * and the curve store, all handed over in ReportInput. Arrival times and ages are on the wall
 * clock, the curve window on a clock of its own, and the two must not be mixed. A key changed in
 * ReportToJson has to change in ReportFromJson too, because a missing key is read as a default.
 */
#include "report/report.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>
#include <string_view>

#include "catalogue/conversion.h"
#include "catalogue/fault_legend.h"
#include "catalogue/record_update.h"
#include "catalogue/ui_text.h"
#include "curves/curve_store.h"
#include "curves/curve_variables.h"

namespace qn {

namespace {

// Lends tr() to the free functions here; their translations are looked up under the context
// "Report", so renaming that loses them.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Report)
};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QDateTime At(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// With `most` at 500, the 501st event is dropped and the 500 before it stay as they are.
void Keep(std::vector<ReportEvent>& events, ReportEvent e, std::size_t most) {
    // The first events of a run say most about it; the rest are counted
    // by the last entry's words rather than kept.
    if (events.size() < most) events.push_back(std::move(e));
}

// The value as the grid shows it, and the unit beside it.
std::pair<QString, QString> Shown(const Catalogue& cat, int card, const TQNvarobj& rec, char sep) {
    // The unit that belongs to the displayed form wins; the record's own unit stands in only when
    // that one is empty.
    const DisplayText d = RawToDisplay(cat, card, rec, sep);
    return {Q(d.text), Q(d.unit.empty() ? rec.unit : d.unit)};
}

}  // namespace

// ---------------------------------------------------------------- ledger ---

void ReportLedger::Heard(const std::vector<RecordUpdate>& updates, std::int64_t nowMs) {
    for (const RecordUpdate& u : updates) {
        // The card number indexes the arrays below directly, so it has to be checked first; they
        // have kCardCount + 1 slots for that reason.
        if (!u.record || !Catalogue::ValidCard(u.card)) continue;
        const auto i = static_cast<std::size_t>(u.card);
        // An update without an arrival time of its own, 0 or less, is dated with the caller's
        // clock. ArrivedMs can then keep 0 for "never".
        const std::int64_t at = u.arrivedMs > 0 ? u.arrivedMs : nowMs;
        // A later arrival replaces the earlier one, for parameters and live values alike. This
        // comes before the fault test below, which skips the other records.
        arrived_[i][{u.group, u.subindex}] = at;
        if (u.record->kind != kLive || u.group != kFaultCodeGroup ||
            u.subindex != kFaultCodeSubindex)
            continue;
        const std::optional<int> code = FaultCode(u.text);
        // Only a change of code is an event. The codes 0, 2, 2, 0, 2 give two events, both for
        // code 2: the 0 between them is remembered though not listed, and without it the last 2
        // would pass for a repeat. A text that yields no code leaves the remembered one alone.
        if (!code || *code == lastCode_[i]) continue;
        lastCode_[i] = *code;
        if (*code != 0) Keep(faults_[i], {At(at), Q(*FaultTip(u.text))}, kMaxEvents);
    }
}

void ReportLedger::LinkDropped(std::int64_t atMs, const QString& what) {
    // Drops are kept once for all cards, with the same limit as each card's list of faults.
    Keep(drops_, {At(atMs), what}, kMaxEvents);
    // A card that reports the same fault after the link is back has it again.
    lastCode_.fill(0);
}

std::int64_t ReportLedger::ArrivedMs(int card, int group, int subindex) const {
    // An unknown card and a record that never arrived both answer 0, which FillReport tests as
    // false.
    if (!Catalogue::ValidCard(card)) return 0;
    const auto& m = arrived_[static_cast<std::size_t>(card)];
    const auto it = m.find({group, subindex});
    return it == m.end() ? 0 : it->second;
}

const std::vector<ReportEvent>& ReportLedger::Faults(int card) const {
    // The function returns a reference, so the empty list for an invalid card has to outlive the
    // call.
    static const std::vector<ReportEvent> none;
    return Catalogue::ValidCard(card) ? faults_[static_cast<std::size_t>(card)] : none;
}

// ---------------------------------------------------------------- filling ---

void FillReport(CardReport& report, const ReportInput& in) {
    // Set before the checks: without a catalogue the report still names its card, and its lists
    // stay as the caller left them.
    report.card = in.card;
    if (!in.cards || !Catalogue::ValidCard(in.card)) return;
    const Catalogue& cat = *in.cards;
    for (const auto& [key, rec] : cat.RowIndex(in.card)) {
        if (rec->kind != kParameter) continue;
        ReportParameter p;
        p.row = rec->row;
        p.caption = Q(ShownCaption(*rec));
        std::tie(p.value, p.unit) = Shown(cat, in.card, *rec, in.sep);
        // A parameter without a stated range keeps an empty `range` and is never marked as
        // outside.
        if (const std::optional<StatedRange> range = StatedRangeOf(*rec)) {
            p.range = Q(range->text);
            bool ok = false;
            // The range test works on the record's stored value, not on the text shown in the
            // grid. A value that is not a whole number leaves `ok` false, and `outside` with it.
            const int raw = QString::fromStdString(rec->value).toInt(&ok);
            p.outside =
                ok && OutsideStatedRange(cat, in.card, *rec, static_cast<std::uint16_t>(raw));
        }
        if (in.ledger) {
            // 0 means never arrived; readAt then stays invalid and the page shows a dash.
            if (const std::int64_t ms = in.ledger->ArrivedMs(in.card, rec->group, rec->subindex))
                p.readAt = At(ms);
        }
        // Without the hook, or when it knows nothing about the row, the parameter counts as merely
        // read.
        if (const std::optional<ParameterOrigin> o =
                in.origin ? in.origin(rec->row) : std::nullopt) {
            // An origin counts only while the card still holds what it says.
            if (o->verifiedAt.isValid() && o->verifiedText == p.value) {
                // Reached only while the card still shows the verified text. If 100 was verified
                // and the card now reports 120, neither field is set and the row reads as merely
                // read.
                if (o->verifySame)
                    p.verifiedAt = o->verifiedAt;
                else
                    p.verifyFailed = true;
            }
            // Judged apart from the verification, so a row can carry a file, a verification, both
            // or neither.
            if (!o->fileName.isEmpty() && o->fileText == p.value) {
                p.fileName = o->fileName;
                p.fileSha256 = o->fileSha256;
            }
        }
        // These values go into the title block in addition to their rows in the table.
        if (rec->group == 1 && rec->subindex == 0) report.cardNumber = p.value;
        if (rec->group == kVersionGroup) report.cardVersion = p.value;
        report.parameters.push_back(std::move(p));
    }
    for (const auto& [key, rec] : cat.RowIndex(in.card)) {
        if (rec->kind != kLive) continue;
        ReportLive l;
        l.caption = Q(ShownCaption(*rec));
        std::tie(l.value, l.unit) = Shown(cat, in.card, *rec, in.sep);
        if (in.ledger) {
            // The age is never negative, even if the wall clock was set back after the arrival.
            // With nowMs 10500 and an arrival at 9000 it is 1500. A record that never arrived
            // keeps an empty age.
            if (const std::int64_t ms = in.ledger->ArrivedMs(in.card, rec->group, rec->subindex))
                l.ageMs = std::max<std::int64_t>(0, in.nowMs - ms);
            else
                l.value = QStringLiteral("—");  // the program's default, not the card's
        }
        report.live.push_back(std::move(l));
    }
    if (in.ledger) {
        // Faults are this card's own; the drops are those of the whole run, whichever card is
        // reported.
        report.faults = in.ledger->Faults(in.card);
        report.drops = in.ledger->Drops();
    }
    // When one of these fails, curveSeconds is not set here; the pages take 0 as "no picture".
    if (in.curves && in.curveSeconds > 0 && in.card <= kCurveCardCount) {
        report.curveSeconds = in.curveSeconds;
        // Widened before the multiplication, so that a long span cannot overflow an int. For 60
        // seconds the window starts 60000 ms before curvesNowMs.
        const std::int64_t from = in.curvesNowMs - std::int64_t{in.curveSeconds} * 1000;
        const std::vector<std::int64_t> breaks = in.curves->Breaks(in.card, from, in.curvesNowMs);
        for (int v = 0; v < kCurveVariableCount; ++v) {
            const CurveVariable& var = CurveVariables().at(static_cast<std::size_t>(v));
            // Speed and the currents: the bus voltage and the temperature
            // would need axes of their own.
            if (var.axis != CurveAxis::Speed && std::string_view(var.unit) != "A") continue;
            ReportCurve c;
            c.title = Q(UiText("qn::Catalogue", var.caption));
            c.unit = Q(var.unit);
            c.speedAxis = var.axis == CurveAxis::Speed;
            // Each curve walks the card's list of breaks from its start. One iterator is enough as
            // long as breaks and samples both come in rising time.
            auto b = breaks.begin();
            for (const Sample& s : in.curves->ring(in.card, v).Window(from, in.curvesNowMs)) {
                // No line across a moment the card's values went stale.
                bool gap = false;
                while (b != breaks.end() && *b <= s.tMs) gap = true, ++b;
                // Several breaks between two samples make one gap, and a break before the first
                // sample makes none. Samples at 50 and 250 with breaks at 100 and 200 give point,
                // NaN pair, point.
                if (gap && !c.points.empty())
                    c.points.emplace_back(std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::quiet_NaN());
                // Time is turned round into seconds before the report: a sample 2500 ms old is
                // stored as 2.5, and older points have larger numbers.
                c.points.emplace_back((in.curvesNowMs - s.tMs) / 1000.0, s.value);
            }
            // A curve without samples is kept as well; the legend then lists it with 0 points.
            report.curves.push_back(std::move(c));
        }
    }
}

QString ReportNotReadText(int card) {
    return Text::tr("卡%1的参数尚未从卡读出，不能生成报告。请先刷新全部").arg(card);
}

// The time is written without colons, which Windows does not allow in file names.
QString ReportFileName(int card, const QDateTime& at) {
    return Text::tr("卡%1调试报告-%2.pdf")
        .arg(card)
        .arg(at.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

// ------------------------------------------------------------------- JSON ---

namespace {

// An invalid time becomes an empty string, which Unstamp turns back into an invalid time. A local
// time is written without its offset, so the reading process takes it as its own local time.
QString Stamp(const QDateTime& t) {
    return t.isValid() ? t.toString(Qt::ISODateWithMs) : QString();
}

QDateTime Unstamp(const QJsonValue& v) {
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

QJsonArray Events(const std::vector<ReportEvent>& events) {
    QJsonArray a;
    for (const ReportEvent& e : events)
        a.append(QJsonObject{{"at", Stamp(e.at)}, {"what", e.what}});
    return a;
}

// Anything that is not an array, a missing key included, gives an empty list.
std::vector<ReportEvent> Events(const QJsonValue& v) {
    std::vector<ReportEvent> out;
    for (const QJsonValue& e : v.toArray())
        out.push_back({Unstamp(e[QLatin1String("at")]), e[QLatin1String("what")].toString()});
    return out;
}

}  // namespace

QByteArray ReportToJson(const CardReport& r) {
    QJsonArray params;
    for (const ReportParameter& p : r.parameters) {
        params.append(QJsonObject{{"row", p.row},
                                  {"caption", p.caption},
                                  {"value", p.value},
                                  {"unit", p.unit},
                                  {"range", p.range},
                                  {"outside", p.outside},
                                  {"readAt", Stamp(p.readAt)},
                                  {"verifiedAt", Stamp(p.verifiedAt)},
                                  {"verifyFailed", p.verifyFailed},
                                  {"fileName", p.fileName},
                                  {"fileSha256", p.fileSha256}});
    }
    QJsonArray live;
    for (const ReportLive& l : r.live) {
        QJsonObject o{{"caption", l.caption}, {"value", l.value}, {"unit", l.unit}};
        // The key is left out when there is no age, so that "never reported" stays distinct from
        // an age of 0.
        if (l.ageMs) o.insert(QStringLiteral("ageMs"), static_cast<double>(*l.ageMs));
        live.append(o);
    }
    QJsonArray curves;
    for (const ReportCurve& c : r.curves) {
        QJsonArray pts;
        for (const auto& [t, v] : c.points) {
            // JSON has no NaN: a break is null.
            if (std::isnan(t))
                pts.append(QJsonValue());
            else
                pts.append(QJsonArray{t, v});
        }
        curves.append(QJsonObject{
            {"title", c.title}, {"unit", c.unit}, {"speedAxis", c.speedAxis}, {"points", pts}});
    }
    const QJsonObject o{{"program", r.program},
                        {"made", Stamp(r.made)},
                        {"link", r.link},
                        {"card", r.card},
                        {"cardNumber", r.cardNumber},
                        {"cardVersion", r.cardVersion},
                        {"operator", r.operatorName},
                        {"site", r.site},
                        {"notes", r.notes},
                        {"parameters", params},
                        {"live", live},
                        {"faults", Events(r.faults)},
                        {"drops", Events(r.drops)},
                        {"curveSeconds", r.curveSeconds},
                        {"curves", curves}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Refuses a syntax error, a top level that is not an object and an invalid card. Everything else
// is read leniently: a missing or mistyped field takes its default.
std::optional<CardReport> ReportFromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    CardReport r;
    r.program = o[QLatin1String("program")].toString();
    r.made = Unstamp(o[QLatin1String("made")]);
    r.link = o[QLatin1String("link")].toString();
    r.card = o[QLatin1String("card")].toInt();
    // A missing or non-numeric card reads as 0 and is judged here like any other number.
    if (!Catalogue::ValidCard(r.card)) return std::nullopt;
    r.cardNumber = o[QLatin1String("cardNumber")].toString();
    r.cardVersion = o[QLatin1String("cardVersion")].toString();
    r.operatorName = o[QLatin1String("operator")].toString();
    r.site = o[QLatin1String("site")].toString();
    r.notes = o[QLatin1String("notes")].toString();
    for (const QJsonValue& v : o[QLatin1String("parameters")].toArray()) {
        ReportParameter p;
        p.row = v[QLatin1String("row")].toInt();
        p.caption = v[QLatin1String("caption")].toString();
        p.value = v[QLatin1String("value")].toString();
        p.unit = v[QLatin1String("unit")].toString();
        p.range = v[QLatin1String("range")].toString();
        p.outside = v[QLatin1String("outside")].toBool();
        p.readAt = Unstamp(v[QLatin1String("readAt")]);
        p.verifiedAt = Unstamp(v[QLatin1String("verifiedAt")]);
        p.verifyFailed = v[QLatin1String("verifyFailed")].toBool();
        p.fileName = v[QLatin1String("fileName")].toString();
        p.fileSha256 = v[QLatin1String("fileSha256")].toString();
        r.parameters.push_back(std::move(p));
    }
    for (const QJsonValue& v : o[QLatin1String("live")].toArray()) {
        ReportLive l{v[QLatin1String("caption")].toString(), v[QLatin1String("value")].toString(),
                     v[QLatin1String("unit")].toString(), std::nullopt};
        if (v[QLatin1String("ageMs")].isDouble())
            l.ageMs = static_cast<qint64>(v[QLatin1String("ageMs")].toDouble());
        r.live.push_back(std::move(l));
    }
    r.faults = Events(o[QLatin1String("faults")]);
    r.drops = Events(o[QLatin1String("drops")]);
    r.curveSeconds = o[QLatin1String("curveSeconds")].toInt();
    for (const QJsonValue& v : o[QLatin1String("curves")].toArray()) {
        ReportCurve c;
        c.title = v[QLatin1String("title")].toString();
        c.unit = v[QLatin1String("unit")].toString();
        c.speedAxis = v[QLatin1String("speedAxis")].toBool();
        for (const QJsonValue& p : v[QLatin1String("points")].toArray()) {
            // A pair is [seconds, value]. Whatever is not an array, such as the null written for a
            // break, becomes a NaN pair again.
            if (p.isArray())
                c.points.emplace_back(p[0].toDouble(), p[1].toDouble());
            else
                c.points.emplace_back(std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::quiet_NaN());
        }
        r.curves.push_back(std::move(c));
    }
    return r;
}

}  // namespace qn
