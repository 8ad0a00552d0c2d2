#pragma once
// How the window's views run a handler: `f` as if `sender` had run it, so
// that whatever it throws ends at the window's error rule and never unwinds
// through the toolkit's own frames.

#include <QObject>
#include <functional>

namespace qn {

using Guard = std::function<void(QObject* sender, const std::function<void()>& f)>;

}  // namespace qn
