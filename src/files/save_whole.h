#pragma once
// The one way this program writes a file: whole or not at all. The content
// goes into a temporary file beside the target, every write checked, pressed
// to disk, and only then renamed over the old file. A write that fails (a
// full disk, a size limit, a read-only place) leaves the old file exactly as
// it was and says why in the operator's words. The settings file, the CSV
// exports, the parameter files and the pictures all go through here.
//
// A file replaced keeps the owner, group and mode of the old one where the
// program may set them, so that a run as another user (the superuser) does
// not take the file away from its owner. A temporary file left by a killed
// save ("<name>.qnsave-XXXXXX") is removed by the next save of that file.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace qn {

// Nothing when `path` now holds `bytes`; otherwise why not, in Chinese.
std::optional<QString> SaveWhole(const QString& path, const QByteArray& bytes);
// The same for content that writes itself into a device (a picture); it is
// made in memory first. `write` returns false when it could not.
std::optional<QString> SaveWhole(const QString& path, const std::function<bool(QIODevice&)>& write);

// The system calls a save makes, each as the system has it (-1 and errno on
// failure), so that a test can make any of them fail. Empty: the real one.
struct SaveSteps {
    std::function<long long(int fd, const char* data, long long size)> write;
    std::function<int(int fd)> sync;
    std::function<int(const char* from, const char* to)> rename;
};
std::optional<QString> SaveWhole(const QString& path, const QByteArray& bytes,
                                 const SaveSteps& steps);

// The marker in the name of a save's temporary file: "<name>.qnsave-XXXXXX".
inline constexpr const char* kSaveTempMarker = ".qnsave-";

}  // namespace qn
