/*
 * Turns the command line into a SimOptions and shapes each reply into timed writes under the
 * link-test switches. ParseOptions handles help, version, loop, adapter and pty itself and looks
 * other names up in one table, whose entries check the text, store it and supply the words for an
 * error. Parsing stops at the first bad argument, and the checks that span several options run
 * after the loop. ShapeReply groups frames into writes, puts garbage ahead of them, then splits
 * and times them. The only state it carries from call to call is the caller's noise word.
 */
#include "sim/options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>

namespace qn::sim {

namespace {

// Succeeds only when the whole text is the number: ptr must reach the end, so "20ms" is refused
// instead of read as 20. from_chars also skips no leading space, takes no plus sign and reports a
// value too large for T as an error.
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

// One option that takes a value: how to store it, and its range.
struct ValueOption {
    std::function<bool(const std::string&, SimOptions&)> apply;
    const char* what;  // for the error message
};

// T is deduced from the field and from both bounds, so all three must agree. That is why --seed
// names its type (a plain 0 is an int) and the double fields take 0.0.
template <typename T>
ValueOption Number(T SimOptions::*field, T lo, T hi, const char* what) {
    // Captures by value, because the lambda lives on in the table after Number has returned. The
    // field is written last, so a refused text leaves it as it was.
    return {[=](const std::string& s, SimOptions& o) {
                T v{};
                if (!ParseNumber(s, v) || v < lo || v > hi) return false;
                o.*field = v;
                return true;
            },
            what};
}

// The same for a field of the nested motor: a pointer to a member of SimOptions cannot reach
// inside o.motor.
template <typename T>
ValueOption Motor(T MotorParams::*field, T lo, T hi, const char* what) {
    return {[=](const std::string& s, SimOptions& o) {
                T v{};
                if (!ParseNumber(s, v) || v < lo || v > hi) return false;
                o.motor.*field = v;
                return true;
            },
            what};
}

// Built on the first call and kept until the program ends, so the reference and the iterators into
// it stay valid.
const std::map<std::string, ValueOption>& ValueOptions() {
    // Serves where only the lower bound matters, since Motor needs both. Lower bounds such as 1e-7
    // refuse 0 where the message says "above 0".
    constexpr double kBig = 1e9;
    static const std::map<std::string, ValueOption> options = {
        {"--tcp", Number(&SimOptions::tcpPort, 0, 65535, "a port 0 to 65535")},
        {"--cards", Number(&SimOptions::cards, 1, 4, "1 to 4")},
        {"--seed", Number<std::uint64_t>(&SimOptions::seed, 0, UINT64_MAX, "a whole number")},
        {"--log",
         {[](const std::string& s, SimOptions& o) {
              o.logFile = s;
              return !s.empty();
          },
          "a file name"}},
        {"--resistance", Motor(&MotorParams::resistance, 0.0, kBig, "ohm, 0 or more")},
        {"--inductance", Motor(&MotorParams::inductance, 1e-7, kBig, "H, above 0")},
        // The resolver is matched to the motor: a card can only place the
        // current from a resolver whose pole pairs divide the motor's.
        {"--pole-pairs",
         {[](const std::string& s, SimOptions& o) {
              int v = 0;
              if (!ParseNumber(s, v) || v < 1 || v > 50) return false;
              // One value sets both counts, which keeps the rule above with a ratio of 1: 4 gives
              // a motor and a resolver of 4.
              o.motor.polePairs = o.motor.resolverPolePairs = v;
              return true;
          },
          "1 to 50"}},
        {"--flux", Motor(&MotorParams::fluxLinkage, 1e-6, kBig, "Wb, above 0")},
        {"--inertia", Motor(&MotorParams::inertia, 1e-7, kBig, "kg m^2, above 0")},
        {"--friction", Motor(&MotorParams::friction, 0.0, kBig, "N m s/rad, 0 or more")},
        {"--load", Motor(&MotorParams::load, 0.0, kBig, "N m, 0 or more")},
        {"--supply", Motor(&MotorParams::supply, 0.0, 1000.0, "V, 0 to 1000")},
        {"--noise", Motor(&MotorParams::noise, 0.0, 100.0, "0 to 100")},
        {"--split-at", Number(&SimOptions::splitAt, 0, 1 << 20, "a byte count")},
        {"--split-gap", Number(&SimOptions::splitGapMs, 0, 60000, "ms, 0 to 60000")},
        {"--garbage", Number(&SimOptions::garbage, 0, 4096, "0 to 4096 bytes")},
        {"--close-after", Number(&SimOptions::closeAfter, 0, 1 << 30, "a frame count")},
        {"--delay", Number(&SimOptions::delayMs, 0, 60000, "ms, 0 to 60000")},
        {"--frame-gap", Number(&SimOptions::frameGapMs, 0, 60000, "ms, 0 to 60000")},
        {"--lockstep", Number(&SimOptions::lockstepMs, 0, 60000, "ms, 0 to 60000")},
        {"--fault-card", Number(&SimOptions::faultCard, 1, 4, "a card 1 to 4")},
        {"--fault-after", Number(&SimOptions::faultAfterS, 0.0, 86400.0, "seconds, 0 to 86400")},
        {"--fault-code", Number(&SimOptions::faultCode, 1, 255, "a fault code 1 to 255")},
        {"--replay",
         {[](const std::string& s, SimOptions& o) {
              o.replayFile = s;
              return !s.empty();
          },
          "a recording's file name"}},
        {"--speed", Number(&SimOptions::replaySpeed, 0.01, 1000.0, "0.01 to 1000")},
        {"--reject",
         {[](const std::string& s, SimOptions& o) {
              const auto& rows = StandardCatalogue();
              // Only rows of kind kParameter count, so the name of any other kind of row is
              // refused.
              const bool known = std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                  return row.kind == kParameter && s == row.name;
              });
              // Appends where the other options overwrite, so --reject can be repeated to collect
              // several names.
              if (known) o.reject.push_back(s);
              return known;
          },
          "a parameter's name (maxcurr, runparm, ...)"}},
    };
    return options;
}

}  // namespace

std::string Usage() {
    // The defaults quoted here are plain text. Change them together with the initialisers in
    // SimOptions and MotorParams.
    return "usage: qnpmsm-sim [options]\n"
           "  --version         the version and the licence\n"
           "  --tcp PORT        gateway port on 127.0.0.1 (default 2000; 0 picks a free one)\n"
           "  --pty [LINK]      also serve a pseudo-terminal; LINK: a symbolic link to it\n"
           "  --cards N         cards 1..N answer (1 to 4, default 4)\n"
           "  --seed S          seed of the start angles and the noise (default 1)\n"
           "  --lockstep MS     model time advances MS with each frame received, not\n"
           "                    with the clock: the same seed and frames, the same replies\n"
           "  --log FILE        every frame received: monotonic ms and the 8 bytes in hex\n"
           "  --reject NAME     the cards keep their old value of parameter NAME when it\n"
           "                    is written (maxcurr, runparm, ...; may be repeated)\n"
           "  --fault-card N    card N trips, --fault-after S seconds after each start\n"
           "  --fault-after S   (default 5) with fault code --fault-code C (default 5)\n"
           "playback:\n"
           "  --replay FILE     serve the received frames of a recording (a snapshot)\n"
           "                    at their recorded pace from the first client on; requests\n"
           "                    are logged to stderr and not answered\n"
           "  --speed X         play X times as fast (default 1)\n"
           "  --loop            start again at the end\n"
           "motor (every card the same):\n"
           "  --resistance OHM  phase resistance (0.2)      --inductance H   Lq (0.0004)\n"
           "  --pole-pairs N    motor and resolver (3)      --flux WB        (0.012)\n"
           "  --inertia KGM2    (0.005)                     --friction NMS   viscous (0.0002)\n"
           "  --load NM         constant load (0.1)         --supply V       bus supply (24)\n"
           "  --noise X         measurement noise scale (1; 0 for none)\n"
           "link tests:\n"
           "  --split-at N      TCP: split each write after byte N ...\n"
           "  --split-gap MS    ... and send the rest MS later (default 20)\n"
           "  --adapter         pty: each reply frame in the adapter's 16-byte form, one\n"
           "                    record a write at the line's rate (the pty's, or 115200)\n"
           "  --garbage N       N noise bytes before each reply\n"
           "  --close-after N   TCP: close a connection after N frames from it\n"
           "  --delay MS        answer MS later\n"
           "  --frame-gap MS    pause between the frames of one reply (0: all in one\n"
           "                    write, adapter records too)\n";
}

// args must not include the program's name, as args[0] is read as an option. After an error
// r.options holds whatever was parsed before it, so test error first.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    SimOptions& o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        // Only the first = splits, so --log=a=b gives the value "a=b".
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        if (name == "--help" || name == "-h") {
            o.help = true;
            continue;
        }
        // A switch given a value falls through to the table, which does not hold it: --version=1
        // ends as an unknown option.
        if (name == "--version" && !inlineValue) {
            o.version = true;
            continue;
        }
        if (name == "--loop" && !inlineValue) {
            o.replayLoop = true;
            continue;
        }
        if (name == "--adapter" && !inlineValue) {
            o.adapter = true;
            continue;
        }
        if (name == "--pty") {
            // The link is optional: a following word that is no option is it.
            o.pty = true;
            if (inlineValue) {
                o.ptyLink = value;
            } else if (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0) {
                // Consumes the word so the loop does not read it as an option. A link whose name
                // starts with - needs the form --pty=LINK.
                o.ptyLink = args[++i];
            }
            continue;
        }
        const auto it = ValueOptions().find(name);
        if (it == ValueOptions().end()) {
            // Quotes args[i], not name, to show the word as typed with any =value.
            r.error = "unknown option " + args[i];
            return r;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                r.error = name + " needs a value (" + it->second.what + ")";
                return r;
            }
            // The next word is taken whatever it looks like, so --delay -5 gets as far as the
            // range check and is refused there.
            value = args[++i];
        }
        if (!it->second.apply(value, o)) {
            r.error = name + " " + value + ": expected " + it->second.what;
            return r;
        }
    }
    // Waits for the end of the loop because --cards may follow: --fault-card 3 --cards 2 is
    // refused in either order. The default of 0, no fault, passes.
    if (o.faultCard > o.cards) {
        r.error = "--fault-card " + std::to_string(o.faultCard) + ": only cards 1 to " +
                  std::to_string(o.cards) + " answer";
    } else if (o.replayFile.empty() && (o.replayLoop || o.replaySpeed != 1)) {
        // Speed is judged by its value, so --speed 1 without a recording passes as the default.
        r.error = "--speed and --loop go with --replay FILE";
    }
    return r;
}

// A frame whose first byte is 2 becomes AA 00 00 00 02 08 00 00, followed by its own 8 bytes
// unchanged.
std::array<std::uint8_t, 16> AdapterForm(const DeviceFrame& f) {
    // Header: marker, four bytes of identifier (the card), the length, two spare.
    std::array<std::uint8_t, 16> out{0xAA, 0, 0, 0, f[0], 8, 0, 0};
    std::copy(f.begin(), f.end(), out.begin() + 8);
    return out;
}

// Negative means --frame-gap was not given. An explicit 0 therefore turns pacing off and puts all
// records in one write.
bool PacedRecords(const SimOptions& o, LinkKind link) {
    return link == LinkKind::kSerial && o.adapter && o.frameGapMs < 0;
}

std::int64_t LineMicroseconds(std::size_t bytes, int bitsPerSecond) {
    const std::int64_t rate = bitsPerSecond > 0 ? bitsPerSecond : kDefaultLineRate;
    // Adding rate - 1 rounds the division up: 16 bytes at 115200 are 160000000 / 115200 = 1388.9,
    // so 1389.
    return (static_cast<std::int64_t>(bytes) * 10 * 1000000 + rate - 1) / rate;
}

std::vector<Chunk> ShapeReply(const std::vector<DeviceFrame>& frames, const SimOptions& o,
                              LinkKind link, std::uint64_t& noise, int lineRate) {
    std::vector<Chunk> out;
    // No reply means no writes, not even garbage; writes.front() below relies on there being one.
    if (frames.empty()) return out;
    const bool paced = PacedRecords(o, link);

    // The writes before splitting: all frames at once, or one each.
    std::vector<std::vector<std::uint8_t>> writes;
    for (const DeviceFrame& f : frames) {
        // Otherwise the frame joins the current write: three plain frames make one write of 24
        // bytes, or three of 8 with a gap of 5 ms.
        if (writes.empty() || paced || o.frameGapMs > 0) writes.emplace_back();
        if (link == LinkKind::kSerial && o.adapter) {
            const auto a = AdapterForm(f);
            writes.back().insert(writes.back().end(), a.begin(), a.end());
        } else {
            writes.back().insert(writes.back().end(), f.begin(), f.end());
        }
    }
    if (o.garbage > 0) {
        std::vector<std::uint8_t> g(o.garbage);
        if (noise == 0) noise = 0x9E3779B97F4A7C15ull;  // xorshift stays at 0 otherwise
        // Advances the caller's noise word in place, so the next reply continues the sequence
        // instead of repeating these bytes.
        for (auto& b : g) {
            noise ^= noise << 13;
            noise ^= noise >> 7;
            noise ^= noise << 17;
            b = static_cast<std::uint8_t>(noise >> 24);
        }
        // Goes in before splitting and timing, so garbage counts in both: with 3 garbage bytes and
        // --split-at 5, the first part holds only 2 bytes of the frame.
        writes.front().insert(writes.front().begin(), g.begin(), g.end());
    }

    // Times only grow, so the bytes leave in order whatever the gaps.
    constexpr std::int64_t kUsPerMs = 1000;
    std::int64_t t = o.delayMs * kUsPerMs;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        // Paced records get their spacing from the line time added at the end of the loop instead.
        // With --delay 10 and --frame-gap 5, unsplit writes fall at 10000, 15000 and 20000 us.
        if (i > 0 && !paced) t += std::max(o.frameGapMs, 0) * kUsPerMs;
        auto& w = writes[i];
        // Must be worked out before w is moved from below.
        const std::int64_t line = paced ? LineMicroseconds(w.size(), lineRate) : 0;
        const auto at = static_cast<std::size_t>(o.splitAt);
        // Splits a write once at most, and one of exactly splitAt bytes stays whole. With
        // --split-at 10, 24 bytes leave as 10 and, after the gap, 14; later writes shift by that
        // gap too.
        if (link == LinkKind::kTcp && o.splitAt > 0 && w.size() > at) {
            out.push_back({t, 0, {w.begin(), w.begin() + o.splitAt}});
            t += o.splitGapMs * kUsPerMs;
            out.push_back({t, 0, {w.begin() + o.splitAt, w.end()}});
        } else {
            out.push_back({t, line, std::move(w)});
        }
        // Paced 16-byte records at 115200 thus fall at 0, 1389 and 2778 us; line is 0 for all
        // other writes.
        t += line;
    }
    return out;
}

}  // namespace qn::sim
