/*
 * Frames from the links and the transmitter meet in Record, which puts them in the ring, in each
 * snapshot still collecting and, while a recording's file is open, in its text buffer. A snapshot
 * begins in Snapshot, by a caller or by a fault code seen in Heard, and its timer ends it in
 * Finish, which hands the data to a writer thread. The recording is written on the recorder's own
 * thread, by a timer that StartRecording starts. A writer uses only what it captured and posts its
 * result back, so the members need no lock while callers stay on that thread.
 */
#include "link/recorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimeZone>
#include <cstring>
#include <memory>

#include "catalogue/fault_legend.h"
#include "files/save_whole.h"
#include "link/link.h"
#include "link/transmitter.h"

namespace qn {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(Recorder)
};

// Local time to the second; names that come out equal within one second are told apart by
// FreeName.
QString Stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

}  // namespace

Recorder::Recorder(Options options, QObject* parent)
    : QObject(parent), o_(std::move(options)), ring_(o_.maxFrames, o_.maxAgeMs) {
    clock_.start();
    flush_.setInterval(kFlushMs);
    connect(&flush_, &QTimer::timeout, this, &Recorder::FlushStream);
}

Recorder::~Recorder() {
    // Nobody is left to hear; what is collecting is saved with what it has
    // (a program closed within a snapshot's seconds keeps its snapshot).
    blockSignals(true);
    while (!pending_.empty()) Finish(&pending_.front());
    // wait() runs no event loop, so the queued finished handlers cannot remove entries from
    // workers_ during this loop; they are dropped with the recorder.
    for (QThread* w : workers_) {
        w->wait();
        delete w;
    }
    // A recording still running when the program ends is ended as by the
    // button: the file is whole.
    QString error;
    if (stream_.isOpen()) StopRecording(error);
}

std::uint32_t Recorder::OffsetMs() const {
    return static_cast<std::uint32_t>(clock_.elapsed());
}

// The wall time travels with the signal, while the offset is read when Record runs.
void Recorder::Listen(Link& link, FrameLink which) {
    connect(&link, &Link::framesReceived, this, [this, which](QByteArray frames, qint64 wallMs) {
        Record(FrameDir::kReceived, which, frames, wallMs);
    });
}

// `which` is asked again for each frame, so a change of link counts from the next frame written.
void Recorder::ListenWritten(Transmitter& tx, std::function<FrameLink()> which) {
    connect(&tx, &Transmitter::frameWritten, this, [this, which](QByteArray frame) {
        Record(FrameDir::kSent, which ? which() : FrameLink::kNetwork, frame,
               QDateTime::currentMSecsSinceEpoch());
    });
}

// All frames of one hand-over share one offset and one wall time. A rest shorter than 8 bytes is
// not recorded: 20 bytes give two frames.
void Recorder::Record(FrameDir dir, FrameLink link, const QByteArray& frames, qint64 wallMs) {
    RecordedFrame f;
    f.wallMs = wallMs;
    f.offsetMs = OffsetMs();
    f.dir = dir;
    f.link = link;
    const bool streaming = stream_.isOpen();
    for (qsizetype at = 0; at + 8 <= frames.size(); at += 8) {
        std::memcpy(f.bytes.data(), frames.constData() + at, 8);
        ring_.Push(f);
        for (Pending& p : pending_) {
            // The timer may fire late, so the offset decides: asked at 5000 with 10000 to follow,
            // a frame at 15000 goes in and one at 15001 does not.
            if (f.offsetMs <= p.untilMs) p.frames.push_back(f);
        }
        if (streaming) {
            AppendRecordingLine(streamBuffer_, f);
            ++streamed_;
        }
    }
}

// Card and cause are set last and replace whatever the callback put there.
RecordingHeader Recorder::Header(int card, const QString& cause) const {
    RecordingHeader h = o_.header ? o_.header() : RecordingHeader{};
    if (h.program.isEmpty()) h.program = QStringLiteral("qnpmsm");
    h.card = card;
    h.cause = cause;
    return h;
}

QString Recorder::FreeName(const QString& folder, const QString& stem) const {
    // Two snapshots in one second keep both: the second gets a number.
    QString path = folder + QLatin1Char('/') + stem + QStringLiteral(".csv");
    // A collecting snapshot has no file yet, so its path is checked as well as the disk: s.csv,
    // then s-2.csv, then s-3.csv.
    for (int n = 2; QFileInfo::exists(path) ||
                    [&] {
                        for (const Pending& p : pending_)
                            if (p.path == path) return true;
                        return false;
                    }();
         ++n) {
        path = folder + QLatin1Char('/') + stem + QStringLiteral("-%1.csv").arg(n);
    }
    return path;
}

// A joined ask gets the first one's path and does not move its end.
QString Recorder::Snapshot(int card, const QString& cause) {
    for (const Pending& p : pending_) {
        if (p.card == card && p.cause == cause) return p.path;
    }
    const QString folder = o_.folder + QStringLiteral("/snapshots");
    // Built in place, since a QTimer cannot be copied. The list keeps its address while other
    // entries come and go, which the timer's handler relies on.
    pending_.emplace_back();
    Pending& p = pending_.back();
    p.card = card;
    p.cause = cause;
    p.header = Header(card, cause);
    p.header.extra.emplace_back(
        QStringLiteral("trigger"),
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    // This entry is already in pending_, but its path is still empty and so matches no name that
    // FreeName tries.
    p.path = FreeName(folder, QStringLiteral("%1_card%2_%3").arg(Stamp()).arg(card).arg(cause));
    p.frames = ring_.Contents();
    p.untilMs = OffsetMs() + static_cast<std::uint32_t>(std::max(0, o_.followMs));
    p.timer.setSingleShot(true);
    Pending* self = &p;
    connect(&p.timer, &QTimer::timeout, this, [this, self] { Finish(self); });
    // One ms past the end, so that a frame of the last ms is in.
    p.timer.start(std::max(0, o_.followMs) + 1);
    return p.path;
}

void Recorder::Finish(Pending* p) {
    // The text of a full ring is tens of MB: made and written on a thread of
    // its own, so that the event loop (全部停止 among it) never waits for it.
    const QString path = p->path;
    // Moved, not copied, out of the entry; the thread's function then shares one block of frames.
    auto frames = std::make_shared<std::vector<RecordedFrame>>(std::move(p->frames));
    const RecordingHeader header = p->header;
    // This destroys what `p` points at, timer included, so everything needed was taken out above.
    // From here the same card and cause start a new snapshot.
    pending_.remove_if([p](const Pending& q) { return &q == p; });
    // The recorder waits for its writers before it goes (~Recorder).
    Recorder* self = this;
    QThread* worker = QThread::create([self, path, frames, header] {
        const QString folder = QFileInfo(path).absolutePath();
        std::optional<QString> why;
        if (!QDir().mkpath(folder)) {
            why = Text::tr("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder));
        } else {
            why = SaveWhole(path, RecordingFile(header, *frames));
        }
        // Told from the recorder's own thread.
        QMetaObject::invokeMethod(
            self,
            [self, path, why] {
                if (why) {
                    emit self->snapshotFailed(path, *why);
                } else {
                    emit self->snapshotSaved(path);
                }
            },
            Qt::QueuedConnection);
    });
    workers_.push_back(worker);
    // With the recorder as context this runs on its thread, not the writer's, so workers_ changes
    // on one thread.
    connect(worker, &QThread::finished, this, [this, worker] {
        workers_.remove(worker);
        worker->deleteLater();
    });
    worker->start();
}

void Recorder::Heard(const std::vector<RecordUpdate>& updates) {
    for (const RecordUpdate& u : updates) {
        if (u.group != kFaultCodeGroup || u.subindex != kFaultCodeSubindex) continue;
        if (!Catalogue::ValidCard(u.card)) continue;
        const std::optional<int> code = FaultCode(u.text);
        // Text that gives no code leaves the last known code as it was.
        if (!code) continue;
        std::optional<int>& last = faults_[static_cast<std::size_t>(u.card)];
        // Only a change seen from 0: a card already in fault when first heard
        // has no "before" to keep.
        std::optional<std::uint32_t>& saved = faultSaved_[static_cast<std::size_t>(u.card)];
        const std::uint32_t now = OffsetMs();
        // Unsigned subtraction stays right when the 32-bit offset wraps: saved at 4294967000 and
        // now 704 gives 1000 ms.
        const bool held =
            saved && static_cast<std::int64_t>(now - *saved) < std::max(0, o_.faultHoldOffMs);
        if (last && *last == 0 && *code != 0 && !held) {
            saved = now;
            const QString cause = QStringLiteral("fault");
            emit snapshotStarted(Snapshot(u.card, cause), u.card, cause);
        }
        // Kept even when held off: a fault that outlasts the hold-off starts nothing later, the
        // code must first return to 0.
        last = code;
    }
}

// Asked while one is running, it returns that recording's path and starts nothing.
std::optional<QString> Recorder::StartRecording(QString& error) {
    if (stream_.isOpen()) return stream_.fileName();
    const QString folder = o_.folder + QStringLiteral("/recordings");
    if (!QDir().mkpath(folder)) {
        error = Text::tr("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder));
        return std::nullopt;
    }
    const QString path = FreeName(folder, QStringLiteral("%1_card0_recording").arg(Stamp()));
    stream_.setFileName(path);
    // A new file, never one that is there: a recording replaces nothing.
    if (!stream_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = Text::tr("无法建立录制文件 %1：%2")
                    .arg(QDir::toNativeSeparators(path), stream_.errorString());
        return std::nullopt;
    }
    streamBuffer_ = RecordingHead(Header(0, QStringLiteral("recording")));
    streamed_ = 0;
    FlushStream();
    // FlushStream returns nothing; on a failed write it has closed the file, and that is how the
    // failure shows here.
    if (!stream_.isOpen()) {
        error = Text::tr("录制文件无法写入：%1").arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    flush_.start();
    return path;
}

// Error text and name are read first, because closing the file clears its error.
QString Recorder::StreamFailure() {
    // What reached the file stays; the rest of this recording cannot.
    const QString why = stream_.errorString();
    const QString path = stream_.fileName();
    stream_.close();
    flush_.stop();
    streamBuffer_.clear();
    return why.isEmpty() ? path : why;
}

void Recorder::FlushStream() {
    if (!stream_.isOpen()) return;
    if (!streamBuffer_.isEmpty()) {
        // flush() passes QFile's own buffer to the system, so a write that fails there is noticed
        // now and not at a later call.
        if (stream_.write(streamBuffer_) != streamBuffer_.size() || !stream_.flush()) {
            const QString path = stream_.fileName();
            const QString why = StreamFailure();
            emit recordingFailed(path, why);
            return;
        }
        streamBuffer_.clear();
    }
}

bool Recorder::StopRecording(QString& error) {
    if (!stream_.isOpen()) return true;
    // The tail joins the lines still buffered, so its count follows the last of them. A reader
    // compares the two.
    streamBuffer_ += RecordingTail(streamed_);
    const QString path = stream_.fileName();
    if (stream_.write(streamBuffer_) != streamBuffer_.size() || !stream_.flush()) {
        // StreamFailure also closes the file and stops the timer, so the recording is over either
        // way; here the caller gets the reason and no signal is sent.
        error = Text::tr("录制文件 %1 未能写完：%2")
                    .arg(QDir::toNativeSeparators(path), StreamFailure());
        return false;
    }
    streamBuffer_.clear();
    stream_.close();
    flush_.stop();
    return true;
}

}  // namespace qn
