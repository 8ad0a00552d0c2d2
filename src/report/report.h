#pragma once
// The commissioning report of one card: what the card holds, how each value
// got there (read, verified after a write, or loaded from a file), its live
// values, the faults and link drops of this run and its recent curves.
//
// This half is plain data, made from what the program already keeps (the
// values the card reported, when each arrived, the curves' rings); no widget
// and no painting, so that the command line can make a report as well. The
// pages are drawn by report_pdf.h.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"

namespace qn {

class CurveStore;
struct RecordUpdate;

struct ReportParameter {
    int row = 0;
    QString caption;
    QString value;  // as the card reported it, in the grid's form
    QString unit;   // the unit column, range and all ("V<120")
    QString range;  // the range that column states; empty when it states none
    bool outside = false;
    QDateTime readAt;           // its report's arrival; invalid when not known
    QDateTime verifiedAt;       // read back equal after a write of this run
    bool verifyFailed = false;  // read back different from what was sent
    QString fileName;           // the parameter file it came from ...
    QString fileSha256;         // ... and that file's SHA-256, in hex
};

struct ReportLive {
    QString caption;
    QString value;
    QString unit;
    std::optional<qint64> ageMs;  // none: never reported in this run
};

struct ReportEvent {
    QDateTime at;
    QString what;  // "故障码 2：U相过流保护", or the link that dropped
};

struct ReportCurve {
    QString title;  // "转速"
    QString unit;
    bool speedAxis = false;  // drawn against the right-hand axis
    // (seconds before the report, value); breaks as NaN values.
    std::vector<std::pair<double, double>> points;
};

struct CardReport {
    QString program;  // "qnpmsm 1.2.0"
    QDateTime made;
    QString link;  // "TCP 127.0.0.1:2000", "串口 /dev/ttyUSB0 115200"
    int card = 0;
    QString cardNumber;  // as the card reported them
    QString cardVersion;
    QString operatorName, site, notes;
    std::vector<ReportParameter> parameters;
    std::vector<ReportLive> live;
    std::vector<ReportEvent> faults;
    std::vector<ReportEvent> drops;
    int curveSeconds = 0;  // how far back the picture reaches; 0: no picture
    std::vector<ReportCurve> curves;
};

// What a parameter's value owes to a write or a file in this run, as the
// parameter sets know it. The texts are the grid's, so that a value the
// card reports later can be told apart from the one verified or loaded.
struct ParameterOrigin {
    QDateTime verifiedAt;
    bool verifySame = false;
    QString verifiedText;
    QString fileName, fileSha256, fileText;
};

// What the program heard in this run and a report needs beyond the values:
// when each record last arrived, the fault codes the cards reported, and
// when a link dropped. Fed with every decoding, like the grids.
class ReportLedger {
  public:
    // `nowMs`: the wall clock, for updates that do not know their arrival.
    void Heard(const std::vector<RecordUpdate>& updates, std::int64_t nowMs);
    // An open link closed at `atMs`: `what` says which.
    void LinkDropped(std::int64_t atMs, const QString& what);

    // When the card's record at <group>-<subindex> last arrived; 0: never.
    std::int64_t ArrivedMs(int card, int group, int subindex) const;
    // A fault code other than 0, each time a card began to report it.
    const std::vector<ReportEvent>& Faults(int card) const;
    const std::vector<ReportEvent>& Drops() const { return drops_; }

  private:
    // Bounded: a card that flaps between two codes for days must not grow
    // the program without end.
    static constexpr std::size_t kMaxEvents = 500;
    std::array<std::map<std::pair<int, int>, std::int64_t>, kCardCount + 1> arrived_;
    std::array<int, kCardCount + 1> lastCode_{};
    std::array<std::vector<ReportEvent>, kCardCount + 1> faults_;
    std::vector<ReportEvent> drops_;
};

struct ReportInput {
    // What the cards reported, parameters and live values, as decoded.
    const Catalogue* cards = nullptr;
    int card = 0;
    char sep = '.';
    const ReportLedger* ledger = nullptr;
    std::int64_t nowMs = 0;  // wall clock
    // The parameter's origin by grid row; unset: read only.
    std::function<std::optional<ParameterOrigin>(int row)> origin;
    // The curves and the monotonic clock they are stamped on; unset: no picture.
    const CurveStore* curves = nullptr;
    std::int64_t curvesNowMs = 0;
    int curveSeconds = 0;
};

// The title block comes from the caller; this fills the rest.
void FillReport(CardReport& report, const ReportInput& in);

// "请先刷新全部": a card whose parameters were not read since the link opened
// gets no report.
QString ReportNotReadText(int card);

// A report that travels to the program that draws it (the command line has
// no painting of its own): JSON, every field.
QByteArray ReportToJson(const CardReport& report);
std::optional<CardReport> ReportFromJson(const QByteArray& json);

// "卡1调试报告-20240305-140709.pdf"
QString ReportFileName(int card, const QDateTime& at);

}  // namespace qn
