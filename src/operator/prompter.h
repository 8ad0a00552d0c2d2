#pragma once
// Every message box of the program goes through a Prompter: one text, the
// title "提示" ("Notice" in English), and either an OK button or Yes and No.
// Whatever has something to tell or ask the operator takes a `Prompter&`;
// tests put their own in its place to read the text and answer, so no test
// ever waits on a modal box. No widget here: the real boxes are in
// dialogs_ui.h.

#include <QString>
#include <functional>
#include <memory>

namespace qn {

// The one title every box carries, in the program's language.
QString PromptTitle();

class Prompter {
  public:
    virtual ~Prompter() = default;
    // A box with the text and an OK button; returns when it is closed.
    virtual void Tell(const QString& text) = 0;
    // A box with Yes and No; true for Yes.
    virtual bool Ask(const QString& text) = 0;
};

// Passes every box on to `inner` while `open` says the window is there; once
// it is closed (the program on its way out), a box would keep the program
// from ending: texts are dropped and questions answered No.
class GatedPrompter final : public Prompter {
  public:
    GatedPrompter(std::unique_ptr<Prompter> inner, std::function<bool()> open)
        : inner_(std::move(inner)), open_(std::move(open)) {}
    void Tell(const QString& text) override {
        if (open_()) inner_->Tell(text);
    }
    bool Ask(const QString& text) override { return open_() && inner_->Ask(text); }

  private:
    std::unique_ptr<Prompter> inner_;
    std::function<bool()> open_;
};

}  // namespace qn
