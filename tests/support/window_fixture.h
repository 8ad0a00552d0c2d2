#pragma once
// A main window for a test: its own settings file and log database in a
// temporary folder, a pinned decimal separator and a message service that
// records every box.

#include <gtest/gtest.h>

#include <memory>

#include "app/mainu.h"
#include "support/ini_folder.h"
#include "support/recording_prompter.h"

namespace qn::test {

struct WindowFixture : IniFolder {
    std::shared_ptr<PromptLog> prompts = std::make_shared<PromptLog>();

    std::unique_ptr<Tmainfrm> MakeWindow(char sep = '.', QString iniPath = {}) {
        Tmainfrm::Options o;
        o.settingsPath = iniPath.isEmpty() ? IniPath() : iniPath;
        o.decimalSeparator = sep;
        o.prompter = std::make_unique<RecordingPrompter>(prompts);
        o.logFolder = dir.path();  // the log database too stays in the test's folder
        return std::make_unique<Tmainfrm>(std::move(o));
    }

    // Settings that select the network link to 127.0.0.1:port, nothing else.
    void WriteLoopbackIni(int port) {
        WriteIni(
            QStringLiteral("[ipset]\nsvrip=127.0.0.1\nsvrprt=%1\n[conselect]\nusecom=0\nuseip=1\n")
                .arg(port)
                .toUtf8());
    }
};

}  // namespace qn::test
