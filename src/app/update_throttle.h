#pragma once
// Decoded record updates on their way to the grids. While the link is
// quiet every update is written at once; when the cards report faster than
// the grids can sensibly be painted (a full bus: thousands of frames a
// second), updates are gathered and only the newest text of each cell is
// written, together, every few tens of milliseconds. The current log is
// not behind this: it sees every decoded value.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "link/frames.h"

namespace qn {

class UpdateThrottle final : public QObject {
  public:
    using Apply = std::function<void(const std::vector<RecordUpdate>&)>;
    // Milliseconds from any fixed start; unset: a monotonic clock.
    using Clock = std::function<qint64()>;

    // Cell writes that go through at once: a burst of this many, and this
    // many a second after it. A live reply of all four cards is about 90.
    static constexpr double kBurst = 400;
    static constexpr double kPerSecond = 4000;
    // Under load, the gathered updates are written this often.
    static constexpr int kFlushMs = 100;

    explicit UpdateThrottle(Apply apply, QObject* parent = nullptr, Clock clock = {});

    void Take(const std::vector<RecordUpdate>& updates);
    // Writes what is gathered now.
    void Flush();
    std::size_t gathered() const { return order_.size(); }

  private:
    Apply apply_;
    QElapsedTimer elapsed_;
    Clock clock_;
    QTimer timer_;
    double tokens_ = kBurst;
    qint64 refilledAt_ = 0;
    // After a gathered write the next one waits its turn: under a flood the
    // grids are written once per period, not after every read.
    qint64 holdUntil_ = 0;
    qint64 gatheredAt_ = 0;  // the first update of the gathering under way
    // The newest update of each record, in the order records first came;
    // a record's place counts for the gathering of its generation only.
    struct Slot {
        std::size_t index = 0;
        std::uint64_t generation = 0;
    };
    std::unordered_map<const TQNvarobj*, Slot> at_;
    std::uint64_t generation_ = 1;
    std::vector<RecordUpdate> order_;
    std::vector<RecordUpdate> written_;  // the gathering being written
};

}  // namespace qn
