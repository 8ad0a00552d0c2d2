#include "app/qnapplication.h"

namespace qn {

QnApplication::QnApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // A name, but no display name: that one would be appended to every
    // window title, and a message box must read "提示" and nothing else.
    setApplicationName(QStringLiteral("qnpmsm"));
}

bool QnApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Escaped(receiver, &e);
    } catch (...) {
        Escaped(receiver, nullptr);
    }
    // The event counts as handled: the program goes on with the next one.
    return true;
}

void QnApplication::Escaped(QObject* receiver, const std::exception* e) noexcept {
    if (!rule_) return;
    try {
        rule_(receiver, e);
    } catch (...) {
        // The rule's own failures are dropped too; nothing may end the loop.
    }
}

}  // namespace qn
