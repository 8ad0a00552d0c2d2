#include "link/transmitter.h"

#include <algorithm>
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

}  // namespace

bool Transmitter::Job::IsStop() const {
    return std::all_of(frames.begin(), frames.end(), IsStopFrame);
}

Transmitter::Transmitter(Link& serial, Link& network, Hooks hooks, QObject* parent)
    : QObject(parent), serial_(&serial), network_(&network), hooks_(std::move(hooks)) {
    gap_.setSingleShot(true);
    gap_.setTimerType(Qt::PreciseTimer);
    connect(&gap_, &QTimer::timeout, this, &Transmitter::GapEnded);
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
    job.waiters.push_back({owner, std::move(done)});
    Queue(std::move(job));
    Pump();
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
    // The same frames still waiting: one more caller of that transmission.
    for (Job& j : queue_) {
        if (j.next == 0 && j.route == job.route && j.frames == job.frames) {
            for (Waiter& w : job.waiters) j.waiters.push_back(std::move(w));
            return;
        }
    }
    job.id = ++lastId_;
    if (!stop) {
        queue_.push_back(std::move(job));
        return;
    }
    // Behind the stops already waiting, ahead of everything else.
    const auto at =
        std::find_if(queue_.begin(), queue_.end(), [](const Job& j) { return !j.IsStop(); });
    queue_.insert(at, std::move(job));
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
            const Ready ready = Prepare(route);
            if (ready == Ready::kWait) break;
            if (ready == Ready::kNo) {
                Finish(id, Result::kFailed);
                continue;
            }
            if (!(job = Find(id))) continue;
        }
        const QByteArray frame = Bytes(job->frames[job->next]);
        const bool written = Write(route, frame);
        Job* now = Find(id);
        if (!now) continue;
        if (!written) {
            Finish(id, Result::kFailed);
            continue;
        }
        ++now->next;
        inGap_ = id;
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

bool Transmitter::Write(Route route, const QByteArray& frame) {
    if (route == Route::kEveryOpen) {
        bool taken = false;
        bool broken = false;
        for (Link* link : {serial_.data(), network_.data()}) {
            if (!link || !link->isOpen()) continue;
            (link->send(frame) ? taken : broken) = true;
        }
        if (broken) RunCloseAction();
        return taken;
    }
    // Read afresh for every frame: the selection may change between two.
    Link* link = UseSerial() ? serial_.data() : UseNetwork() ? network_.data() : nullptr;
    const bool selected = UseSerial() || UseNetwork();
    if (!selected) return true;  // nothing to write to: the frame still costs its wait
    if (link && link->send(frame)) return true;
    RunCloseAction();
    return false;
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
