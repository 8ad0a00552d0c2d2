#pragma once
// The toolkit's real dialogs behind the Prompter and the PathChooser:
// message boxes and the save dialog. Widget code; everything else reaches
// them only through the two interfaces.

#include "operator/path_chooser.h"
#include "operator/prompter.h"

class QWidget;

namespace qn {

// The real boxes over `parent`, which must outlive the prompter. Notices
// and the questions asked with AskThen leave the window usable: the
// operator can always reach 全部停止. Ask() alone is modal.
class BoxPrompter final : public Prompter {
  public:
    explicit BoxPrompter(QWidget* parent) : parent_(parent) {}
    void Tell(const QString& text) override;
    bool Ask(const QString& text) override;
    void AskThen(const QString& text, QObject* context, std::function<void(bool)> answer) override;

  private:
    QWidget* parent_;
};

// The toolkit's save dialog over `parent`.
PathChooser DialogPathChooser(QWidget* parent);

}  // namespace qn
