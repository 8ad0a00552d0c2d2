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
#include <QStandardPaths>
#include <QStyle>
#include <memory>

namespace qn {

void BoxPrompter::Tell(const QString& text) {
    QMessageBox box(QMessageBox::Information, PromptTitle(), text, QMessageBox::Ok, parent_);
    // The box's own words, so that they follow the program's language even
    // where the toolkit has no translation of its own.
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("qn::Prompter", "确定"));
    box.exec();
}

bool BoxPrompter::Ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, PromptTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    parent_);
    box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("qn::Prompter", "是"));
    box.button(QMessageBox::No)->setText(QCoreApplication::translate("qn::Prompter", "否"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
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

QString Run(QFileDialog* dialog) {
    const std::unique_ptr<QFileDialog> owned(dialog);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    return dialog->selectedFiles().constFirst();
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

PathChooser DialogPathChooser(QWidget* parent) {
    auto last = std::make_shared<QString>();
    return [parent, last](const QString& title, const QString& name, const QString& filter) {
        QString start = name;
        if (QFileInfo(name).isRelative()) {
            QString folder = *last;
            if (folder.isEmpty())
                folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
            start = QDir(folder).filePath(name);
        }
        const QString path = Run(MakeFileDialog(parent, title, start, filter, true));
        if (!path.isEmpty()) *last = QFileInfo(path).absolutePath();
        return path;
    };
}

PathChooser DialogOpenPathChooser(QWidget* parent) {
    return [parent](const QString& title, const QString& start, const QString& filter) {
        return Run(MakeFileDialog(parent, title, start, filter, false));
    };
}

}  // namespace qn
