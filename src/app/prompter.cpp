/*
 * Shows the program's notices and questions as message boxes built on the stack, each holding its
 * caller until it is closed.
 */
#include "app/prompter.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace qn {

void BoxPrompter::Tell(const QString& text) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(kPromptTitle), text,
                    QMessageBox::Ok, parent_);
    // The program speaks Chinese whatever the desktop's language is.
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
    box.exec();
}

bool BoxPrompter::Ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kPromptTitle), text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8("是"));
    box.button(QMessageBox::No)->setText(QString::fromUtf8("否"));
    // Enter on a freshly opened box answers No. Escape does too, since No is the one button with a
    // refusing role, so true needs a deliberate Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace qn
