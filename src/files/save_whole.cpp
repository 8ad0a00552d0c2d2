#include "files/save_whole.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

#include "files/utf8.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qn {

namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SaveWhole)
};

// Why a file cannot be opened for writing, as far as the file system tells.
QString OpenFailure(const QString& path) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists()) return Text::tr("文件夹不存在");
    if (file.exists() && !file.isWritable()) return Text::tr("文件只读或被其他程序占用");
    if (!folder.isWritable()) return Text::tr("没有写入该文件夹的权限");
    return Text::tr("无法创建文件");
}

// Why a write or the flush to disk failed, from the system's error number.
QString WriteFailure(int error) {
    switch (error) {
        case ENOSPC:
            return Text::tr("磁盘已满");
#ifdef EDQUOT
        case EDQUOT:
            return Text::tr("磁盘配额已用完");
#endif
        case EFBIG:
            return Text::tr("文件超过系统允许的大小");
        case EROFS:
            return Text::tr("磁盘只读");
        case EIO:
            return Text::tr("磁盘读写出错");
        default:
            return Text::tr("写入出错，磁盘可能已满");
    }
}

bool SyncToDisk(QSaveFile& file) {
#ifdef Q_OS_UNIX
    // Some file systems (network ones, those that allocate late) report a
    // full disk only here; the rename must not happen then.
    return ::fsync(file.handle()) == 0;
#else
    return file.flush();
#endif
}

}  // namespace

std::optional<QString> SaveWhole(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) return Text::tr("没有文件名");
    const QFileInfo target(path);
    if (target.isDir()) return Text::tr("该名称是一个文件夹");
    // A file marked read-only stays as it is, whoever runs the program: the
    // superuser could otherwise rename a new file over it.
    if (target.exists() && !(target.permissions() & QFileDevice::WriteOwner))
        return Text::tr("文件只读");

    QSaveFile file(path);
    // Unbuffered, so that every write reaches the system at once and its
    // failure shows right here. A buffered write that fails only when
    // commit() flushes it goes unnoticed by commit(), which then renames the
    // empty or cut temporary file over the good one: a full disk emptied the
    // settings file that way.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return OpenFailure(path);
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int error = errno;
        file.cancelWriting();
        return WriteFailure(error);
    }
    errno = 0;
    if (!SyncToDisk(file)) {
        const int error = errno;
        file.cancelWriting();
        return WriteFailure(error);
    }
    if (!file.commit()) return Text::tr("无法替换原文件，原文件未改动");
    return std::nullopt;
}

std::optional<QString> SaveWhole(const QString& path,
                                 const std::function<bool(QIODevice&)>& write) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer)) return Text::tr("无法生成文件内容");
    buffer.close();
    return SaveWhole(path, bytes);
}

}  // namespace qn
