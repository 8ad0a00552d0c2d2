#include "operator/dialogs_ui.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace qn {

void BoxPrompter::Tell(const QString& text) {
    QMessageBox box(QMessageBox::Information, PromptTitle(), text, QMessageBox::Ok, parent_);
    // The box's own words, so that they follow the program's language even
    // where the toolkit has no translation of its own.
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("qn::Prompter", "确定"));
    box.exec();
}

bool BoxPrompter::Ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, PromptTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    parent_);
    box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("qn::Prompter", "是"));
    box.button(QMessageBox::No)->setText(QCoreApplication::translate("qn::Prompter", "否"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

PathChooser DialogPathChooser(QWidget* parent) {
    return [parent](const QString& title, const QString& name, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, name, filter);
    };
}

}  // namespace qn
