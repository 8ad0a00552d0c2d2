// Every file the program writes is written whole or not at all: a write that
// fails part-way (a full disk, here a file size limit) leaves the old file
// byte for byte and no temporary file, and says why.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
