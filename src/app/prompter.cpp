#include "app/prompter.h"

#include <QMessageBox>

namespace qn {

void BoxPrompter::Tell(const QString& text) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(kPromptTitle), text,
                    QMessageBox::Ok, parent_);
    box.exec();
}

bool BoxPrompter::Ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(kPromptTitle), text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace qn
