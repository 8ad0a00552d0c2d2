#pragma once
// The toolkit's own words (file dialogs, standard buttons, context menus of
// text boxes) in the program's language. The one place that chooses and
// loads them, so that a choice of language later is made here.

#include <QLocale>

class QCoreApplication;
class QTranslator;

namespace qn {

// The language of every text of the program.
inline QLocale ProgramLanguage() {
    return QLocale(QLocale::Chinese, QLocale::China);
}

// Loads the toolkit's translations for `language` from the toolkit's folder
// of translations, or else from "translations" beside the executable, and
// installs them into `app`, which owns them. nullptr when none are found:
// the toolkit's words then stay English, and nothing else changes.
QTranslator* InstallToolkitTranslations(QCoreApplication& app, const QLocale& language);

}  // namespace qn
