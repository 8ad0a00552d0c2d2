#pragma once
// What the program sees of either link to the cards. A link owns its port or
// socket; everything it has to say leaves by signal. No widget header below
// src/link/: the window words every message.
//
// Received frames are read from the device as soon as they come, stamped
// with that moment, and handed on in slices of at most kSliceFrames per turn
// of the event loop: a flood must never keep a click (a stop) or a timer
// (the 80 ms pacing) waiting behind seconds of decoding and logging. A read
// of no more than a slice, with nothing waiting, is handed on at once.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "link/link_error.h"

namespace qn {

class Link : public QObject {
    Q_OBJECT
  public:
    enum class State { Closed, Connecting, Open };
    Q_ENUM(State)

    // Frames handed on in one turn of the event loop, at most.
    static constexpr int kSliceFrames = 512;
    // Frames read and not yet handed on, at most (4 MiB, about 25 s of a
    // 20,000 frames/s flood). Past it the link stops reading: the device's
    // own buffer fills and the sender is held back, nothing is dropped.
    static constexpr qsizetype kMaxBacklogBytes = 4 * 1024 * 1024;
    // A backlog older than this is reported (backlog()), at most every
    // kBacklogReportMs, and once more when it is gone.
    static constexpr std::int64_t kBacklogShownMs = 500;
    static constexpr std::int64_t kBacklogReportMs = 250;

    explicit Link(QObject* parent = nullptr);

    bool isOpen() const { return state_ == State::Open; }
    State state() const { return state_; }
    // Why the last open or connect failed, or why the link closed by itself:
    // the system's message and its cause (link_error.h words both).
    QString errorString() const { return error_; }
    LinkCause cause() const { return cause_; }
    // "串口 /dev/ttyS0", "网关 127.0.0.1:2000": which link, for a message.
    virtual QString name() const = 0;
    // A connection to a gateway (connected), not a port (opened).
    virtual bool connects() const = 0;
    // Writes all of `frames`; false when the link is not open or the write
    // fails.
    virtual bool send(const QByteArray& frames) = 0;
    // Closes; emits stateChanged(Closed) once, and only if it was not closed.
    virtual void close() = 0;
    // Opens again with what it was last given, unless it is open: a port at
    // once, a connection in the background (one under way is joined).
    // `done` runs once, from the event loop, with whether the link is open
    // then, unless `owner` is gone first. A connect taken over by another
    // one ends false while the link is still connecting.
    using Opened = std::function<void(bool open)>;
    virtual void Reopen(QObject* owner, Opened done) = 0;

    // Monotonic milliseconds, by which a partial frame ages out on the
    // receive path; a steady clock unless a test puts in its own.
    using Clock = std::function<std::int64_t()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Bytes of whole frames read and not yet handed on.
    qsizetype backlogBytes() const { return backlogBytes_; }

  signals:
    // Whole 8-byte frames, in arrival order; never part of a frame.
    // `arrivedMs`: when they were read from the device, in ms since the
    // epoch (UTC).
    void framesReceived(QByteArray frames, qint64 arrivedMs);
    // The frames being handed on were read `ageMs` ago (kBacklogShownMs or
    // more); 0 once the backlog is gone after such a report.
    void backlog(qint64 ageMs);
    void stateChanged(qn::Link::State state);
    // A failure, with the system's message; cause() has it in words.
    void failed(QString detail);

  protected:
    // Moves to `s`; stateChanged only when it really changes. Frames that
    // came before a link closed are handed on before the close is told.
    void SetState(State s) {
        if (s == state_) return;
        if (s == State::Closed) Drain(-1);
        state_ = s;
        emit stateChanged(s);
    }
    // Keeps the reason and reports it.
    void Fail(LinkCause cause, const QString& detail) {
        cause_ = cause;
        error_ = detail;
        emit failed(detail);
    }
    // Keeps the reason of an end that is no fault (the far end closed),
    // for whoever says the link went; failed() is not emitted.
    void Note(LinkCause cause, const QString& detail) {
        cause_ = cause;
        error_ = detail;
    }
    void ClearError() {
        error_.clear();
        cause_ = LinkCause::kNone;
    }
    std::int64_t NowMs() const {
        if (clock_) return clock_();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Takes the whole frames a read completed, if any, stamped now; they are
    // handed on from the event loop, in order, in slices.
    void EmitFrames(const std::vector<std::uint8_t>& frames);
    // The backlog is full: the device is left to hold what comes next.
    bool BacklogFull() const { return backlogBytes_ >= kMaxBacklogBytes; }
    // The backlog has room again: read what the device holds.
    virtual void ReadMore() {}

  private:
    struct Chunk {
        QByteArray frames;
        qsizetype offset = 0;     // handed on up to here
        qint64 arrivedMs = 0;     // wall clock, for the receivers
        std::int64_t readAt = 0;  // NowMs(), for the backlog's age
    };
    // Hands on one slice (`budget` bytes; -1: everything); again on the
    // next turn while frames wait.
    void Drain(qsizetype budget);

    State state_ = State::Closed;
    QString error_;
    LinkCause cause_ = LinkCause::kNone;
    Clock clock_;
    std::deque<Chunk> backlog_;
    qsizetype backlogBytes_ = 0;
    QTimer drain_;
    bool draining_ = false;
    std::int64_t reportedAt_ = 0;  // the last backlog report; 0: none shown
};

}  // namespace qn
