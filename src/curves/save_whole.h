#pragma once
// Writing an exported file whole or not at all (a temporary file renamed
// over the target), with the reason for a failure in the operator's words.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace qn {

// Nothing when the file was written; otherwise why not, in Chinese.
std::optional<QString> SaveWhole(const QString& path, const QByteArray& bytes);
// The same for content that writes itself into the device; `write` returns
// false when it could not.
std::optional<QString> SaveWhole(const QString& path, const std::function<bool(QIODevice&)>& write);

}  // namespace qn
