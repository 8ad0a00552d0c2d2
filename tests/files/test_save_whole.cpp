// Every file the program writes is written whole or not at all: a write that
// fails part-way (a full disk, here a file size limit) leaves the old file
// byte for byte and no temporary file, and says why.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <ctime>

#include "files/save_whole.h"
#include "files/utf8.h"
#include "support/file_folder.h"
#include "support/file_size_limit.h"

using namespace qn;
using namespace qn::test;

namespace {

using SaveWholeTest = FileFolder;

}  // namespace

TEST_F(SaveWholeTest, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporaryOne) {
    const QByteArray old = "old,content\r\n1,2\r\n";
    const QByteArray fresh = QByteArray("new,content\r\n").repeated(400);  // 5 KB
    struct Case {
        const char* name;
        rlim_t limit;
        bool viaDevice;  // content that writes itself, as a picture does
    };
    const Case cases[] = {
        {"nothing fits", 0, false},
        {"a few bytes fit", 7, false},
        {"all but the end fits", static_cast<rlim_t>(fresh.size() - 1), false},
        {"a picture, nothing fits", 0, true},
        {"a picture, most of it fits", 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(old);
        std::optional<QString> why;
        {
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.ok());
            why = c.viaDevice
                      ? SaveWhole(Path(),
                                  [&](QIODevice& d) { return d.write(fresh) == fresh.size(); })
                      : SaveWhole(Path(), fresh);
        }
        EXPECT_EQ(why.value_or(U("<written>")), U("文件超过系统允许的大小"));
        EXPECT_EQ(Read(Path()), old);
        EXPECT_EQ(Files(), QStringList{U("文件.csv")});
    }
    EXPECT_EQ(SaveWhole(Path(), fresh), std::nullopt);
    EXPECT_EQ(Read(Path()), fresh);
}

TEST_F(SaveWholeTest, PlacesThatCannotTakeTheFileAreToldAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<QString()> path;
        const char* reason;
        bool contentFails = false;
    };
    const Case cases[] = {
        {"no name", [] { return QString(); }, "没有文件名"},
        {"a missing folder", [&] { return dir.filePath(U("无此文件夹/x.csv")); }, "文件夹不存在"},
        {"a folder of that name",
         [&] {
             QDir(dir.path()).mkdir(U("同名"));
             return dir.filePath(U("同名"));
         },
         "该名称是一个文件夹"},
        // Marked read-only: not replaced, not even by the superuser.
        {"a read-only file",
         [&] {
             Write("keep me");
             QFile::setPermissions(Path(), QFileDevice::ReadOwner);
             return Path();
         },
         "文件只读"},
        {"content that cannot be made", [&] { return dir.filePath(U("y.png")); },
         "无法生成文件内容", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.path();
        const QByteArray before = Read(path);
        const std::optional<QString> why = c.contentFails
                                               ? SaveWhole(path, [](QIODevice&) { return false; })
                                               : SaveWhole(path, QByteArray("x"));
        EXPECT_EQ(why.value_or(U("<written>")), U(c.reason));
        EXPECT_EQ(Read(path), before);
    }
    QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Each step of a save failing in turn (the write, the flush to disk, the
// rename), as the system reports it: the old file stays byte for byte, no
// temporary file is left, and the failure is told.
TEST_F(SaveWholeTest, AFailedWriteSyncOrRenameLeavesTheOldFileAndSaysSo) {
    const QByteArray old = "old,content\r\n";
    struct Case {
        const char* name;
        SaveSteps steps;
        const char* reason;
    };
    auto failWith = [](int error) {
        return [error](auto&&...) {
            errno = error;
            return -1;
        };
    };
    Case cases[] = {
        {"the write", {}, "磁盘已满"},
        {"the flush to disk", {}, "磁盘读写出错"},
        {"the rename", {}, "无法替换原文件，原文件未改动"},
    };
    cases[0].steps.write = [f = failWith(ENOSPC)](int, const char*, long long) -> long long {
        return f();
    };
    cases[1].steps.sync = [f = failWith(EIO)](int) { return f(); };
    cases[2].steps.rename = [f = failWith(EACCES)](const char*, const char*) { return f(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(old);
        EXPECT_EQ(SaveWhole(Path(), QByteArray("new"), c.steps).value_or(U("<written>")),
                  U(c.reason));
        EXPECT_EQ(Read(Path()), old);
        EXPECT_EQ(Files(), QStringList{U("文件.csv")});
    }
    // The same steps, none failing: written.
    EXPECT_EQ(SaveWhole(Path(), QByteArray("new"), SaveSteps{}), std::nullopt);
    EXPECT_EQ(Read(Path()), QByteArray("new"));
}

// A file replaced keeps its owner, group and mode: a save by the superuser
// leaves an operator's file the operator's.
TEST_F(SaveWholeTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
    Write("old");
    const QByteArray name = QFile::encodeName(Path());
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    ASSERT_EQ(::chown(name.constData(), owner, group), 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    EXPECT_EQ(SaveWhole(Path(), QByteArray("new")), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Read(Path()), QByteArray("new"));
}

// A killed save's temporary file is removed by the next save of that file;
// nothing else is: other names, other files' leftovers, newer ones.
TEST_F(SaveWholeTest, TheNextSaveRemovesItsOwnLeftoversOnly) {
    Write("old");
    auto make = [&](const QString& name, qint64 ageSeconds) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left");
        f.close();
        const QByteArray n = QFile::encodeName(path);
        const time_t when = ::time(nullptr) - ageSeconds;
        const struct timeval times[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(::utimes(n.constData(), times), 0);
    };
    make(U("文件.csv.qnsave-Ab12Cd"), 60);  // a killed save's
    make(U("文件.csv.qnsave-Ab12C"), 60);   // not the pattern
    make(U("文件.csv.backup"), 60);
    make(U("其他.csv.qnsave-Ab12Cd"), 60);   // another file's
    make(U("文件.csv.qnsave-Zz99Yy"), -60);  // newer than the save
    EXPECT_EQ(SaveWhole(Path(), QByteArray("new")), std::nullopt);
    QStringList want = {U("文件.csv"), U("文件.csv.qnsave-Ab12C"), U("文件.csv.backup"),
                        U("其他.csv.qnsave-Ab12Cd"), U("文件.csv.qnsave-Zz99Yy")};
    QStringList files = Files();
    want.sort();
    files.sort();
    EXPECT_EQ(files, want);
}

// A folder marked read-only is left as it is, whoever runs the program.
TEST_F(SaveWholeTest, AReadOnlyFolderIsLeftAlone) {
    Write("old");
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ReadGroup |
                                                      QFileDevice::ExeGroup));
    EXPECT_EQ(SaveWhole(Path(), QByteArray("new")).value_or(U("<written>")),
              U("没有写入该文件夹的权限"));
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(Read(Path()), QByteArray("old"));
    EXPECT_EQ(Files(), QStringList{U("文件.csv")});
}
