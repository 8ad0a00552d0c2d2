/*
 * Leads from the request for a card's report to a saved PDF, in steps that go on through callbacks
 * so that the window stays usable. Make checks that the card was read, obtains the details from a
 * hook or from the box, then has a path chosen; Chosen checks the card again, gathers the report
 * and writes it. The details are stored before the path is asked for, so they survive a cancelled
 * file choice. The maker may be gone when a callback comes, which is why those hold it through a
 * QPointer.
 */
#include "report/report_maker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "operator/prompter.h"
#include "report/report_pdf.h"

namespace qn {

QDialog* AskReportDetails(QWidget* parent, int card, const ReportDetails& start,
                          std::function<void(const ReportDetails&)> done) {
    auto* box = new QDialog(parent);
    box->setObjectName(QStringLiteral("reportDetails"));
    // The box deletes itself when it closes, which also clears the maker's box_.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(ReportMaker::tr("生成报告：卡%1").arg(card));
    auto* form = new QFormLayout(box);
    auto* who = new QLineEdit(start.operatorName, box);
    who->setObjectName(QStringLiteral("reportOperator"));
    auto* site = new QLineEdit(start.site, box);
    site->setObjectName(QStringLiteral("reportSite"));
    auto* notes = new QPlainTextEdit(start.notes, box);
    notes->setObjectName(QStringLiteral("reportNotes"));
    // Tab leaves the notes for the next field instead of typing a tab character.
    notes->setTabChangesFocus(true);
    form->addRow(ReportMaker::tr("操作人员"), who);
    form->addRow(ReportMaker::tr("设备或现场"), site);
    form->addRow(ReportMaker::tr("备注"), notes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, box);
    buttons->button(QDialogButtonBox::Ok)->setText(ReportMaker::tr("下一步：选择文件"));
    buttons->button(QDialogButtonBox::Cancel)->setText(ReportMaker::tr("取消"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box,
                     [box, who, site, notes, done = std::move(done)] {
                         // The texts are copied out before accept() closes the box, because its
                         // fields go with it. Closing first also means that `done` can open the
                         // file choice without this box still standing.
                         const ReportDetails d{who->text().trimmed(), site->text().trimmed(),
                                               notes->toPlainText().trimmed()};
                         box->accept();
                         done(d);
                     });
    box->show();
    return box;
}

ReportMaker::ReportMaker(Prompter& prompter, Hooks hooks, QWidget* parent)
    : QObject(parent), prompter_(prompter), hooks_(std::move(hooks)), parent_(parent) {}

void ReportMaker::Make(int card) {
    if (!Catalogue::ValidCard(card)) return;
    // A missing allRead hook counts as "not read": the report is refused, not made from unknown
    // values.
    if (!hooks_.allRead || !hooks_.allRead(card)) {
        if (hooks_.status) hooks_.status(ReportNotReadText(card), true);
        prompter_.Tell(ReportNotReadText(card));
        return;
    }
    const QPointer<ReportMaker> self(this);
    auto next = [self, card](const ReportDetails& d) {
        if (!self) return;
        self->details_ = d;
        if (!self->hooks_.chooseSave) return;
        self->hooks_.chooseSave(tr("生成报告"), ReportFileName(card, QDateTime::currentDateTime()),
                                tr("PDF 文件 (*.pdf)"), [self, card](const QString& path) {
                                    if (self) self->Chosen(card, path);
                                });
    };
    // The hook replaces the box altogether, so the rule of one box at a time does not apply to it.
    if (hooks_.askDetails) {
        hooks_.askDetails(card, details_, next);
        return;
    }
    // One box at a time: a second click brings the open one forward.
    if (box_) {
        box_->raise();
        box_->activateWindow();
        return;
    }
    if (parent_) box_ = AskReportDetails(parent_, card, details_, next);
}

void ReportMaker::Chosen(int card, QString path) {
    if (path.isEmpty()) return;
    // "report" becomes "report.pdf", while "report.txt" keeps the ending the user gave it.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    // The link may have closed while the boxes were open: what the card
    // held then is no longer known.
    if (!hooks_.allRead || !hooks_.allRead(card)) {
        if (hooks_.status) hooks_.status(ReportNotReadText(card), true);
        prompter_.Tell(ReportNotReadText(card));
        return;
    }
    CardReport report = hooks_.gather ? hooks_.gather(card) : CardReport{};
    // The gathered report comes without the details; those typed last are laid over it.
    report.operatorName = details_.operatorName;
    report.site = details_.site;
    report.notes = details_.notes;
    // A value here is the reason for a failure; an empty optional means the file was written.
    if (const std::optional<QString> why = WriteReportPdf(report, path)) {
        if (hooks_.status) hooks_.status(tr("报告未生成：%1").arg(*why), true);
        // Both texts go in with one arg() call, so a "%2" inside the reason is not taken for a
        // placeholder.
        prompter_.Tell(tr("生成报告失败：%1\n%2").arg(*why, QDir::toNativeSeparators(path)));
        return;
    }
    // The path is put in last, so no later arg() can replace a "%1" that is part of it.
    if (hooks_.status)
        hooks_.status(tr("卡%1的报告已保存到 %2").arg(card).arg(QDir::toNativeSeparators(path)),
                      false);
}

}  // namespace qn
