#pragma once
// The one way this program writes a file: whole or not at all. The content
// goes into a temporary file beside the target, every write checked, pressed
// to disk, and only then renamed over the old file. A write that fails (a
// full disk, a size limit, a read-only place) leaves the old file exactly as
// it was and says why in the operator's words. The settings file, the CSV
// exports and the pictures all go through here.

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

}  // namespace qn
