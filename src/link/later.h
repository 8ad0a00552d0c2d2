#pragma once
// Results that reach their caller from the event loop: never from inside
// the call that settled them, where the settling object is half way through
// its work, and never once the caller's object is gone.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <utility>

namespace qn {

// Runs `f` on a later turn of the event loop, unless `owner` is destroyed
// first (its posted calls go with it). No owner: nothing runs.
template <class F>
void Later(QObject* owner, F&& f) {
    if (!owner) return;
    QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::QueuedConnection);
}

}  // namespace qn
