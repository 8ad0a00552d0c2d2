#pragma once
// Where the operator wants a file saved, or which file to open. The program
// asks through a PathChooser: the toolkit's file dialog (dialogs_ui.h), or a
// test's answer.

#include <QString>
#include <functional>
#include <utility>

namespace qn {

// The path the operator chose, never empty.
using PathChosen = std::function<void(const QString& path)>;

// Asks for a path: title, suggested file name (or the folder to start in),
// filter. `chosen` runs once with the path, later: the real dialog does not
// wait, so that nothing stands between the operator and 全部停止. When the
// operator cancels, it never runs. Whoever passes a `chosen` that uses an
// object guards it (a QPointer): the object may be gone by then.
using PathChooser = std::function<void(const QString& title, const QString& name,
                                       const QString& filter, PathChosen chosen)>;

// A chooser whose answer is known at once (tests, scripts): `answer` gives
// the path, empty for a cancel, and `chosen` runs before the ask returns.
using PathAnswer =
    std::function<QString(const QString& title, const QString& name, const QString& filter)>;
inline PathChooser AnswerAtOnce(PathAnswer answer) {
    return [answer = std::move(answer)](const QString& title, const QString& name,
                                        const QString& filter, const PathChosen& chosen) {
        const QString path = answer(title, name, filter);
        if (!path.isEmpty()) chosen(path);
    };
}

}  // namespace qn
