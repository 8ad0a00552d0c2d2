/*
 * Builds the suggested name of a CSV or PNG export and runs the export: path, write, failure
 * message, `done`. The overload taking content wraps it in a writer and calls the other, so both
 * end in one callback. That callback may run after RunExport has returned: it owns its writer and
 * `done` but only refers to the prompter, which must still exist then.
 */
#include "operator/export_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include "files/save_whole.h"
#include "files/utf8.h"
#include "operator/prompter.h"

namespace qn {

namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ExportFile)
};

// Local time, read when the kind is built, not when the file is saved. No separator is added: the
// stem brings its own dash.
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

void RunExport(const PathChooser& choose, Prompter& prompter, const ExportKind& kind,
               QObject* owner, ExportWriter write, ExportDone done) {
    if (!choose) return;
    const QPointer<QObject> alive(owner);
    // A null `alive` alone cannot tell an owner that is gone from none given; only the first
    // cancels the write.
    const bool owned = owner != nullptr;
    choose(kind.title, kind.name, kind.filter,
           [&prompter, alive, owned, title = kind.title, write = std::move(write),
            done = std::move(done)](const QString& path) {
               if (owned && !alive) return;
               // Any reason, even an empty string, counts as failure.
               const std::optional<QString> why = write(path);
               // One arg() call fills all three places at once, so a "%1" within the path stays as
               // it is.
               if (why) prompter.Tell(Text::tr("%1失败：%2\n%3").arg(title, *why, path));
               if (done) done(!why);
           });
}

void RunExport(const PathChooser& choose, Prompter& prompter, const ExportKind& kind,
               QObject* owner, ExportContent content, ExportDone done) {
    RunExport(
        choose, prompter, kind, owner,
        [content = std::move(content)](const QString& path) -> std::optional<QString> {
            // The content is made after the path is chosen: it is what stands
            // when the operator says where, not when the button was pressed.
            std::variant<QByteArray, QString> made = content();
            // Without content SaveWhole is not called, and a file already at the path is left
            // alone.
            if (const QString* why = std::get_if<QString>(&made)) return *why;
            return SaveWhole(path, std::get<QByteArray>(made));
        },
        std::move(done));
}

}  // namespace qn
