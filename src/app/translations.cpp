#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace qn {

QTranslator* InstallToolkitTranslations(QCoreApplication& app, const QLocale& language) {
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&app);
        // "qt" gathers the toolkit's modules (qtbase, ...) for the language.
        if (translator->load(language, QStringLiteral("qt"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            return translator;
        }
        delete translator;
    }
    return nullptr;
}

}  // namespace qn
