#include "curves/save_whole.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace qn {

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Why a file cannot be opened for writing, as far as the file system tells.
QString OpenFailure(const QString& path) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists()) return U("文件夹不存在");
    if (file.isDir()) return U("该名称是一个文件夹");
    if (file.exists() && !file.isWritable()) return U("文件只读或被其他程序占用");
    if (!folder.isWritable()) return U("没有写入该文件夹的权限");
    return U("无法创建文件");
}

}  // namespace

std::optional<QString> SaveWhole(const QString& path,
                                 const std::function<bool(QIODevice&)>& write) {
    if (path.isEmpty()) return U("没有文件名");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return OpenFailure(path);
    if (!write(file)) {
        file.cancelWriting();
        return U("写入出错，磁盘可能已满");
    }
    if (!file.commit()) {
        // A commit fails on a full disk too, when the last buffer is flushed.
        return QFileInfo(path).exists() && !QFileInfo(path).isWritable()
                   ? U("文件只读或被其他程序占用")
                   : U("写入出错，磁盘可能已满");
    }
    return std::nullopt;
}

std::optional<QString> SaveWhole(const QString& path, const QByteArray& bytes) {
    return SaveWhole(path, [&](QIODevice& d) { return d.write(bytes) == bytes.size(); });
}

}  // namespace qn
