#pragma once
// A main window for a test: its own settings file in a temporary folder, a
// pinned decimal separator and a message service that records every box.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "app/mainu.h"
#include "recording_prompter.h"

namespace qn::test {

struct WindowFixture : testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<PromptLog> prompts = std::make_shared<PromptLog>();

    QString IniPath() const { return dir.filePath(QStringLiteral("qnpmsm.ini")); }

    void WriteIni(const QByteArray& text) const {
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(text), text.size());
    }

    QByteArray ReadIni() const {
        QFile f(IniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<Tmainfrm> MakeWindow(char sep = '.', QString iniPath = {}) {
        Tmainfrm::Options o;
        o.settingsPath = iniPath.isEmpty() ? IniPath() : iniPath;
        o.decimalSeparator = sep;
        o.prompter = std::make_unique<RecordingPrompter>(prompts);
        return std::make_unique<Tmainfrm>(std::move(o));
    }
};

}  // namespace qn::test
