#include "link/transmitter.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "link/later.h"
#include "link/link.h"

namespace qn {
namespace {

QByteArray Bytes(const DeviceFrame& f) {
    return QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size()));
}

bool IsStopFrame(const DeviceFrame& f) {
    return f[1] == fc::kRunStop && f[2] == fc::kStop;
}

bool IsStartFrame(const DeviceFrame& f) {
    return f[1] == fc::kRunStop && f[2] == fc::kStart;
}

bool IsReadFrame(const DeviceFrame& f) {
    return f[1] == fc::kRead;
}

}  // namespace

bool Transmitter::Job::IsStop() const {
    return std::all_of(frames.begin(), frames.end(), IsStopFrame);
}

Transmitter::Transmitter(Link& serial, Link& network, Hooks hooks, QObject* parent)
    : QObject(parent), serial_(&serial), network_(&network), hooks_(std::move(hooks)) {
    gap_.setSingleShot(true);
    gap_.setTimerType(Qt::PreciseTimer);
    connect(&gap_, &QTimer::timeout, this, &Transmitter::GapEnded);
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &Transmitter::Expire);
}

std::int64_t Transmitter::NowMs() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Transmitter::RouteUp(Route route) const {
    const bool serialUp = serial_ && serial_->isOpen();
    const bool networkUp = network_ && network_->isOpen();
    switch (route) {
        case Route::kEveryOpen:
            return serialUp || networkUp;
        case Route::kIfOpen:
        case Route::kSelected:
            if (UseSerial()) return serialUp;
            if (UseNetwork()) return networkUp;
            return false;
    }
    return false;
}

Transmitter::~Transmitter() {
    // Whoever waited may be half destroyed too: nobody is told.
    queue_.clear();
}

void Transmitter::Send(SendList frames, QObject* owner, Done done, Route route) {
    if (frames.empty()) {
        Later(owner, [done = std::move(done)] { done(Result::kFailed); });
        return;
    }
    Job job;
    job.route = route;
    for (const SendList::Entry& e : frames.entries()) job.frames.push_back(e.frame);
    job.read = std::all_of(job.frames.begin(), job.frames.end(), IsReadFrame);
    if (!job.read) job.due = NowMs() + kCommandDeadlineMs;
    job.waiters.push_back({owner, std::move(done)});
    Queue(std::move(job));
    Pump();
    Expire();
}

void Transmitter::Command(std::uint8_t card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3,
                          std::uint8_t b4, std::uint8_t b5, QObject* owner, Done done,
                          Route route) {
    list_.Clear();
    list_.Set("0", CommandFrame(card, code, b2, b3, b4, b5));
    Send(list_, owner, std::move(done), route);
}

void Transmitter::Queue(Job job) {
    const bool stop = job.IsStop();
    if (stop) {
        // A start still waiting for a card that this stops would run the
        // motor after the operator's stop: it goes, also when this stop
        // joins one already waiting (the start was clicked between the two).
        std::set<std::uint8_t> stopped;
        for (const DeviceFrame& f : job.frames) stopped.insert(f[0]);
        std::vector<quint64> dropped;
        for (const Job& j : queue_) {
            if (j.next != 0) continue;
            const bool starts = std::any_of(
                j.frames.begin(), j.frames.end(),
                [&](const DeviceFrame& f) { return IsStartFrame(f) && stopped.count(f[0]) > 0; });
            if (starts) dropped.push_back(j.id);
        }
        for (const quint64 id : dropped) Finish(id, Result::kAbandoned);
    }
    // A read the same as one still waiting: one more caller of that
    // request. A command is never merged: the card must see every one, in
    // the order clicked.
    if (job.read) {
        for (Job& j : queue_) {
            if (j.read && j.next == 0 && j.route == job.route && j.frames == job.frames) {
                for (Waiter& w : job.waiters) j.waiters.push_back(std::move(w));
                return;
            }
        }
    }
    job.id = ++lastId_;
    if (job.read) {
        queue_.push_back(std::move(job));
        return;
    }
    // Stops behind the stops already waiting, ahead of everything else;
    // other commands behind every command, ahead of the reads still waiting.
    const auto at =
        stop ? std::find_if(queue_.begin(), queue_.end(), [](const Job& j) { return !j.IsStop(); })
             : std::find_if(queue_.begin(), queue_.end(),
                            [](const Job& j) { return j.read && j.next == 0; });
    queue_.insert(at, std::move(job));
}

void Transmitter::Expire() {
    const std::int64_t now = NowMs();
    std::vector<quint64> late;
    std::int64_t next = 0;
    for (const Job& j : queue_) {
        if (j.read || j.next != 0) continue;
        if (j.due <= now) {
            late.push_back(j.id);
        } else if (next == 0 || j.due < next) {
            next = j.due;
        }
    }
    for (const quint64 id : late) Finish(id, Result::kExpired);
    if (next == 0) {
        deadline_.stop();
    } else {
        deadline_.start(static_cast<int>(std::max<std::int64_t>(0, next - now)));
    }
}

void Transmitter::Pump() {
    // A write may set off handlers that send: the outer pass takes their jobs.
    if (pumping_) return;
    pumping_ = true;
    while (!gap_.isActive()) {
        const Job* job = NextToWrite();
        if (!job) break;
        const quint64 id = job->id;
        const Route route = job->route;
        // Opening a link and writing call out, and what they set off may
        // queue more: the job is looked up again after each.
        if (job->next == 0) {
            // Past its deadline, a command waited for a slot it must not take.
            if (!job->read && job->due <= NowMs()) {
                Finish(id, Result::kExpired);
                continue;
            }
            const Ready ready = Prepare(route);
            if (ready == Ready::kWait) break;
            if (ready == Ready::kNo || ready == Ready::kNoLink) {
                Finish(id, ready == Ready::kNoLink ? Result::kNoLink : Result::kFailed);
                continue;
            }
            if (!(job = Find(id))) continue;
        }
        const QByteArray frame = Bytes(job->frames[job->next]);
        const Result written = Write(route, frame);
        Job* now = Find(id);
        if (!now) continue;
        if (written != Result::kSent) {
            Finish(id, written);
            continue;
        }
        ++now->next;
        inGap_ = id;
        writtenAt_ = NowMs();
        // Strictly more than 80 ms, as a millisecond counter tells it.
        gap_.start(kFrameGapMs + 1);
        emit frameWritten(frame);
    }
    pumping_ = false;
}

Transmitter::Job* Transmitter::Find(quint64 id) {
    const auto it =
        std::find_if(queue_.begin(), queue_.end(), [&](const Job& j) { return j.id == id; });
    return it == queue_.end() ? nullptr : &*it;
}

void Transmitter::GapEnded() {
    // The clock has the last word: a timer that fires a little early never
    // lets two frames go 80 ms apart or closer.
    const std::int64_t since = NowMs() - writtenAt_;
    if (since <= kFrameGapMs) {
        gap_.start(static_cast<int>(kFrameGapMs + 1 - since));
        return;
    }
    const quint64 id = std::exchange(inGap_, 0);
    const Job* job = Find(id);
    if (job && job->next == job->frames.size()) Finish(id, Result::kSent);
    Pump();
}

Transmitter::Job* Transmitter::NextToWrite() {
    if (queue_.empty()) return nullptr;
    if (!opening_) return &queue_.front();
    // While a link is being opened, a stop for every open link waits for
    // nothing; the rest keep their order.
    for (Job& j : queue_) {
        if (j.route == Route::kEveryOpen) return &j;
    }
    return nullptr;
}

Transmitter::Ready Transmitter::Prepare(Route route) {
    const bool serialUp = serial_ && serial_->isOpen();
    const bool networkUp = network_ && network_->isOpen();
    if (route != Route::kEveryOpen && !UseSerial() && !UseNetwork()) return Ready::kNoLink;
    switch (route) {
        case Route::kEveryOpen:
            return serialUp || networkUp ? Ready::kYes : Ready::kNo;
        case Route::kIfOpen:
            return (!UseSerial() || serialUp) && (!UseNetwork() || networkUp) ? Ready::kYes
                                                                              : Ready::kNo;
        case Route::kSelected:
            // The serial port first, then the connection, as a command opens
            // them; each is read afresh once the other is up.
            if (UseSerial() && !serialUp) {
                if (!serial_) return Ready::kNo;
                Open(serial_);
                return Ready::kWait;
            }
            if (UseNetwork() && !networkUp) {
                if (!network_) return Ready::kNo;
                Open(network_);
                return Ready::kWait;
            }
            return Ready::kYes;
    }
    return Ready::kNo;
}

void Transmitter::Open(Link* link) {
    opening_ = true;
    link->Reopen(this, [this, l = QPointer<Link>(link)](bool open) { Opened(l, open); });
}

void Transmitter::Opened(const QPointer<Link>& link, bool open) {
    opening_ = false;
    if (link && (open || link->isOpen())) {
        Pump();
        return;
    }
    if (link && link->state() == Link::State::Connecting) {
        // The operator's connect took over: its outcome counts.
        Open(link);
        return;
    }
    RunCloseAction();
    FailSelected();
    Pump();
}

Transmitter::Result Transmitter::Write(Route route, const QByteArray& frame) {
    if (route == Route::kEveryOpen) {
        bool taken = false;
        bool broken = false;
        for (Link* link : {serial_.data(), network_.data()}) {
            if (!link || !link->isOpen()) continue;
            (link->send(frame) ? taken : broken) = true;
        }
        if (broken) RunCloseAction();
        return taken ? Result::kSent : Result::kFailed;
    }
    // Read afresh for every frame: the selection may change between two.
    if (!UseSerial() && !UseNetwork()) return Result::kNoLink;
    Link* link = UseSerial() ? serial_.data() : network_.data();
    if (link && link->send(frame)) return Result::kSent;
    RunCloseAction();
    return Result::kFailed;
}

void Transmitter::FailSelected() {
    std::vector<quint64> failed;
    for (const Job& j : queue_) {
        if (j.route == Route::kSelected) failed.push_back(j.id);
    }
    for (const quint64 id : failed) Finish(id, Result::kFailed);
}

void Transmitter::Finish(quint64 id, Result r) {
    const auto it =
        std::find_if(queue_.begin(), queue_.end(), [&](const Job& j) { return j.id == id; });
    if (it == queue_.end()) return;
    std::vector<Waiter> waiters = std::move(it->waiters);
    queue_.erase(it);
    for (Waiter& w : waiters) Later(w.owner, [done = std::move(w.done), r] { done(r); });
}

void Transmitter::RunCloseAction() {
    if (hooks_.closeAction) hooks_.closeAction();
}

}  // namespace qn
