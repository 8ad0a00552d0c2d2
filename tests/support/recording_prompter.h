#pragma once
// A message service for tests: records every box and answers Yes or No as
// told, so that no test waits on a modal box.

#include <QStringList>
#include <functional>
#include <memory>

#include "operator/prompter.h"

namespace qn::test {

struct PromptLog {
    QStringList told;   // texts of OK boxes, in order
    QStringList asked;  // texts of Yes/No boxes, in order
    bool answer = false;
    // Runs inside a box, as a handler may run while a real box is open.
    std::function<void()> duringBox;
};

class RecordingPrompter final : public Prompter {
  public:
    explicit RecordingPrompter(std::shared_ptr<PromptLog> log) : log_(std::move(log)) {}
    void Tell(const QString& text) override {
        log_->told << text;
        if (log_->duringBox) log_->duringBox();
    }
    bool Ask(const QString& text) override {
        log_->asked << text;
        if (log_->duringBox) log_->duringBox();
        return log_->answer;
    }

  private:
    std::shared_ptr<PromptLog> log_;
};

}  // namespace qn::test
