#include "files/save_whole.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>

#include "files/utf8.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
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

// Checks that hold whatever the system: a place that must not be written.
std::optional<QString> Refused(const QString& path) {
    if (path.isEmpty()) return Text::tr("没有文件名");
    const QFileInfo target(path);
    if (target.isDir()) return Text::tr("该名称是一个文件夹");
    // A file or folder marked read-only stays as it is, whoever runs the
    // program: the superuser could otherwise rename a new file over it.
    if (target.exists() && !(target.permissions() & QFileDevice::WriteOwner))
        return Text::tr("文件只读");
    const QFileInfo folder(target.absolutePath());
    if (folder.isDir() && !(folder.permissions() & QFileDevice::WriteOwner))
        return Text::tr("没有写入该文件夹的权限");
    return std::nullopt;
}

#ifdef Q_OS_UNIX

// Temporary files a killed save of this file left behind: only names of the
// save's own pattern, only plain files last changed before this save began,
// only the user's own (the superuser's: any).
void RemoveLeftovers(const QString& target, const QDateTime& began) {
    const QFileInfo info(target);
    const QRegularExpression own(
        QStringLiteral("^%1%2[A-Za-z0-9]{6}$")
            .arg(QRegularExpression::escape(info.fileName()),
                 QRegularExpression::escape(QString::fromLatin1(kSaveTempMarker))));
    const QDir folder(info.absolutePath());
    const QStringList names =
        folder.entryList({info.fileName() + QString::fromLatin1(kSaveTempMarker) + U("*")},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!own.match(name).hasMatch()) continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::geteuid() != 0 && st.st_uid != ::geteuid()) continue;
        if (QDateTime::fromSecsSinceEpoch(st.st_mtime) >= began.addSecs(-1)) continue;
        ::unlink(path.constData());
    }
}

// A new temporary file beside `target`, opened for writing, or -1.
int MakeTemporary(const QString& target, QByteArray* name) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(62)]);
        *name = QFile::encodeName(target + QString::fromLatin1(kSaveTempMarker) + suffix);
        // 0666 less the umask: what a new file of this user gets.
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::optional<QString> SaveUnix(const QString& path, const QByteArray& bytes,
                                const SaveSteps& steps) {
    // A link is followed: the file it names is replaced, the link stays.
    QString target = path;
    const QFileInfo linkInfo(path);
    if (linkInfo.isSymLink() && linkInfo.exists()) target = linkInfo.canonicalFilePath();
    const QByteArray targetName = QFile::encodeName(target);

    const QDateTime began = QDateTime::currentDateTime();
    RemoveLeftovers(target, began);

    struct stat old {};
    const bool replacing = ::stat(targetName.constData(), &old) == 0;

    QByteArray tempName;
    const int fd = MakeTemporary(target, &tempName);
    if (fd < 0) return OpenFailure(target);
    auto fail = [&](const QString& why) {
        ::close(fd);
        ::unlink(tempName.constData());
        return std::optional<QString>(why);
    };
    const char* data = bytes.constData();
    long long left = bytes.size();
    while (left > 0) {
        errno = 0;
        const long long n = steps.write ? steps.write(fd, data, left)
                                        : ::write(fd, data, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(WriteFailure(n == 0 ? ENOSPC : errno));
        data += n;
        left -= n;
    }
    // The old file's owner, group and mode, where this user may give them
    // (the superuser may; anyone may keep a group of theirs).
    if (replacing) {
        ::fchmod(fd, old.st_mode & 07777);
        struct stat now {};
        if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
            if (::fchown(fd, old.st_uid, old.st_gid) == 0) ::fchmod(fd, old.st_mode & 07777);
        }
    }
    // Some file systems (network ones, those that allocate late) report a
    // full disk only here; the rename must not happen then.
    errno = 0;
    if ((steps.sync ? steps.sync(fd) : ::fsync(fd)) != 0) return fail(WriteFailure(errno));
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempName.constData());
        return WriteFailure(error);
    }
    errno = 0;
    if ((steps.rename ? steps.rename(tempName.constData(), targetName.constData())
                      : ::rename(tempName.constData(), targetName.constData())) != 0) {
        ::unlink(tempName.constData());
        return Text::tr("无法替换原文件，原文件未改动");
    }
    // The new name on disk too, not only the content.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

#else

std::optional<QString> SaveOther(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return OpenFailure(path);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return WriteFailure(0);
    }
    if (!file.commit()) return Text::tr("无法替换原文件，原文件未改动");
    return std::nullopt;
}

#endif

}  // namespace

std::optional<QString> SaveWhole(const QString& path, const QByteArray& bytes,
                                 const SaveSteps& steps) {
    if (std::optional<QString> why = Refused(path)) return why;
#ifdef Q_OS_UNIX
    return SaveUnix(path, bytes, steps);
#else
    (void)steps;
    return SaveOther(path, bytes);
#endif
}

std::optional<QString> SaveWhole(const QString& path, const QByteArray& bytes) {
    return SaveWhole(path, bytes, SaveSteps{});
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
