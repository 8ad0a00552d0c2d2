#include "operator/export_file.h"

#include <QDateTime>

#include "files/save_whole.h"
#include "files/utf8.h"
#include "operator/prompter.h"

namespace qn {

namespace {

QString Stamped(const char* stem, const char* ext) {
    return U(stem) + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           U(ext);
}

}  // namespace

ExportKind CsvExport(const char* stem) {
    return {U("导出CSV"), Stamped(stem, ".csv"), U("CSV 文件 (*.csv)")};
}

ExportKind PictureExport(const char* stem) {
    return {U("保存图片"), Stamped(stem, ".png"), U("PNG 图片 (*.png)")};
}

bool RunExport(const PathChooser& choose, Prompter& prompter, const ExportKind& kind,
               const ExportWriter& write) {
    const QString path = choose(kind.title, kind.name, kind.filter);
    if (path.isEmpty()) return false;
    const std::optional<QString> why = write(path);
    if (!why) return true;
    prompter.Tell(kind.title + U("失败：") + *why + U("\n") + path);
    return false;
}

bool RunExport(const PathChooser& choose, Prompter& prompter, const ExportKind& kind,
               const ExportContent& content) {
    return RunExport(choose, prompter, kind, [&](const QString& path) -> std::optional<QString> {
        // The content is made after the path is chosen: it is what stands
        // when the operator says where, not when the button was pressed.
        std::variant<QByteArray, QString> made = content();
        if (const QString* why = std::get_if<QString>(&made)) return *why;
        return SaveWhole(path, std::get<QByteArray>(made));
    });
}

}  // namespace qn
