#pragma once
// Where the operator wants a file saved. The program asks through a
// PathChooser: the toolkit's save dialog (dialogs_ui.h), or a test's answer.

#include <QString>
#include <functional>

namespace qn {

// Asks for the path to save to: title, suggested file name, filter. An
// empty answer means the operator cancelled.
using PathChooser =
    std::function<QString(const QString& title, const QString& name, const QString& filter)>;

}  // namespace qn
