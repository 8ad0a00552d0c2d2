#include "operator/prompter.h"

#include <QCoreApplication>

namespace qn {

QString PromptTitle() {
    return QCoreApplication::translate("qn::Prompter", "提示");
}

}  // namespace qn
