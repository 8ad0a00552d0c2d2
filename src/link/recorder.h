#pragma once
// The flight recorder: every frame received and every frame written, on
// either link, kept in a ring (link/recording.h) for the last minutes.
// A snapshot is the ring's content at the moment it is asked for and the
// frames of the following seconds, saved whole under <folder>/snapshots.
// A recording streams every frame to a file of the same form as it comes.
// No widget here: the window says what happened, from the signals.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <list>
#include <optional>
#include <vector>

#include "catalogue/record_update.h"
#include "link/recording.h"

class QThread;

namespace qn {

class Link;
class Transmitter;

class Recorder final : public QObject {
    Q_OBJECT
  public:
    // The frames after a trigger that go into its snapshot.
    static constexpr int kFollowMs = 10000;
    // A recording's lines reach the file at least this often.
    static constexpr int kFlushMs = 500;
    // A card whose fault code keeps coming back (a loose sensor) saves one
    // snapshot of its own in this time, not one every few seconds until the
    // disk is full; the ring still holds the rest for 保存快照.
    static constexpr int kFaultHoldOffMs = 60000;

    struct Options {
        QString folder;  // snapshots/ and recordings/ go under it
        int followMs = kFollowMs;
        int faultHoldOffMs = kFaultHoldOffMs;
        std::size_t maxFrames = FrameRing::kMaxFrames;
        std::int64_t maxAgeMs = FrameRing::kMaxAgeMs;
        // The header of a file about to be written (program, link, cards);
        // the recorder fills in the cause and the card.
        std::function<RecordingHeader()> header;
    };

    explicit Recorder(Options options, QObject* parent = nullptr);
    ~Recorder() override;

    // Records what `link` receives, stamped as it arrived.
    void Listen(Link& link, FrameLink which);
    // Records every frame the transmitter writes, as it leaves, on the link
    // `which` says took it.
    void ListenWritten(Transmitter& tx, std::function<FrameLink()> which);
    // One hand-over of whole frames.
    void Record(FrameDir dir, FrameLink link, const QByteArray& frames, qint64 wallMs);

    // Starts a snapshot: what the ring holds now and the next followMs.
    // Returns the file it will be saved as. A second ask for the same card
    // and cause while one is still collecting joins that one.
    QString Snapshot(int card, const QString& cause);
    // Decoded values: a card whose fault code goes from 0 to another value
    // starts a snapshot ("fault"), at most one a card in faultHoldOffMs.
    void Heard(const std::vector<RecordUpdate>& updates);
    int followMs() const { return o_.followMs; }
    // Snapshots still collecting.
    int pendingSnapshots() const { return static_cast<int>(pending_.size()); }

    // Streams every frame from now on to a new file under recordings/;
    // nothing when one cannot be made (why, in Chinese, in `error`).
    std::optional<QString> StartRecording(QString& error);
    // Writes what is left and the end line; false, with why, when it could
    // not (what reached the file stays).
    bool StopRecording(QString& error);
    bool recording() const { return stream_.isOpen(); }
    QString recordingPath() const { return stream_.fileName(); }

    const FrameRing& ring() const { return ring_; }

  signals:
    // A snapshot began collecting (a trigger, not the operator: the caller
    // of Snapshot() knows it already); it goes to `path`.
    void snapshotStarted(QString path, int card, QString cause);
    void snapshotSaved(QString path);
    // The snapshot could not be written; nothing else is lost.
    void snapshotFailed(QString path, QString why);
    // The recording stopped because its file could not be written.
    void recordingFailed(QString path, QString why);

  private:
    struct Pending {
        QString path;
        RecordingHeader header;
        std::vector<RecordedFrame> frames;
        int card = 0;
        QString cause;
        std::uint32_t untilMs = 0;  // offset past which frames are not taken
        QTimer timer;
    };

    std::uint32_t OffsetMs() const;
    RecordingHeader Header(int card, const QString& cause) const;
    QString FreeName(const QString& folder, const QString& stem) const;
    void Finish(Pending* p);
    void FlushStream();
    QString StreamFailure();

    Options o_;
    FrameRing ring_;
    QElapsedTimer clock_;
    std::list<Pending> pending_;
    std::list<QThread*> workers_;                              // snapshots being written
    std::array<std::optional<int>, kCardCount + 1> faults_{};  // last code heard, by card
    // OffsetMs() of each card's last fault snapshot; none yet: empty.
    std::array<std::optional<std::uint32_t>, kCardCount + 1> faultSaved_{};
    QFile stream_;
    QByteArray streamBuffer_;
    std::size_t streamed_ = 0;
    QTimer flush_;
};

}  // namespace qn
