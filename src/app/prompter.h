#pragma once
// Every message box of the program goes through a Prompter: one text, the
// title "提示" ("Notice" in English), and either an OK button or Yes and No.
// Tests put their own Prompter in its place to read the text and answer, so
// no test ever waits on a modal box.

#include <QString>

class QWidget;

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

// The real boxes: modal over `parent`, which must outlive the prompter.
class BoxPrompter final : public Prompter {
  public:
    explicit BoxPrompter(QWidget* parent) : parent_(parent) {}
    void Tell(const QString& text) override;
    bool Ask(const QString& text) override;

  private:
    QWidget* parent_;
};

}  // namespace qn
