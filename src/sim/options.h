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
    int frameGapMs = 0;    // a pause between the frames of one reply

    bool help = false;
};

struct ParseResult {
    SimOptions options;
    std::string error;  // empty when the command line was good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string Usage();

// One write of a reply, due `atMs` after the request arrived.
struct Chunk {
    int atMs = 0;
    std::vector<std::uint8_t> bytes;
};

enum class LinkKind { kTcp, kSerial };

// The writes that carry `frames` over a link under the switches; `noise`
// gives the garbage bytes (the server draws them from the seed).
std::vector<Chunk> ShapeReply(const std::vector<DeviceFrame>& frames, const SimOptions& o,
                              LinkKind link, std::uint64_t& noise);

// The serial adapter's form of one frame: 0xAA, seven header bytes, the frame.
std::array<std::uint8_t, 16> AdapterForm(const DeviceFrame& f);

}  // namespace qn::sim
