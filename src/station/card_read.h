#pragma once
// Reading a card: one request for a set of groups, then a wait for the
// card's replies. The same rule for every reader (the parameter sets, the
// live refresh, the command line):
// - replies count from the moment the request was written on the link;
//   frames that came before answer something else;
// - the card has `deadlineMs` from the moment the transmitter reported the
//   request done, strictly more as a millisecond counter tells it, on a
//   precise timer: never less;
// - the read is complete when every group of the request is in.
//
// A read that ends when complete (kWhenComplete) stops there; a paced read
// (kAtDeadline) says it is complete and still lasts to its deadline, also
// after a request that could not go out. Nothing waits on the stack.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "link/transmitter.h"

namespace qn {

struct RecordUpdate;

// The groups a read request selects: the eight parameter groups, or the
// eight live ones.
std::vector<int> GroupsOfRead(std::uint8_t selector);

class CardRead final : public QObject {
    Q_OBJECT
  public:
    enum class Ending { kWhenComplete, kAtDeadline };

    CardRead(Transmitter& transmitter, QObject* parent = nullptr);

    // Asks `card` for the groups of `selector` (kReadAllParameters,
    // kReadLive). A read under way is dropped first, and says nothing more.
    void Start(int card, std::uint8_t selector, int deadlineMs,
               Ending ending = Ending::kWhenComplete,
               Transmitter::Route route = Transmitter::Route::kSelected);
    // Drops the read under way; it says nothing more.
    void Cancel();

    // One decoding's records.
    void Heard(const std::vector<RecordUpdate>& updates);

    bool active() const { return active_; }
    int card() const { return card_; }
    // The request went out: replies count from then.
    bool written() const { return written_; }
    // Groups of the request in since it was written, and how many it asks.
    int groupsIn() const;
    int groupCount() const { return static_cast<int>(groups_.size()); }
    bool complete() const;
    // Milliseconds since the request was written; 0 before.
    qint64 sinceWritten() const;
    int deadlineMs() const { return deadlineMs_; }

  signals:
    // The transmitter's outcome for the request. A request that did not go
    // out ends a read kWhenComplete (nothing else follows).
    void sent(int card, Transmitter::Result result);
    // Every group is in.
    void completed(int card);
    // The deadline passed: `in` of `count` groups had come (a paced read
    // says so even when it was complete).
    void ended(int card, int in, int count);

  private:
    void Written(const QByteArray& frame);
    void Outcome(quint64 id, Transmitter::Result result);
    void MarkWritten();

    QPointer<Transmitter> tx_;
    quint64 id_ = 0;  // the read under way; outcomes of earlier ones are dropped
    bool active_ = false;
    int card_ = 0;
    Ending ending_ = Ending::kWhenComplete;
    int deadlineMs_ = 0;
    QByteArray request_;
    std::vector<int> groups_;
    std::uint32_t got_ = 0;
    bool written_ = false;
    bool completeSaid_ = false;
    QElapsedTimer writtenAt_;
    QTimer deadline_;
};

}  // namespace qn
