#pragma once
// The program's command line: --help, --version and --lang (zh, en, or any
// language there is a translation for). Read once
// before any window exists (help and version need no display) and once more
// after the toolkit has taken its own options (-platform, -style, ...).

#include <QStringList>
#include <optional>

#include "app/translations.h"

namespace qn {

struct CommandLine {
    // The language asked for with --lang, if it is one we have.
    std::optional<Language> language;
    // Help, version or a fault that must be reported before a window opens.
    // Options we do not know are left for the toolkit to take.
    bool informOnly = false;
};

// The first reading, of the arguments as the program got them.
CommandLine ReadCommandLine(const QStringList& arguments);

// The name and version the help and --version show.
void NameTheProgram();

// Prints the help, the version or what is wrong with `arguments` (in the
// language of the translations installed) and returns the exit code: 0 after
// help or version, 2 for a fault. -1 when there is nothing to say and the
// program should run.
int Inform(const QStringList& arguments);

}  // namespace qn
