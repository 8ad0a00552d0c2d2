#pragma once
// Recorded frames: the ring that keeps the last minutes of both links in
// memory, and the text form they are saved in (snapshots, recordings).
// No widget here: the window, the command line and the simulator all read
// and write this form.
//
// The file is UTF-8 text a person can read and a spreadsheet can open:
//
//   #qnpmsm-recording 1
//   # program: qnpmsm 1.2.0
//   # cause: fault            (fault, link-drop, operator, recording)
//   # card: 2                 (0: no one card)
//   # link: tcp 127.0.0.1:2000
//   # cards: 1 2 3 4
//   time,offset_ms,dir,link,frame
//   2026-12-18T09:41:02.125Z,0,rx,tcp,028A000700000000
//   ...
//   #end 1234
//
// The first line names the form and its version; "# key: value" lines
// follow in any order (unknown keys are kept, not refused); the column line
// names the fields; then one frame a line; "#end N" closes a whole file with
// its count of frames. A recording cut short by a kill has whole lines and
// no end line: it is read, and said to be unfinished. A line cut in the
// middle, or anything that does not read as the form, refuses the file.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "link/frames.h"

class QIODevice;

namespace qn {

inline constexpr int kRecordingVersion = 1;
inline constexpr const char* kRecordingMagic = "#qnpmsm-recording";
inline constexpr const char* kRecordingColumns = "time,offset_ms,dir,link,frame";

enum class FrameDir : std::uint8_t { kReceived = 0, kSent = 1 };
enum class FrameLink : std::uint8_t { kSerial = 0, kNetwork = 1 };

// One frame as it was seen. 24 bytes: the ring's memory is counted in these.
struct RecordedFrame {
    std::int64_t wallMs = 0;     // ms since the epoch (UTC): when it arrived or left
    std::uint32_t offsetMs = 0;  // monotonic ms since the recorder started
    FrameDir dir = FrameDir::kReceived;
    FrameLink link = FrameLink::kNetwork;
    DeviceFrame bytes{};
};
static_assert(sizeof(RecordedFrame) == 24, "the ring's stated bound counts 24 bytes a frame");

// The last minutes of frames, oldest first. Bounded twice: by age (frames
// older than kMaxAgeMs behind the newest go) and by count (kMaxFrames).
// Memory: at most kMaxFrames x 24 bytes = 24 MiB, whatever comes; its storage
// grows by doubling up to exactly that and is then reused in a circle. At
// the standard refresh (a few hundred frames/s) the age bound is the one
// that holds; a flood of 10,000 frames/s fills the count bound in about
// 105 s, and the ring then keeps those last 105 s.
class FrameRing {
  public:
    static constexpr std::int64_t kMaxAgeMs = 10 * 60 * 1000;
    static constexpr std::size_t kMaxFrames = std::size_t{1} << 20;

    explicit FrameRing(std::size_t maxFrames = kMaxFrames, std::int64_t maxAgeMs = kMaxAgeMs);

    void Push(const RecordedFrame& f);
    std::size_t size() const { return size_; }
    // Bytes held by the storage (its capacity, not only what is in use).
    std::size_t memoryBytes() const { return store_.size() * sizeof(RecordedFrame); }
    // Everything held, oldest first.
    std::vector<RecordedFrame> Contents() const;
    // Empties the ring and gives its storage back.
    void Clear();

  private:
    const RecordedFrame& At(std::size_t i) const { return store_[(head_ + i) % store_.size()]; }

    std::size_t maxFrames_;
    std::int64_t maxAgeMs_;
    std::vector<RecordedFrame> store_;
    std::size_t head_ = 0;  // the oldest frame, once the storage is a circle
    std::size_t size_ = 0;
};

// What the header of a file says.
struct RecordingHeader {
    int version = kRecordingVersion;
    QString program;  // "qnpmsm 1.2.0"
    QString cause;    // fault, link-drop, operator, recording
    int card = 0;     // the card it is about; 0: none in particular
    QString link;     // "tcp 127.0.0.1:2000", "serial /dev/ttyUSB0 115200"
    QString cards;    // the cards refreshed or heard, "1 2 3 4"
    // Every other "# key: value" line, kept in its order.
    std::vector<std::pair<QString, QString>> extra;
};

// The header and column lines, each ending in "\n".
QByteArray RecordingHead(const RecordingHeader& h);
// One frame's line, ending in "\n"; appended to `out`, or on its own.
void AppendRecordingLine(QByteArray& out, const RecordedFrame& f);
QByteArray RecordingLine(const RecordedFrame& f);
// The end line of a whole file of `frames` frames.
QByteArray RecordingTail(std::size_t frames);
// A whole file: head, lines, tail.
QByteArray RecordingFile(const RecordingHeader& h, const std::vector<RecordedFrame>& frames);

// "rx"/"tx", "serial"/"tcp".
const char* DirName(FrameDir d);
const char* LinkName(FrameLink l);

struct Recording {
    RecordingHeader header;
    std::vector<RecordedFrame> frames;
    bool finished = true;  // false: whole lines, no end line (a recording that was cut short)
};

// A file's bytes read back, or why not (Chinese, with the line at fault).
struct RecordingRead {
    std::optional<Recording> recording;
    QString error;
};
RecordingRead ReadRecording(const QByteArray& bytes);
// The same from a file; a file that cannot be read says so.
RecordingRead ReadRecordingFile(const QString& path);

}  // namespace qn
