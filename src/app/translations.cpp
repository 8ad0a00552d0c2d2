#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include "catalogue/ui_text.h"

namespace qn {

namespace {

// The core's texts (captions, refusals, link health) through the same
// translators as the window's own.
std::string TranslateCoreText(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

}  // namespace

std::optional<Language> ParseLanguage(const QString& code) {
    if (code == QLatin1String("zh")) return Language::Chinese;
    if (code == QLatin1String("en")) return Language::English;
    return std::nullopt;
}

Language ChooseLanguage(std::optional<Language> asked, const QStringList& uiLanguages) {
    if (asked) return *asked;
    // Only the first: it is the one the desktop shows its own menus in.
    if (!uiLanguages.isEmpty() && QLocale(uiLanguages.first()).language() == QLocale::Chinese) {
        return Language::Chinese;
    }
    return Language::English;
}

QLocale LocaleOf(Language language) {
    return language == Language::Chinese ? QLocale(QLocale::Chinese, QLocale::China)
                                         : QLocale(QLocale::English, QLocale::UnitedStates);
}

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

QTranslator* InstallProgramTranslations(QCoreApplication& app, Language language) {
    SetTextTranslator(&TranslateCoreText);
    if (language == Language::Chinese) return nullptr;
    auto* translator = new QTranslator(&app);
    // Compiled in from translations/qnpmsm_en.ts at build time.
    if (translator->load(QStringLiteral(":/i18n/qnpmsm_en.qm")) &&
        QCoreApplication::installTranslator(translator)) {
        return translator;
    }
    delete translator;
    return nullptr;
}

void InstallTranslations(QCoreApplication& app, Language language) {
    InstallToolkitTranslations(app, LocaleOf(language));
    InstallProgramTranslations(app, language);
}

}  // namespace qn
