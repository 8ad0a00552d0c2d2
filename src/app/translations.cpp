/*
 * Finds which languages the program has, picks one and installs its translators. The compiled-in
 * folder is searched before those on disk, both when listing languages and when loading one. The
 * folder lookup works without an application object, so the language can be chosen first;
 * installing needs the application, which owns the translators.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

namespace {

const QString kProgramQm = QStringLiteral("qnpmsm_");
const QString kCompiledIn = QStringLiteral(":/i18n");

// The folder of the running program, also before the application object
// exists (the language is chosen first).
QString ProgramFolder() {
    // Where this link cannot be resolved the path is empty, and the current directory stands in.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return self.isEmpty() ? QDir::currentPath() : QFileInfo(self).absolutePath();
}

}  // namespace

QStringList TranslationFolders() {
    const QDir bin(ProgramFolder());
    return {QDir::cleanPath(bin.filePath(QStringLiteral("../share/qnpmsm/translations"))),
            bin.filePath(QStringLiteral("translations"))};
}

QStringList AvailableLanguages() {
    QStringList codes;
    for (const QString& folder : QStringList{kCompiledIn} + TranslationFolders()) {
        const QStringList files = QDir(folder).entryList({kProgramQm + QStringLiteral("*.qm")},
                                                         QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& file : files) {
            // Cuts the 7-character prefix and the 3 characters of ".qm": "qnpmsm_en.qm" gives
            // "en".
            const QString code = file.mid(kProgramQm.size()).chopped(3);
            if (!code.isEmpty() && !codes.contains(code)) codes << code;
        }
    }
    // Chinese needs no file, so it is put first by hand; removing it beforehand keeps it single if
    // a file for it exists.
    codes.removeAll(QStringLiteral("zh"));
    codes.sort();
    codes.prepend(QStringLiteral("zh"));
    return codes;
}

std::optional<Language> ParseLanguage(const QString& code) {
    if (!AvailableLanguages().contains(code)) return std::nullopt;
    return Language(code);
}

// A language asked for is taken unchecked; ParseLanguage is what tests a code against the
// translations found.
Language ChooseLanguage(std::optional<Language> asked, const QStringList& uiLanguages) {
    if (asked) return *asked;
    // Only the first: it is the one the desktop shows its own menus in.
    if (!uiLanguages.isEmpty()) {
        const QLocale first(uiLanguages.first());
        if (first.language() == QLocale::Chinese) return Language::Chinese();
        // A desktop set to "de-DE" has the locale name "de_DE" and so the code "de". A name Qt
        // does not know becomes the C locale, which is passed over for English.
        const QString code = first.name().section(QLatin1Char('_'), 0, 0);
        if (first.language() != QLocale::C && AvailableLanguages().contains(code))
            return Language(code);
    }
    return Language::English();
}

QLocale LocaleOf(const Language& language) {
    if (language == Language::Chinese()) return QLocale(QLocale::Chinese, QLocale::China);
    if (language == Language::English()) return QLocale(QLocale::English, QLocale::UnitedStates);
    return QLocale(language.code());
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
        // Deleted at once, or each failed folder would leave an unused translator with the
        // application until it ends.
        delete translator;
    }
    return nullptr;
}

QTranslator* InstallProgramTranslations(QCoreApplication& app, const Language& language) {
    // Set before the return for Chinese, so the core's texts take the same route in every
    // language; with no translation, translate gives back the source text.
    SetTextTranslator(&TranslateCoreText);
    if (language == Language::Chinese()) return nullptr;
    const QString file = kProgramQm + language.code() + QStringLiteral(".qm");
    for (const QString& folder : QStringList{kCompiledIn} + TranslationFolders()) {
        auto* translator = new QTranslator(&app);
        if (translator->load(file, folder) && QCoreApplication::installTranslator(translator)) {
            return translator;
        }
        delete translator;
    }
    return nullptr;
}

void InstallTranslations(QCoreApplication& app, const Language& language) {
    // Qt asks the translator installed last first, so in this order the program's own words win
    // over the toolkit's.
    InstallToolkitTranslations(app, LocaleOf(language));
    InstallProgramTranslations(app, language);
}

}  // namespace qn
