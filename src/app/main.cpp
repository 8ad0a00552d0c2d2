// qnpmsm: commissioning and running PMSM drive cards with resolver feedback.
// The program reads no command-line arguments.

#include "app/mainu.h"
#include "app/qnapplication.h"
#include "app/translations.h"

int main(int argc, char** argv) {
    qn::QnApplication app(argc, argv);
    // File dialogs and standard buttons in Chinese, as the rest of the window.
    qn::InstallToolkitTranslations(app, qn::ProgramLanguage());

    // The title "启南旋变电机管理" is the main window's own (the task bar
    // shows it); no display name is set, since the desktop would append it
    // to every title, the message boxes' "提示" included.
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
