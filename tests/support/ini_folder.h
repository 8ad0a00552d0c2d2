#pragma once
// A temporary folder holding a test's own qnpmsm.ini; no test touches the
// user's settings file.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace qn::test {

struct IniFolder : testing::Test {
    QTemporaryDir dir;

    QString IniPath() const { return dir.filePath(QStringLiteral("qnpmsm.ini")); }

    void WriteIni(const QByteArray& text) const {
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(text), text.size());
    }

    // Empty when there is no file.
    QByteArray ReadIni() const {
        QFile f(IniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace qn::test
