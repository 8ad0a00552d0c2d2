#include "settings/data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qn {
namespace {

// An installed program: the installation put our desktop entry into the same
// prefix (bin/../share/applications/qnpmsm.desktop), whatever the prefix.
bool Installed(const QString& executableFolder) {
    return QFileInfo::exists(
        QDir(executableFolder).filePath(QStringLiteral(QNPMSM_DESKTOP_ENTRY_FROM_BINDIR)));
}

}  // namespace

QString DataFolderFor(const QString& executableFolder) {
    const QFileInfo folder(executableFolder);
    if (folder.isDir() && folder.isWritable() && !Installed(executableFolder)) {
        return folder.absoluteFilePath();
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A folder that cannot be made shows up as a settings file that cannot
    // be written and a log that cannot be opened, each with its own message.
    QDir().mkpath(data);
    return data;
}

QString DataFolder() {
    return DataFolderFor(QCoreApplication::applicationDirPath());
}

}  // namespace qn
