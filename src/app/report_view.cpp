/*
 * Gives each card's report button a ReportMaker and feeds the ledger its reports draw on. The
 * constructor hands the maker hooks that read the window's parts when they are called, so a report
 * reflects that moment and not start-up. Decoded records and link drops go into the ledger as they
 * happen, while OriginOf looks up on request where a parameter's value came from.
 */
#include "app/report_view.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <optional>
#include <utility>

#include "app/mainu_design.h"
#include "app/status_line.h"
#include "catalogue/catalogue.h"
#include "curves/curve_page.h"
#include "link/frame_decoder.h"
#include "paramset/parameter_sets.h"
#include "report/report_maker.h"
#include "station/card_model.h"
#include "station/link_control.h"

namespace qn {

ReportView::ReportView(Parts parts, const Guard& guard, QWidget* window) : p_(std::move(parts)) {
    ReportMaker::Hooks hooks;
    hooks.allRead = [this](int card) { return p_.sets.AllRead(card); };
    hooks.gather = [this](int card) {
        CardReport r;
        r.program = QStringLiteral("qnpmsm " QNPMSM_VERSION);
        r.made = QDateTime::currentDateTime();
        r.link = p_.links.useSerial()
                     ? tr("串口 %1，%2 bps")
                           .arg(p_.ui.ckcmb->currentText(), p_.ui.ckbtlcmb->currentText())
                     : tr("网络 %1:%2").arg(p_.ui.svrip->text(), p_.ui.svrprt->text());
        ReportInput in;
        in.cards = &p_.catalogue;
        in.card = card;
        in.sep = p_.sep;
        in.ledger = &ledger_;
        // The report's own date serves as the ledger's present, so both rest on one clock reading.
        // The curves are given their own page's clock instead.
        in.nowMs = r.made.toMSecsSinceEpoch();
        in.origin = [this, card](int row) { return OriginOf(card, row); };
        in.curves = &p_.curves.store();
        in.curvesNowMs = p_.curves.Now();
        in.curveSeconds = p_.curves.windowSeconds();
        FillReport(r, in);
        return r;
    };
    hooks.chooseSave = p_.chooseSave;
    hooks.status = [this](const QString& text, bool alarm) {
        p_.status.Show(StatusLine::Topic::kCommand, text, alarm);
    };
    maker_ = std::make_unique<ReportMaker>(p_.prompter, std::move(hooks), window);

    QObject::connect(&p_.decoder, &FrameDecoder::decoded, window,
                     [this](const std::vector<RecordUpdate>& updates) {
                         ledger_.Heard(updates, QDateTime::currentMSecsSinceEpoch());
                     });
    for (Link* link : p_.links.links()) {
        // One flag per link, shared because the handler cannot change its own captured copies. A
        // drop counts only after the link was open: a connect that fails ends in Closed without an
        // entry, and the exchange clears the flag, so Open, Closed, Closed gives one entry.
        auto wasOpen = std::make_shared<bool>(false);
        const bool serial = link == &p_.links.serial();
        QObject::connect(link, &Link::stateChanged, window, [this, serial, wasOpen](Link::State s) {
            if (s == Link::State::Open) *wasOpen = true;
            if (s != Link::State::Closed || !std::exchange(*wasOpen, false)) return;
            ledger_.LinkDropped(QDateTime::currentMSecsSinceEpoch(),
                                serial ? tr("串口关闭") : tr("网络连接断开"));
        });
    }
    for (int card = 1; card <= kCardCount; ++card) {
        QPushButton* b = p_.ui.scbgbtn[static_cast<std::size_t>(card)];
        // The guard is captured by copy, since the constructor's reference may be gone by the time
        // of a click.
        QObject::connect(b, &QAbstractButton::clicked, window,
                         [this, b, card, guard] { guard(b, [&] { maker_->Make(card); }); });
    }
}

// Defined here, where ReportMaker is a complete type; the header only declares it, and unique_ptr
// needs the whole type to delete it.
ReportView::~ReportView() = default;

// Goes from grid row to catalogue record, then by group and subindex to the model's entry. A
// missing model, record or entry leaves the index at -1 and gives nothing.
std::optional<ParameterOrigin> ReportView::OriginOf(int card, int row) const {
    const CardModel* m = p_.model ? p_.model(card) : nullptr;
    const TQNvarobj* rec = m ? p_.catalogue.ByRow(card, row, kParameter) : nullptr;
    const int at = rec ? m->RowOf(rec->group, rec->subindex) : -1;
    if (at < 0) return std::nullopt;
    const CardModel::Entry& e = m->At(at);
    // A time of 0 means no verification. An entry with a file but time 0 still has an origin, with
    // only the file's fields filled.
    if (e.verifiedAtMs == 0 && !e.file) return std::nullopt;
    ParameterOrigin o;
    if (e.verifiedAtMs != 0) {
        o.verifiedAt = QDateTime::fromMSecsSinceEpoch(e.verifiedAtMs);
        o.verifySame = e.verified == 1;
        o.verifiedText = QString::fromStdString(e.verifiedText);
    }
    if (e.file) {
        o.fileName = QString::fromStdString(e.file->name);
        o.fileSha256 = QString::fromStdString(e.file->sha256);
        o.fileText = QString::fromStdString(e.file->text);
    }
    return o;
}

}  // namespace qn
