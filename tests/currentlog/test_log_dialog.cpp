// The log beside a file dialog opened in its folder: the dialog lists the
// log's files without opening them, so the locks SQLite holds stay held; a
// read-write client of another process then takes nothing from the log, and
// every row committed is in the files a kill would leave.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "currentlog/current_log.h"
#include "operator/dialogs_ui.h"
#include "support/raw_db.h"

using namespace qn;
using namespace qn::test;

namespace {

void Rows(CurrentLog& log, int from, int count) {
    for (int i = from; i < from + count; ++i) {
        RecordUpdate iq;
        iq.card = kLogCard;
        iq.group = kIqGroup;
        iq.subindex = kIqSubindex;
        iq.text = "1.25";
        RecordUpdate u = iq;
        u.group = kIuGroup;
        u.subindex = kIuSubindex;
        u.text = std::to_string(i);
        log.Capture({iq, u});
    }
}

}  // namespace

TEST(LogBesideAFileDialog, AnOutsideClientTakesNothingAndEveryCommittedRowSurvivesAKill) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QString::fromLatin1(kLogFileName));
    CurrentLog log(dir.path());
    ASSERT_TRUE(log.OpenLogDatabase()) << log.StatusText().toStdString();
    log.SetLogging(true);
    Rows(log, 1, 50);
    ASSERT_TRUE(log.Flush());

    // The export dialog, opened on the log's folder with every file shown,
    // every file's type and icon asked for as its detail view does.
    std::unique_ptr<QFileDialog> dialog(
        MakeFileDialog(nullptr, U("导出CSV"), dir.path(), U("所有文件 (*)"), true));
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(folder) >= 2; }, 20000));
    for (int r = 0; r < model->rowCount(folder); ++r) {
        model->fileIcon(model->index(r, 0, folder));
        EXPECT_FALSE(model->data(model->index(r, 2, folder)).toString().isEmpty());
    }
    QApplication::processEvents();

    // Another program reads and writes the log, and closes it.
    QProcess client;
    client.start(QStringLiteral(QNPMSM_LOG_WRITER), {dir.path(), QStringLiteral("client")});
    ASSERT_TRUE(client.waitForFinished(30000));
    ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(db + U("-wal"))) << "the log's journal is still there";

    Rows(log, 51, 50);
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(log.unwritten(), 0);

    // The files as a kill leaves them, opened elsewhere.
    QTemporaryDir after;
    for (const char* end : {"", "-wal"}) {
        if (QFile::exists(db + U(end))) {
            ASSERT_TRUE(QFile::copy(db + U(end), after.filePath(U("copy") + U(end))));
        }
    }
    RawDb raw(after.filePath(U("copy")));
    EXPECT_EQ(raw.One("pragma integrity_check"), QLatin1String("ok"));
    EXPECT_EQ(raw.One("select count(*) from qncur where cardid = '1'"), QLatin1String("100"));
    EXPECT_EQ(raw.One("select count(*) from qncur where cardid = 'outside'"), QLatin1String("1"));
}
