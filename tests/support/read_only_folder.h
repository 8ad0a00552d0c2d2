#pragma once
// A folder nobody may write into, for the whole test: as a user by its mode
// bits; as root (CI runs as root, and mode bits do not stop root) by a
// read-only bind mount in a mount namespace of the calling thread's own, so
// that nothing outside the test sees it.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qn::test {

class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const QString& folder) : path_(QFile::encodeName(folder)) {
        if (::geteuid() != 0) {
            ok_ = QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0) return;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        if (::mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) != 0) return;
        mounted_ = true;
        ok_ = ::mount(nullptr, path_.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                      nullptr) == 0;
    }
    ~ReadOnlyFolder() {
        if (mounted_)
            ::umount(path_.constData());
        else
            QFile::setPermissions(QFile::decodeName(path_), QFileDevice::ReadOwner |
                                                                QFileDevice::WriteOwner |
                                                                QFileDevice::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const { return ok_; }

  private:
    QByteArray path_;
    bool ok_ = false;
    bool mounted_ = false;
};

}  // namespace qn::test
