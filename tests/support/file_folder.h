#pragma once
// A temporary folder holding the one file a test writes over: the file's
// path (a Chinese name), its bytes, and every file the folder holds, so
// that a test sees the old file kept and no temporary one left behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "files/utf8.h"

namespace qn::test {

struct FileFolder : testing::Test {
    QTemporaryDir dir;
    QString Path() const { return dir.filePath(U("文件.csv")); }
    QByteArray Read(const QString& path) const {
        if (path.isEmpty()) return "<none>";
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void Write(const QByteArray& bytes) const {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QStringList Files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

}  // namespace qn::test
