#pragma once
// Saving an export the way the operator expects: a path asked for, the file
// written whole or not at all, and a failure told in words with the path,
// never a silent one.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

#include "operator/path_chooser.h"

class QObject;

namespace qn {

class Prompter;

struct ExportKind {
    QString title;  // of the dialog, and what failed: "导出CSV", "保存图片"
    QString name;   // suggested file name
    QString filter;
};
// A CSV file named after `stem` and the time: "电流记录-20240305-140709.csv".
ExportKind CsvExport(const char* stem);
// A PNG picture named the same way.
ExportKind PictureExport(const char* stem);

// What to write at the path; nothing when it was written, else why not.
using ExportWriter = std::function<std::optional<QString>(const QString& path)>;
// The file's content, or why there is none.
using ExportContent = std::function<std::variant<QByteArray, QString>()>;

// Whether the export wrote its file: true when it did, false when it failed.
using ExportDone = std::function<void(bool written)>;

// Asks for a path, and writes once the operator has chosen it (the dialog
// does not wait). A failure is told as "<title>失败：<why>" with the path on
// the next line. `done` runs after the write; nothing runs when the
// operator cancelled, or when `owner` (the object the writer works on) is
// gone by the time the path comes.
void RunExport(const PathChooser& choose, Prompter& prompter, const ExportKind& kind,
               QObject* owner, ExportWriter write, ExportDone done = {});
void RunExport(const PathChooser& choose, Prompter& prompter, const ExportKind& kind,
               QObject* owner, ExportContent content, ExportDone done = {});

}  // namespace qn
