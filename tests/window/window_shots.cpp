// Saves a picture of the main window on each of its pages, for looking at
// the layout by eye: window_shots <folder> [--lang en]. Runs on any Qt
// platform (Xvfb or offscreen); reads and writes no settings of the user.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "app/mainu.h"
#include "app/translations.h"
#include "support/loopback.h"
#include "support/recording_prompter.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool english =
        argc == 4 && QByteArray(argv[2]) == "--lang" && QByteArray(argv[3]) == "en";
    if (argc != 2 && !english) {
        std::fprintf(stderr, "usage: window_shots <folder> [--lang en]\n");
        return 2;
    }
    // As the program does at start.
    qn::InstallTranslations(app, english ? qn::Language::English() : qn::Language::Chinese());
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir settings;
    Tmainfrm::Options options;
    options.settingsPath = settings.filePath(QStringLiteral("qnpmsm.ini"));
    QFile ini(options.settingsPath);
    if (ini.open(QIODevice::WriteOnly)) ini.write(qn::test::NoLinkIni());
    ini.close();
    options.logFolder = settings.path();
    options.prompter =
        std::make_unique<qn::test::RecordingPrompter>(std::make_shared<qn::test::PromptLog>());
    Tmainfrm w(std::move(options));
    w.show();
    for (int page = 0; page < w.ui().PageControl1->count(); ++page) {
        w.ui().PageControl1->setCurrentIndex(page);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QString file = out.filePath(QStringLiteral("page%1.png").arg(page + 1));
        // The whole client area at its design size, whatever part of it
        // the screen shows.
        if (!w.ui().PageControl1->parentWidget()->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
