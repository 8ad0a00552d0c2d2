#pragma once
// The toolkit's real dialogs behind the Prompter and the PathChooser:
// message boxes and the save dialog. Widget code; everything else reaches
// them only through the two interfaces.

#include "operator/path_chooser.h"
#include "operator/prompter.h"

class QFileDialog;
class QWidget;

namespace qn {

// The real boxes over `parent`, which must outlive the prompter. None is
// modal: the operator can always reach 全部停止.
class BoxPrompter final : public Prompter {
  public:
    explicit BoxPrompter(QWidget* parent) : parent_(parent) {}
    void Tell(const QString& text) override;
    void AskThen(const QString& text, QObject* context, std::function<void(bool)> answer) override;

  private:
    QWidget* parent_;
};

// The toolkit's save dialog over `parent`. A suggested name without a
// folder is placed in the folder of the last file saved through this
// chooser, at first in the user's documents folder: never in the program's
// own folder, where the log database lives.
//
// The file dialogs do not block the window (not even window-modal, as
// QDialog::open() would make them: 全部停止 is in the same window). One
// stands at a time over `parent`'s window: asked again while one is open,
// the chooser raises that one and drops the new ask, so that a second click
// cannot start a second save.
PathChooser DialogPathChooser(QWidget* parent);
// The toolkit's open dialog over `parent`, in the folder it is given.
PathChooser DialogOpenPathChooser(QWidget* parent);
// The file dialog the choosers have open over `window`, if any.
QFileDialog* OpenFileDialog(QWidget* window);
// Closes it unanswered: the chooser's `chosen` does not run.
void CloseFileDialogs(QWidget* window);

// A file dialog that never opens the files it lists. The toolkit's own
// reads the start of every file without a known extension to find its
// type; opened and closed by this process, such a read drops the locks
// SQLite holds on the log database (a POSIX lock belongs to the process,
// and any close of the file ends it), and another program may then take
// the log's journal from under it. Types and icons come from names only.
QFileDialog* MakeFileDialog(QWidget* parent, const QString& title, const QString& start,
                            const QString& filter, bool save);

}  // namespace qn
