#include "operator/dialogs_ui.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace qn {

namespace {

// A box that does not block its window: a modal one would swallow the
// click on 全部停止 (only F12, watched application-wide, got through).
QMessageBox* OpenBox(QMessageBox::Icon icon, const QString& text,
                     QMessageBox::StandardButtons buttons, QWidget* parent) {
    auto* box = new QMessageBox(icon, PromptTitle(), text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    return box;
}

// The box's own words, so that they follow the program's language even
// where the toolkit has no translation of its own.
void NameButtons(QMessageBox& box) {
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QCoreApplication::translate("qn::Prompter", "确定"));
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setText(QCoreApplication::translate("qn::Prompter", "是"));
    if (QAbstractButton* no = box.button(QMessageBox::No))
        no->setText(QCoreApplication::translate("qn::Prompter", "否"));
}

}  // namespace

void BoxPrompter::Tell(const QString& text) {
    QMessageBox* box = OpenBox(QMessageBox::Information, text, QMessageBox::Ok, parent_);
    NameButtons(*box);
    box->show();
    box->raise();
    box->activateWindow();
}

bool BoxPrompter::Ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, PromptTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    parent_);
    NameButtons(box);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void BoxPrompter::AskThen(const QString& text, QObject* context, std::function<void(bool)> answer) {
    QMessageBox* box =
        OpenBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, parent_);
    NameButtons(*box);
    // No is the default and the escape: a stray Enter or Escape sends nothing.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    const QPointer<QObject> alive(context);
    const bool hasContext = context != nullptr;
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, alive, hasContext, answer = std::move(answer)](int) {
                         if (hasContext && !alive) return;
                         answer(box->clickedButton() == box->button(QMessageBox::Yes));
                     });
    box->show();
    box->raise();
    box->activateWindow();
}

PathChooser DialogPathChooser(QWidget* parent) {
    return [parent](const QString& title, const QString& name, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, name, filter);
    };
}

}  // namespace qn
