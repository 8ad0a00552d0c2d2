#pragma once
// What the program sees of either link to the cards. A link owns its port or
// socket; everything it has to say leaves by signal. No widget header below
// src/link/: the window words every message.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace qn {

class Link : public QObject {
    Q_OBJECT
  public:
    enum class State { Closed, Connecting, Open };
    Q_ENUM(State)

    using QObject::QObject;

    bool isOpen() const { return state_ == State::Open; }
    State state() const { return state_; }
    // Why the last open or connect failed, or why the link closed by itself.
    QString errorString() const { return error_; }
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

  signals:
    // Whole 8-byte frames, in arrival order; never part of a frame.
    void framesReceived(QByteArray frames);
    void stateChanged(qn::Link::State state);
    // The reason of a failure, for a log; not for the operator's eyes.
    void failed(QString detail);

  protected:
    // Moves to `s`; stateChanged only when it really changes.
    void SetState(State s) {
        if (s == state_) return;
        state_ = s;
        emit stateChanged(s);
    }
    // Keeps the reason and reports it.
    void Fail(const QString& detail) {
        error_ = detail;
        emit failed(detail);
    }
    void ClearError() { error_.clear(); }
    std::int64_t NowMs() const {
        if (clock_) return clock_();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Hands on the whole frames a read completed, if any.
    void EmitFrames(const std::vector<std::uint8_t>& frames) {
        if (frames.empty()) return;
        emit framesReceived(QByteArray(reinterpret_cast<const char*>(frames.data()),
                                       static_cast<qsizetype>(frames.size())));
    }

  private:
    State state_ = State::Closed;
    QString error_;
    Clock clock_;
};

}  // namespace qn
