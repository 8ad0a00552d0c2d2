/*
 * By default a question is answered through Ask() on the spot, and the answer is dropped if the
 * context died meanwhile.
 */
#include "operator/prompter.h"

#include <QCoreApplication>
#include <QPointer>

namespace qn {

QString PromptTitle() {
    return QCoreApplication::translate("qn::Prompter", "提示");
}

void Prompter::AskThen(const QString& text, QObject* context, std::function<void(bool)> answer) {
    const QPointer<QObject> alive(context);
    const bool yes = Ask(text);
    if (!context || alive) answer(yes);
}

}  // namespace qn
