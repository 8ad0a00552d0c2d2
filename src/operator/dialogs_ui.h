#pragma once
// The toolkit's real dialogs behind the Prompter and the PathChooser:
// modal message boxes and the save dialog. Widget code; everything else
// reaches them only through the two interfaces.

#include "operator/path_chooser.h"
#include "operator/prompter.h"

class QWidget;

namespace qn {

// The real boxes: modal over `parent`, which must outlive the prompter.
class BoxPrompter final : public Prompter {
  public:
    explicit BoxPrompter(QWidget* parent) : parent_(parent) {}
    void Tell(const QString& text) override;
    bool Ask(const QString& text) override;

  private:
    QWidget* parent_;
};

// The toolkit's save dialog over `parent`.
PathChooser DialogPathChooser(QWidget* parent);

}  // namespace qn
