#include "operator/export_file.h"

#include <QCoreApplication>
#include <QDateTime>

#include "files/save_whole.h"
#include "files/utf8.h"
#include "operator/prompter.h"

namespace qn {

namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ExportFile)
};

QString Stamped(const char* stem, const char* ext) {
    return U(stem) + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           U(ext);
}

}  // namespace

ExportKind CsvExport(const char* stem) {
    return {Text::tr("导出CSV"), Stamped(stem, ".csv"), Text::tr("CSV 文件 (*.csv)")};
}

ExportKind PictureExport(const char* stem) {
    return {Text::tr("保存图片"), Stamped(stem, ".png"), Text::tr("PNG 图片 (*.png)")};
}

bool RunExport(const PathChooser& choose, Prompter& prompter, const ExportKind& kind,
               const ExportWriter& write) {
    const QString path = choose(kind.title, kind.name, kind.filter);
    if (path.isEmpty()) return false;
    const std::optional<QString> why = write(path);
    if (!why) return true;
    prompter.Tell(Text::tr("%1失败：%2\n%3").arg(kind.title, *why, path));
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
