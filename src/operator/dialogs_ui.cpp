#include "operator/dialogs_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QStyle>
#include <memory>

namespace qn {

namespace {

// A box that does not block its window: a modal one would swallow the
// click on 全部停止 (only F12, watched application-wide, got through).
QMessageBox* OpenBox(QMessageBox::Icon icon, const QString& text,
                     QMessageBox::StandardButtons buttons, QWidget* parent) {
    auto* box = new QMessageBox(icon, PromptTitle(), text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    return box;
}

// The box's own words, so that they follow the program's language even
// where the toolkit has no translation of its own.
void NameButtons(QMessageBox& box) {
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QCoreApplication::translate("qn::Prompter", "确定"));
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setText(QCoreApplication::translate("qn::Prompter", "是"));
    if (QAbstractButton* no = box.button(QMessageBox::No))
        no->setText(QCoreApplication::translate("qn::Prompter", "否"));
}

}  // namespace

void BoxPrompter::Tell(const QString& text) {
    QMessageBox* box = OpenBox(QMessageBox::Information, text, QMessageBox::Ok, parent_);
    NameButtons(*box);
    box->show();
    box->raise();
    box->activateWindow();
}

namespace {

// Icons and type names from the file's name, never from its content.
class NameOnlyIcons final : public QFileIconProvider {
  public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        QStyle* style = QApplication::style();
        if (info.isDir()) return style->standardIcon(QStyle::SP_DirIcon);
        return style->standardIcon(info.isSymLink() ? QStyle::SP_FileLinkIcon
                                                    : QStyle::SP_FileIcon);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QCoreApplication::translate("qn::Dialogs", "文件夹");
        const QMimeType mime = mimes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return mime.isDefault() ? QCoreApplication::translate("qn::Dialogs", "文件")
                                : mime.comment();
    }

  private:
    QMimeDatabase mimes_;
};

// What marks the choosers' dialogs among the window's children.
constexpr char kChooserDialog[] = "qnChooserDialog";

// Shows the dialog without blocking anything and hands on the path once the
// operator accepts. QDialog::open() would make it window-modal, and the
// click on 全部停止 in the window beneath would go nowhere. The toolkit's own
// questions inside the dialog (replace an existing file? no such file) are
// modal boxes too: the dialog asks none of them. A file that exists is asked
// about here, in a box that blocks nothing; a file that does not is told by
// whoever reads it.
void OpenAsync(QFileDialog* dialog, PathChosen chosen) {
    dialog->setObjectName(QLatin1String(kChooserDialog));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    const bool save = dialog->acceptMode() == QFileDialog::AcceptSave;
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!save) dialog->setFileMode(QFileDialog::AnyFile);
    const QPointer<QWidget> over(dialog->parentWidget());
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, save, over, chosen = std::move(chosen)](int result) {
                         if (result != QDialog::Accepted) return;
                         const QStringList files = dialog->selectedFiles();
                         if (files.isEmpty() || files.constFirst().isEmpty()) return;
                         const QString path = files.constFirst();
                         if (!save || !QFileInfo::exists(path)) {
                             chosen(path);
                             return;
                         }
                         if (!over) return;
                         BoxPrompter(over).AskThen(
                             QCoreApplication::translate("qn::Dialogs", "%1 已存在。\n要替换它吗？")
                                 .arg(QDir::toNativeSeparators(path)),
                             over, [path, chosen](bool yes) {
                                 if (yes) chosen(path);
                             });
                     });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// One dialog at a time: the open one comes to the front instead.
bool RaiseOpenDialog(QWidget* parent) {
    QFileDialog* open = OpenFileDialog(parent);
    if (!open) return false;
    open->raise();
    open->activateWindow();
    return true;
}

}  // namespace

QFileDialog* MakeFileDialog(QWidget* parent, const QString& title, const QString& start,
                            const QString& filter, bool save) {
    auto* dialog = new QFileDialog(parent, title, QString(), filter);
    // The toolkit's widgets, where the icon provider is ours to set.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // One for the program's life: a dialog does not own its provider, and
    // its model's thread may still ask it while the dialog goes.
    static auto* const icons = new NameOnlyIcons;
    dialog->setIconProvider(icons);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QFileInfo info(start);
    if (info.isDir()) {
        dialog->setDirectory(start);
    } else {
        dialog->setDirectory(info.absolutePath());
        if (save) dialog->selectFile(info.fileName());
    }
    return dialog;
}

void BoxPrompter::AskThen(const QString& text, QObject* context, std::function<void(bool)> answer) {
    QMessageBox* box =
        OpenBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, parent_);
    NameButtons(*box);
    // No is the default and the escape: a stray Enter or Escape sends nothing.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    const QPointer<QObject> alive(context);
    const bool hasContext = context != nullptr;
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, alive, hasContext, answer = std::move(answer)](int) {
                         if (hasContext && !alive) return;
                         answer(box->clickedButton() == box->button(QMessageBox::Yes));
                     });
    box->show();
    box->raise();
    box->activateWindow();
}

QFileDialog* OpenFileDialog(QWidget* window) {
    if (!window) return nullptr;
    for (QFileDialog* d : window->window()->findChildren<QFileDialog*>(
             QLatin1String(kChooserDialog), Qt::FindChildrenRecursively)) {
        if (d->isVisible()) return d;
    }
    return nullptr;
}

void CloseFileDialogs(QWidget* window) {
    while (QFileDialog* d = OpenFileDialog(window)) d->reject();
}

PathChooser DialogPathChooser(QWidget* parent) {
    auto last = std::make_shared<QString>();
    const QPointer<QWidget> over(parent);
    return [over, last](const QString& title, const QString& name, const QString& filter,
                        PathChosen chosen) {
        if (!over || RaiseOpenDialog(over)) return;
        QString start = name;
        if (QFileInfo(name).isRelative()) {
            QString folder = *last;
            if (folder.isEmpty())
                folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
            start = QDir(folder).filePath(name);
        }
        OpenAsync(MakeFileDialog(over, title, start, filter, true),
                  [last, chosen = std::move(chosen)](const QString& path) {
                      *last = QFileInfo(path).absolutePath();
                      chosen(path);
                  });
    };
}

PathChooser DialogOpenPathChooser(QWidget* parent) {
    const QPointer<QWidget> over(parent);
    return [over](const QString& title, const QString& start, const QString& filter,
                  PathChosen chosen) {
        if (!over || RaiseOpenDialog(over)) return;
        OpenAsync(MakeFileDialog(over, title, start, filter, false), std::move(chosen));
    };
}

}  // namespace qn
