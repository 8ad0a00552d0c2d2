// qnpmsm: commissioning and running PMSM drive cards with resolver feedback.
// The program reads no command-line arguments.

#include "app/mainu.h"
#include "app/qnapplication.h"

int main(int argc, char** argv) {
    qn::QnApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qnpmsm"));
    QApplication::setApplicationDisplayName(QString::fromUtf8("启南旋变电机管理"));

    Tmainfrm mainfrm;
    app.SetExceptionRule([&mainfrm](QObject* sender, const std::exception* e) {
        mainfrm.ApplicationEvents1Exception(sender, e);
    });
    mainfrm.show();
    const int rc = QApplication::exec();
    // The rule must not outlive the window it calls.
    app.SetExceptionRule({});
    return rc;
}
