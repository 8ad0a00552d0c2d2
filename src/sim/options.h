#pragma once
// The simulator's command line, and how its link-test switches shape the
// bytes of a reply. Plain C++, so both are tested without a server.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/frames.h"
#include "sim/motor.h"

namespace qn::sim {

struct SimOptions {
    int tcpPort = 2000;  // 127.0.0.1 only; 0 picks a free port
    bool pty = false;
    std::string ptyLink;  // symbolic link to the pseudo-terminal, when given
    int cards = 4;
    std::uint64_t seed = 1;
    std::string logFile;
    MotorParams motor;

    // Switches for tests of the program's links.
    int splitAt = 0;       // TCP: each write of more bytes goes out in two, split here
    int splitGapMs = 20;   // ... with this pause between the two
    bool adapter = false;  // serial: each frame in the adapter's 16-byte form
    int garbage = 0;       // bytes of noise before each reply
    int closeAfter = 0;    // TCP: close a connection after this many frames from it
    int delayMs = 0;       // every reply this much later
    // A pause between the frames of one reply; -1 when not given: then
    // adapter records leave one by one at the line's rate, all else at once.
    int frameGapMs = -1;

    // Model time: -1 runs it on the wall clock; otherwise each frame received
    // advances it by this many ms and nothing else does.
    int lockstepMs = -1;

    // Parameters (by name) whose writes the cards ignore, keeping the old
    // value: a write that does not take, for trying the verify.
    std::vector<std::string> reject;

    // A fault put on a card: faultAfterS seconds of model time after the
    // card was started, its drive trips with faultCode (once a start).
    int faultCard = 0;  // 0: none
    double faultAfterS = 5;
    int faultCode = 5;  // bus over-current

    // Playback of a recording instead of the cards: its received frames at
    // their recorded pace, from the first client on; requests are logged to
    // stderr and not answered.
    std::string replayFile;
    double replaySpeed = 1;
    bool replayLoop = false;

    bool help = false;
    bool version = false;
};

struct ParseResult {
    SimOptions options;
    std::string error;  // empty when the command line was good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string Usage();

// One write of a reply, due `atUs` microseconds after the request arrived;
// the line is busy `lineUs` with it (0 where the line is not paced), so the
// next write, of this reply or the next, is not due before that has passed.
struct Chunk {
    std::int64_t atUs = 0;
    std::int64_t lineUs = 0;
    std::vector<std::uint8_t> bytes;
};

enum class LinkKind { kTcp, kSerial };

// The rate of a serial line whose client set none we can read.
inline constexpr int kDefaultLineRate = 115200;

// Whether adapter records go out one by one at the line's byte time.
bool PacedRecords(const SimOptions& o, LinkKind link);

// The time `bytes` take on a serial line at `bitsPerSecond` (8N1: ten bits
// a byte), rounded up: the records never come faster than a line carries them.
std::int64_t LineMicroseconds(std::size_t bytes, int bitsPerSecond);

// The writes that carry `frames` over a link under the switches; `noise`
// gives the garbage bytes (the server draws them from the seed); `lineRate`
// is the serial line's rate in bits per second.
std::vector<Chunk> ShapeReply(const std::vector<DeviceFrame>& frames, const SimOptions& o,
                              LinkKind link, std::uint64_t& noise, int lineRate = kDefaultLineRate);

// The serial adapter's form of one frame: 0xAA, seven header bytes, the frame.
std::array<std::uint8_t, 16> AdapterForm(const DeviceFrame& f);

}  // namespace qn::sim
