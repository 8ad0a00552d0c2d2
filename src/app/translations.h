#pragma once
// The program's language and the one place that loads its words: our own
// English translation (compiled into the program) and the toolkit's own
// words (file dialogs, standard buttons, context menus of text boxes), so
// that the toolkit's dialogs always speak the window's language.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

class QCoreApplication;
class QTranslator;

namespace qn {

// Chinese is the language the texts are written in; English is translated.
enum class Language { Chinese, English };

// "zh" or "en", as given to --lang; nothing for any other text.
std::optional<Language> ParseLanguage(const QString& code);

// The language asked for, else Chinese when the first of the desktop's
// languages (QLocale::uiLanguages: LANGUAGE, LC_MESSAGES, LANG) is Chinese,
// else English.
Language ChooseLanguage(std::optional<Language> asked, const QStringList& uiLanguages);

// The locale whose translations the language loads.
QLocale LocaleOf(Language language);

// Loads the toolkit's translations for `language` from the toolkit's folder
// of translations, or else from "translations" beside the executable, and
// installs them into `app`, which owns them. nullptr when none are found:
// the toolkit's words then stay English, and nothing else changes.
QTranslator* InstallToolkitTranslations(QCoreApplication& app, const QLocale& language);

// The program's own translation of its texts into `language`, from the
// program itself; nullptr for Chinese, whose texts need none. Also routes
// the texts of the parts without Qt (qn::UiText) through the translators.
QTranslator* InstallProgramTranslations(QCoreApplication& app, Language language);

// Both of the above: what the program does at start.
void InstallTranslations(QCoreApplication& app, Language language);

}  // namespace qn
