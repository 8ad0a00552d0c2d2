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

class QObject;

namespace qn {

// The one title every box carries, in the program's language.
QString PromptTitle();

class Prompter {
  public:
    virtual ~Prompter() = default;
    // A box with the text and an OK button. The real box does not wait for
    // the operator: nothing may stand between him and the stop button.
    virtual void Tell(const QString& text) = 0;
    // A box with Yes and No that does not wait: `answer` runs once, with
    // true for Yes, unless `context` is gone by then. The real box leaves
    // the window usable meanwhile (全部停止 above all). By default it takes
    // Ask()'s answer at once.
    virtual void AskThen(const QString& text, QObject* context, std::function<void(bool)> answer);

  protected:
    // An answer given at once, for prompters that need not wait for anyone
    // (a test's, a benchmark's). No real box answers this way: a box that
    // waits would stand between the operator and 全部停止. No by default.
    virtual bool Ask(const QString& /*text*/) { return false; }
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
    void AskThen(const QString& text, QObject* context, std::function<void(bool)> answer) override {
        if (!open_()) {
            answer(false);
            return;
        }
        inner_->AskThen(text, context, std::move(answer));
    }

  private:
    std::unique_ptr<Prompter> inner_;
    std::function<bool()> open_;
};

}  // namespace qn
