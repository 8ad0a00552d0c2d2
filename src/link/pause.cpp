#include "link/pause.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace qn {

bool PumpedDelay(QObject* owner, int ms) {
    const QPointer<QObject> guard(owner);
    QEventLoop loop;
    if (ms <= 0) {
        // Once through what is waiting, then back.
        loop.processEvents(QEventLoop::AllEvents);
        return !guard.isNull();
    }
    // "Strictly more than ms": the deadline is one millisecond past it.
    const QDeadlineTimer deadline(qint64(ms) + 1, Qt::PreciseTimer);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (owner) QObject::connect(owner, &QObject::destroyed, &loop, &QEventLoop::quit);
    while (guard && !deadline.hasExpired()) {
        timer.start(std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
        // -1: the application is quitting, and every nested loop returns at
        // once until the outermost one has; waiting on would spin.
        if (loop.exec() == -1) return false;
    }
    return !guard.isNull();
}

}  // namespace qn
