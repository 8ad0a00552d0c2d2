#pragma once
// The only way frames leave the program: one queue and one pacer. A
// transmission (a list of frames) is queued whole, as its own copy, and
// written frame after frame, 80 ms apart, in list order, never interleaved
// with another's; the link chosen by the operator is opened first when
// needed. Nothing waits on the stack: the caller hears the outcome later,
// from the event loop, so a modal dialog opened anywhere leaves the pacing
// running.
//
// A queue must not become a delay line, and must never send what the
// operator no longer means:
// - A command (anything but a read request) goes out now or never: one
//   whose first frame is not on the wire 1 s after it was queued (a connect
//   that hangs, a long queue) is dropped (kExpired), so a reconnect never
//   releases commands clicked earlier. Reads may wait for a connect.
// - Commands keep the order they were queued in and go ahead of reads still
//   waiting. Only a read may join an identical read still waiting (its
//   caller shares that one's outcome); a command is never merged.
// - A stop (46 00) goes ahead of everything waiting, at the next 80 ms
//   slot, also between the frames of a transmission under way. Starts still
//   waiting for a card it stops are dropped (kAbandoned): a motor never
//   starts after the stop that the operator clicked later.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "link/send_list.h"

namespace qn {

class Link;

class Transmitter final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kFrameGapMs = 80;
    // A command not started this long after it was queued is dropped.
    static constexpr int kCommandDeadlineMs = 1000;

    struct Hooks {
        // Which links the operator selected; read afresh at every step.
        std::function<bool()> useSerial;
        std::function<bool()> useNetwork;
        // Runs after any failure, whichever link was selected: the serial
        // close action (closes the port, status "串口未打开").
        std::function<void()> closeAction;
    };

    // kAbandoned: a later stop dropped the transmission before it started.
    // kExpired: a command whose first frame was not on the wire 1 s after it
    // was queued; dropped, never sent later.
    // kNoLink: neither link is selected; nothing was written.
    enum class Result { kSent, kFailed, kAbandoned, kExpired, kNoLink };
    using Done = std::function<void(Result)>;

    // The way a transmission goes out.
    enum class Route {
        // The selected link, opened (or connected) first when it is not up.
        // With both selected the frames go to the serial port only; with
        // neither, nothing is written (kNoLink).
        kSelected,
        // The same, but only on links that are up already: nothing is opened
        // or connected, and a link that is down fails it at once.
        kIfOpen,
        // Every link that is up now, whichever is selected; nothing is opened
        // or waited for. Sent when at least one link took the frame.
        kEveryOpen,
    };

    Transmitter(Link& serial, Link& network, Hooks hooks, QObject* parent = nullptr);
    // What is still queued is dropped without a word.
    ~Transmitter() override;

    // Queues the frames of `frames` in their order. `done` runs once, from
    // the event loop, unless `owner` is gone by then: kSent after the 80 ms
    // that follow the last frame; kFailed at once for an empty list
    // (nothing opened, no wait), when a link cannot be opened, or when a
    // write fails (the close action runs once, later frames are not sent);
    // kNoLink at once when no link is selected; kAbandoned when a stop
    // dropped it before it started; kExpired when a command was not started
    // within kCommandDeadlineMs.
    void Send(SendList frames, QObject* owner, Done done, Route route = Route::kSelected);

    // The frame card, code, b2..b5, 0, 0 alone in the shared list under the
    // key "0", then sent.
    void Command(std::uint8_t card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3,
                 std::uint8_t b4, std::uint8_t b5, QObject* owner, Done done,
                 Route route = Route::kSelected);

    // The program's one list: every user clears it before filling it.
    SendList& sendList() { return list_; }

    // Transmissions waiting or under way.
    std::size_t pending() const { return queue_.size(); }

    // Every link the route writes to is up now (with none selected: false).
    bool RouteUp(Route route) const;

    // Monotonic milliseconds for the commands' deadline and the gap between
    // frames; a steady clock unless a test puts in its own (the timers still
    // run in real time: the test moves the clock, then lets the loop run).
    using Clock = std::function<std::int64_t()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }

  signals:
    // A frame has just gone out (or been passed over, with no link
    // selected); its 80 ms start now.
    void frameWritten(QByteArray frame);

  private:
    struct Waiter {
        QPointer<QObject> owner;
        Done done;
    };
    struct Job {
        quint64 id = 0;
        std::vector<DeviceFrame> frames;
        Route route = Route::kSelected;
        std::size_t next = 0;  // the frame to write next; 0: not started
        std::vector<Waiter> waiters;
        bool read = false;     // read requests only: may wait, may be joined
        std::int64_t due = 0;  // a command's deadline for its first frame
        bool IsStop() const;
    };
    enum class Ready { kYes, kWait, kNo, kNoLink };

    // Writes what may go now: nothing while a gap runs.
    void Pump();
    void GapEnded();
    // The job whose frame goes next, or none while it waits for a link.
    Job* NextToWrite();
    // Before a job's first frame: the links its route needs are up, are
    // being opened, or cannot be had.
    Ready Prepare(Route route);
    void Open(Link* link);
    void Opened(const QPointer<Link>& link, bool open);
    // One frame of the job on its route: kSent when a link took it.
    Result Write(Route route, const QByteArray& frame);
    // Drops the commands whose deadline has passed; arms the timer for the next.
    void Expire();
    std::int64_t NowMs() const;
    Job* Find(quint64 id);
    void Queue(Job job);
    // Every job that takes the selected link fails (an open or connect failed).
    void FailSelected();
    void Finish(quint64 id, Result r);
    void RunCloseAction();
    bool UseSerial() const { return hooks_.useSerial && hooks_.useSerial(); }
    bool UseNetwork() const { return hooks_.useNetwork && hooks_.useNetwork(); }

    QPointer<Link> serial_;
    QPointer<Link> network_;
    Hooks hooks_;
    SendList list_;
    std::deque<Job> queue_;
    QTimer gap_;
    QTimer deadline_;  // the earliest deadline of a command still waiting
    Clock clock_;
    quint64 lastId_ = 0;
    quint64 inGap_ = 0;           // the job whose frame the running gap follows
    std::int64_t writtenAt_ = 0;  // NowMs() of the last frame written
    bool opening_ = false;        // a link is being opened for the jobs that need it
    bool pumping_ = false;
};

}  // namespace qn
