// Which folder holds qnpmsm.ini and qnpmsmadmindb, and the settings page that
// says so. (A folder the program may not write, and the real installed
// program, are in tests/package/test_installed.cpp.)

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "settings/data_folder.h"
#include "support/window_fixture.h"

namespace {

// Each test gets a fresh temporary folder with XDG_DATA_HOME pointing into it, so on Linux
// QStandardPaths resolves the user's data folder there and the real one stays untouched.
struct DataFolderTest : testing::Test {
    QTemporaryDir dir;
    // Read while the fixture is constructed, which gtest does before SetUp replaces the variable.
    QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    }
    void TearDown() override {
        // A null array means the variable was unset, while an empty one means it was set to
        // nothing; isEmpty() would mix the two up.
        if (oldDataHome.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", oldDataHome);
        }
    }
    // Uses EXPECT_TRUE because gtest's ASSERT macros need a function returning void; a failed
    // mkpath is reported and the path still returned.
    QString Made(const QString& relative) const {
        const QString path = dir.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
        return path;
    }
};

TEST_F(DataFolderTest, BesideAProgramInAFolderOfItsOwn) {
    const QString folder = Made(QStringLiteral("portable"));
    EXPECT_EQ(qn::DataFolderFor(folder), QDir(folder).absolutePath());
    // Nothing made elsewhere.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data"))));
}

TEST_F(DataFolderTest, TheUsersDataFolderForAnInstalledProgram) {
    struct Case {
        const char* name;
        const char* folder;  // the executable's, under the test's folder
        const char* made;    // made beforehand, nullptr: nothing
    };
    const Case cases[] = {
        {"installed under a prefix", "prefix/bin", "prefix/share/applications"},
        {"a folder that is not there", "gone/bin", nullptr},
    };
    // Asked after SetUp, since the answer depends on XDG_DATA_HOME.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Guards the removeRecursively below: if the path were not under the temporary folder, the
    // loop would delete a real data folder.
    ASSERT_TRUE(data.startsWith(dir.filePath(QStringLiteral("data"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the folder made in the first case would satisfy the isDir check of the
        // second.
        QDir(data).removeRecursively();
        if (c.made) {
            Made(QString::fromLatin1(c.made));
            Made(QString::fromLatin1(c.folder));
            // Opening for writing creates the file; it stays empty.
            QFile entry(dir.filePath(QStringLiteral("prefix/share/applications/qnpmsm.desktop")));
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(qn::DataFolderFor(dir.filePath(QString::fromLatin1(c.folder))), data);
        EXPECT_TRUE(QFileInfo(data).isDir()) << "the data folder is made when missing";
    }
}

using FilesInUse = qn::test::WindowFixture;

TEST_F(FilesInUse, TheSettingsPageNamesThem) {
    const auto window = MakeWindow();
    const auto* label = window->findChild<QLabel*>(QStringLiteral("wjtxt"));
    // findChild returns null when no label has that object name, so the test stops before text()
    // is called.
    ASSERT_TRUE(label);
    const QString text = label->text();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(IniPath()))) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("qnpmsmadmindb")))))
        << text.toStdString();
}

}  // namespace
