// An export goes through the whole-file write: one that cannot be written
// says so to the operator, keeps the old file and reports no success.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "files/utf8.h"
#include "operator/export_file.h"
#include "support/file_folder.h"
#include "support/file_size_limit.h"
#include "support/recording_prompter.h"

using namespace qn;
using namespace qn::test;

namespace {

using ExportFileTest = FileFolder;

}  // namespace

// An export over an existing file on a disk that fills up: the operator is
// told why and where, the old file stays, and the export is no success.
TEST_F(ExportFileTest, AnExportThatCannotBeWrittenIsToldAndKeepsTheOldFile) {
    Write("an earlier export\r\n");
    auto prompts = std::make_shared<PromptLog>();
    RecordingPrompter prompter(prompts);
    const PathChooser choose =
        AnswerAtOnce([this](const QString&, const QString&, const QString&) { return Path(); });
    const ExportContent content = [] {
        return std::variant<QByteArray, QString>(QByteArray("a,b\r\n").repeated(1000));
    };
    std::optional<bool> written;
    const auto done = [&](bool w) { written = w; };
    {
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.ok());
        RunExport(choose, prompter, CsvExport("电流记录-"), nullptr, content, done);
    }
    EXPECT_EQ(written, false);
    EXPECT_EQ(prompts->told, QStringList{U("导出CSV失败：文件超过系统允许的大小\n") + Path()});
    EXPECT_EQ(Read(Path()), QByteArray("an earlier export\r\n"));
    EXPECT_EQ(Files(), QStringList{U("文件.csv")});

    prompts->told.clear();
    written.reset();
    RunExport(choose, prompter, CsvExport("电流记录-"), nullptr, content, done);
    EXPECT_EQ(written, true);
    EXPECT_TRUE(prompts->told.isEmpty());
    EXPECT_EQ(Read(Path()).size(), 5000);
}

// The dialog does not wait: when the path comes, the object the export
// writes from may be gone. Then nothing is written and nothing told.
TEST_F(ExportFileTest, APathChosenAfterItsOwnerWentWritesNothing) {
    auto prompts = std::make_shared<PromptLog>();
    RecordingPrompter prompter(prompts);
    PathChosen held;
    const PathChooser later = [&](const QString&, const QString&, const QString&,
                                  PathChosen chosen) { held = std::move(chosen); };
    bool done = false;
    auto owner = std::make_unique<QObject>();
    RunExport(later, prompter, CsvExport("电流记录-"), owner.get(),
              ExportContent([] { return std::variant<QByteArray, QString>(QByteArray("a\r\n")); }),
              [&](bool) { done = true; });
    ASSERT_TRUE(held);
    owner.reset();
    held(Path());
    EXPECT_FALSE(done);
    EXPECT_FALSE(QFile::exists(Path()));
    EXPECT_TRUE(prompts->told.isEmpty());
}
