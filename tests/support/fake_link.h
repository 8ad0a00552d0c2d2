#pragma once
// A link with no port and no socket behind it, for the units above the
// transmitter: it records every frame written and when (a monotonic clock
// in nanoseconds, so that a gap of 80 ms and a fraction shows as such), is
// up or down as the test says, can drop like a gateway that went away, can
// refuse a write, and hands received frames on exactly as a real link does
// (Link::EmitFrames). An `answer` function plays the cards: what it returns
// for a written frame comes back on a later turn of the event loop.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "link/frames.h"
#include "link/later.h"
#include "link/link.h"
#include "link/transmitter.h"

namespace qn::test {

// Runs the event loop until `done` holds, for at most `ms` (a generous
// bound: a loaded machine must not fail a test that is right). Events are
// handled as they come: QTest::qWaitFor sleeps 10 ms between its turns,
// which would stretch every step a unit takes from the event loop and hide
// a wait that is too short.
template <class Pred>
bool WaitFor(Pred done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop now and then: a predicate may look at what no event
    // announces.
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (clock.elapsed() >= ms) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline QByteArray FrameBytes(const DeviceFrame& f) {
    return QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size()));
}

class FakeLink final : public Link {
  public:
    struct Written {
        QByteArray frame;
        qint64 ns = 0;  // monotonic, since the link was made
    };
    // What Reopen does: opens, fails, or leaves the open hanging until the
    // test ends it (FinishOpen).
    enum class OnReopen { kOpen, kFail, kHang };

    explicit FakeLink(QString name = QStringLiteral("fake"), QObject* parent = nullptr)
        : Link(parent), name_(std::move(name)) {
        clock_.start();
    }

    QString name() const override { return name_; }
    bool connects() const override { return false; }

    bool send(const QByteArray& frames) override {
        if (!isOpen()) return false;
        if (refuseWrites) {
            Fail(LinkCause::kGone, QStringLiteral("write refused"));
            SetState(State::Closed);
            return false;
        }
        const qint64 ns = clock_.nsecsElapsed();
        for (qsizetype at = 0; at + 8 <= frames.size(); at += 8) {
            written.push_back({frames.mid(at, 8), ns});
            if (!answer) continue;
            DeviceFrame f{};
            for (std::size_t i = 0; i < f.size(); ++i)
                f[i] = static_cast<std::uint8_t>(frames[at + static_cast<qsizetype>(i)]);
            QByteArray reply;
            for (const DeviceFrame& r : answer(f)) reply += FrameBytes(r);
            if (!reply.isEmpty()) Later(this, [this, reply] { Deliver(reply); });
        }
        return true;
    }

    void close() override { SetState(State::Closed); }

    void Reopen(QObject* owner, Opened done) override {
        ++reopens;
        if (isOpen()) {
            Later(owner, [done = std::move(done)] { done(true); });
            return;
        }
        switch (onReopen) {
            case OnReopen::kOpen:
                Up();
                Later(owner, [done = std::move(done)] { done(true); });
                return;
            case OnReopen::kFail:
                Fail(LinkCause::kRefused, QStringLiteral("refused"));
                Later(owner, [done = std::move(done)] { done(false); });
                return;
            case OnReopen::kHang:
                SetState(State::Connecting);
                hanging_.push_back({owner, std::move(done)});
                return;
        }
    }

    // --- the test's side ---
    void Up() {
        ClearError();
        SetState(State::Open);
    }
    // The far end went away.
    void Drop() {
        Note(LinkCause::kClosedByPeer, QStringLiteral("closed by peer"));
        SetState(State::Closed);
    }
    // Ends the opens left hanging: open, or failed.
    void FinishOpen(bool open) {
        if (open) {
            Up();
        } else {
            Fail(LinkCause::kTimeout, QStringLiteral("timed out"));
            SetState(State::Closed);
        }
        for (auto& [owner, done] : std::exchange(hanging_, {})) {
            if (owner) Later(owner.data(), [done = std::move(done), open] { done(open); });
        }
    }
    // Whole frames, as if read from the device now.
    void Deliver(const QByteArray& frames) {
        std::vector<std::uint8_t> bytes(frames.begin(), frames.end());
        EmitFrames(bytes);
    }

    // The clock `written` is stamped with.
    qint64 NowNs() const { return clock_.nsecsElapsed(); }

    QList<QByteArray> Frames() const {
        QList<QByteArray> out;
        for (const Written& w : written) out << w.frame;
        return out;
    }

    std::vector<Written> written;
    bool refuseWrites = false;
    OnReopen onReopen = OnReopen::kOpen;
    int reopens = 0;
    // The cards: what they send back for a frame written.
    std::function<std::vector<DeviceFrame>(const DeviceFrame&)> answer;

  private:
    QString name_;
    QElapsedTimer clock_;
    std::vector<std::pair<QPointer<QObject>, Opened>> hanging_;
};

// The transmitter over two fake links, the selection in two flags as the
// window's radio buttons hold it (the serial port by default), the close
// action counted. `written` and `writtenAt` are the transmitter's own
// account (frameWritten); the links keep theirs.
struct FakeStation {
    FakeLink serial{QStringLiteral("serial")};
    FakeLink network{QStringLiteral("network")};
    bool useSerial = true;
    bool useNetwork = false;
    int closeActions = 0;
    Transmitter tx;

    FakeStation() : tx(serial, network, Hooks()) {}

    // The link the frames of the selected route go to.
    FakeLink& selected() { return useSerial ? serial : network; }

    // Nothing queued any more, and every outcome told: outcomes reach
    // their callers from the event loop, posted before the marker that
    // this posts last.
    bool Settle(int ms = 10000) {
        if (!WaitFor([&] { return tx.pending() == 0; }, ms)) return false;
        QObject marker;
        bool reached = false;
        Later(&marker, [&reached] { reached = true; });
        return WaitFor([&] { return reached; }, ms);
    }

  private:
    Transmitter::Hooks Hooks() {
        Transmitter::Hooks h;
        h.useSerial = [this] { return useSerial; };
        h.useNetwork = [this] { return useNetwork; };
        h.closeAction = [this] {
            ++closeActions;
            serial.close();
        };
        return h;
    }
};

}  // namespace qn::test
