// qnpmsm: commissioning and running PMSM drive cards with resolver feedback.

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include "app/command_line.h"
#include "app/mainu.h"
#include "app/qnapplication.h"
#include "app/translations.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const qn::CommandLine line = qn::ReadCommandLine(arguments);
    const qn::Language language =
        qn::ChooseLanguage(line.language, QLocale::system().uiLanguages());

    if (line.informOnly) {
        // Help, version or a fault: words on the terminal, no display needed.
        QCoreApplication app(argc, argv);
        qn::NameTheProgram();
        qn::InstallTranslations(app, language);
        return qn::Inform(QCoreApplication::arguments());
    }

    qn::QnApplication app(argc, argv);
    qn::NameTheProgram();
    // The window's words and the toolkit's own (file dialogs, standard
    // buttons) in one language.
    qn::InstallTranslations(app, language);
    // What the toolkit did not take as its own is a fault.
    if (const int rc = qn::Inform(QCoreApplication::arguments()); rc >= 0) return rc;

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
