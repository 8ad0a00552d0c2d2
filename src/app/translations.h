#pragma once
// The program's language and the one place that loads its words: our own
// English translation (compiled into the program) and the toolkit's own
// words (file dialogs, standard buttons, context menus of text boxes), so
// that the toolkit's dialogs always speak the window's language.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class QCoreApplication;
class QTranslator;

namespace qn {

// A language of the window, by its code: "zh", the language the texts are
// written in, or the code of a translation of them, qnpmsm_<code>.qm ("en",
// compiled into the program; any other installed beside it). Adding a
// language is adding its file.
class Language {
  public:
    explicit Language(QString code) : code_(std::move(code)) {}
    static Language Chinese() { return Language(QStringLiteral("zh")); }
    static Language English() { return Language(QStringLiteral("en")); }
    const QString& code() const { return code_; }
    bool operator==(const Language& other) const = default;

  private:
    QString code_;
};

// Where translations of the program are looked for besides those compiled
// in: share/qnpmsm/translations of the program's prefix (an installed
// program) and "translations" beside the program, in this order.
QStringList TranslationFolders();

// The codes of every language there is a translation for, "zh" first, then
// in alphabetical order, each once.
QStringList AvailableLanguages();

// The language of `code` when there is a translation for it (or it is "zh");
// nothing for any other text.
std::optional<Language> ParseLanguage(const QString& code);

// The language asked for, else the first of the desktop's languages
// (QLocale::uiLanguages: LANGUAGE, LC_MESSAGES, LANG) when there is a
// translation for it, else English.
Language ChooseLanguage(std::optional<Language> asked, const QStringList& uiLanguages);

// The locale whose translations the language loads.
QLocale LocaleOf(const Language& language);

// Loads the toolkit's translations for `language` from the toolkit's folder
// of translations, or else from "translations" beside the executable, and
// installs them into `app`, which owns them. nullptr when none are found:
// the toolkit's words then stay English, and nothing else changes.
QTranslator* InstallToolkitTranslations(QCoreApplication& app, const QLocale& language);

// The program's own translation of its texts into `language`, from the
// program itself or else from the first of TranslationFolders() that has
// it; nullptr for Chinese, whose texts need none, and when none is found. Also routes
// the texts of the parts without Qt (qn::UiText) through the translators.
QTranslator* InstallProgramTranslations(QCoreApplication& app, const Language& language);

// Both of the above: what the program does at start.
void InstallTranslations(QCoreApplication& app, const Language& language);

}  // namespace qn
