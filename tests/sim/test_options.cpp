// The simulator's command line and the shapes its link-test switches give
// to a reply.

#include <gtest/gtest.h>

#include "sim/options.h"
#include "sim_helpers.h"

using namespace qn;
using namespace qn::sim;
using simtest::F;

namespace {

// Splitting is on whitespace alone: there is no quoting, so no value in these tests may hold a
// space, and an empty line gives no words at all.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string Bytes(const std::vector<std::uint8_t>& b) {
    return FrameHex(b);
}

}  // namespace

// Each block parses from scratch and asserts an empty error first, so the option checks after it
// are not made on a refused command line.
TEST(SimOptions, GoodCommandLines) {
    {
        const ParseResult r = ParseOptions({});
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.options.tcpPort, 2000);
        EXPECT_FALSE(r.options.pty);
        EXPECT_EQ(r.options.cards, 4);
        EXPECT_EQ(r.options.seed, 1u);
        EXPECT_EQ(r.options.frameGapMs, -1);  // not given: adapter records paced
        EXPECT_EQ(r.options.lockstepMs, -1);  // the model runs on the clock
    }
    {
        // Zero has to stay distinct from the -1 of an option not given: for adapter records a
        // frame gap of 0 merges them, while no gap at all paces them at the line's rate.
        const ParseResult r = ParseOptions(Words("--frame-gap 0 --lockstep 10"));
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.options.frameGapMs, 0);
        EXPECT_EQ(r.options.lockstepMs, 10);
    }
    {
        const ParseResult r =
            ParseOptions(Words("--tcp 0 --pty /tmp/x.pty --cards 2 --seed 99 --log f.txt"));
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.options.tcpPort, 0);
        EXPECT_TRUE(r.options.pty);
        EXPECT_EQ(r.options.ptyLink, "/tmp/x.pty");
        EXPECT_EQ(r.options.cards, 2);
        EXPECT_EQ(r.options.seed, 99u);
        EXPECT_EQ(r.options.logFile, "f.txt");
    }
    {
        // --pty without a link, followed by another option; and the = form.
        const ParseResult r = ParseOptions(Words("--pty --tcp=2100 --adapter --split-at=5"));
        ASSERT_EQ(r.error, "");
        EXPECT_TRUE(r.options.pty);
        EXPECT_EQ(r.options.ptyLink, "");
        EXPECT_EQ(r.options.tcpPort, 2100);
        EXPECT_TRUE(r.options.adapter);
        EXPECT_EQ(r.options.splitAt, 5);
    }
    {
        // Here --pty ends the line, so its optional link meets the end of the words instead of
        // another option. Friction and noise take 0, which --inductance refuses among the bad
        // lines below.
        const ParseResult r = ParseOptions(
            Words("--resistance 0.5 --inductance 0.001 --pole-pairs 4 --flux 0.02 --inertia 0.01 "
                  "--friction 0 --load 0.3 --supply 48 --noise 0 --garbage 3 --close-after 2 "
                  "--delay 100 --frame-gap 5 --split-gap 40 --pty"));
        ASSERT_EQ(r.error, "");
        const MotorParams& m = r.options.motor;
        // Exact comparison of doubles is meant: the text 0.5 or 0.001 has to come out as the same
        // double that the compiler makes of the literal.
        EXPECT_EQ(m.resistance, 0.5);
        EXPECT_EQ(m.inductance, 0.001);
        EXPECT_EQ(m.polePairs, 4);
        EXPECT_EQ(m.resolverPolePairs, 4);  // a resolver matched to the motor
        EXPECT_EQ(m.fluxLinkage, 0.02);
        EXPECT_EQ(m.inertia, 0.01);
        EXPECT_EQ(m.friction, 0);
        EXPECT_EQ(m.load, 0.3);
        EXPECT_EQ(m.supply, 48);
        EXPECT_EQ(m.noise, 0);
        EXPECT_EQ(r.options.garbage, 3);
        EXPECT_EQ(r.options.closeAfter, 2);
        EXPECT_EQ(r.options.delayMs, 100);
        EXPECT_EQ(r.options.frameGapMs, 5);
        EXPECT_EQ(r.options.splitGapMs, 40);
        EXPECT_TRUE(r.options.pty);
    }
    {
        // Parameters by their names, as many as given; a live value is none.
        const ParseResult r = ParseOptions(Words("--reject maxcurr --reject=quansu"));
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.options.reject, (std::vector<std::string>{"maxcurr", "quansu"}));
    }
}

// The lines fail for different reasons: numbers out of range (port 70000, card count 0 or 5), text
// where a number belongs, a missing value and unknown words. "--delay 1e3" is refused although it
// reads as a number, and "--adapter=1" counts as unknown because that switch takes no value.
TEST(SimOptions, BadCommandLinesSayWhy) {
    struct Case {
        const char* line;
        const char* mentions;
    };
    const Case cases[] = {
        {"--cards 5", "--cards"},          {"--cards 0", "--cards"},
        {"--tcp 70000", "--tcp"},          {"--tcp -1", "--tcp"},
        {"--tcp", "needs a value"},        {"--tcp abc", "--tcp"},
        {"--seed 1.5", "--seed"},          {"--inductance 0", "--inductance"},
        {"--flux -1", "--flux"},           {"--delay 1e3", "--delay"},
        {"--frobnicate", "unknown"},       {"stray", "unknown"},
        {"--adapter=1", "unknown"},        {"--log", "needs a value"},
        {"--lockstep -1", "--lockstep"},   {"--lockstep", "needs a value"},
        {"--frame-gap -1", "--frame-gap"}, {"--reject speed", "--reject"},
        {"--reject", "needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParseResult r = ParseOptions(Words(c.line));
        // Only a part of the message is looked for, so its wording may change as long as it still
        // names the option or the reason. A line that is accepted leaves the error empty and fails
        // here too.
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
}

// A record is eight leading bytes and then the frame unchanged. The fifth leading byte repeats the
// frame's first byte, 03 here and 01 in the cases of the next test.
TEST(SimOptions, AdapterFormCarriesTheFrameInBytes9To16) {
    EXPECT_EQ(FrameHex(AdapterForm(F("03 8B 60 09 C4 09 FB FF"))),
              "AA 00 00 00 03 08 00 00 03 8B 60 09 C4 09 FB FF");
}

TEST(SimOptions, RepliesShapedByTheSwitches) {
    const std::vector<DeviceFrame> two = {F("01 86 53 54 4F 50 20 20"),
                                          F("01 8A 00 00 00 00 09 01")};
    const std::string a = "01 86 53 54 4F 50 20 20", b = "01 8A 00 00 00 00 09 01";
    const std::string ra = "AA 00 00 00 01 08 00 00 " + a, rb = "AA 00 00 00 01 08 00 00 " + b;
    // Mirrors a Chunk with its bytes as hex text. The times are in microseconds: atUs is when the
    // write is due, lineUs how long it occupies the line, 0 for a write that is not paced. The
    // defaulted comparison lets whole vectors be compared at once.
    struct Write {
        std::int64_t atUs, lineUs;
        std::string bytes;
        bool operator==(const Write&) const = default;
    };
    struct Case {
        const char* what;
        const char* options;
        LinkKind link;
        std::vector<Write> writes;
        int rate = kDefaultLineRate;
    };
    // Switches add up. With a frame gap of 7 and a delay of 3 the frames go at 3000 and 3000 +
    // 7000 = 10000. With gap 5, split at 2 and split gap 9, each frame is split on its own and the
    // gap counts from the last piece before it: 0, 9000, then 9000 + 5000 = 14000, then 23000.
    // Without a frame gap the split counts over the joined 16 bytes, so 16 leaves nothing for a
    // second write. The split gap is 20 ms when not given.
    const Case cases[] = {
        {"plain TCP", "", LinkKind::kTcp, {{0, 0, a + " " + b}}},
        {"plain serial", "", LinkKind::kSerial, {{0, 0, a + " " + b}}},
        {"delayed", "--delay 30", LinkKind::kTcp, {{30000, 0, a + " " + b}}},
        {"split",
         "--split-at 5",
         LinkKind::kTcp,
         {{0, 0, "01 86 53 54 4F"}, {20000, 0, "50 20 20 " + b}}},
        {"split is for TCP only", "--split-at 5", LinkKind::kSerial, {{0, 0, a + " " + b}}},
        {"split past the end", "--split-at 16", LinkKind::kTcp, {{0, 0, a + " " + b}}},
        {"frame gap", "--frame-gap 7 --delay 3", LinkKind::kTcp, {{3000, 0, a}, {10000, 0, b}}},
        {"frame gap and split keep order",
         "--frame-gap 5 --split-at 2 --split-gap 9",
         LinkKind::kTcp,
         {{0, 0, "01 86"},
          {9000, 0, "53 54 4F 50 20 20"},
          {14000, 0, "01 8A"},
          {23000, 0, "00 00 00 00 09 01"}}},
        // 16 bytes of 10 bits: 1389 us at 115200, 16667 us at 9600.
        {"adapter records one by one at the line's rate",
         "--adapter",
         LinkKind::kSerial,
         {{0, 1389, ra}, {1389, 1389, rb}}},
        {"adapter at 9600",
         "--adapter",
         LinkKind::kSerial,
         {{0, 16667, ra}, {16667, 16667, rb}},
         9600},
        {"adapter delayed",
         "--adapter --delay 30",
         LinkKind::kSerial,
         {{30000, 1389, ra}, {31389, 1389, rb}}},
        {"adapter merged", "--adapter --frame-gap 0", LinkKind::kSerial, {{0, 0, ra + " " + rb}}},
        {"adapter with a frame gap",
         "--adapter --frame-gap 7",
         LinkKind::kSerial,
         {{0, 0, ra}, {7000, 0, rb}}},
        {"adapter is for serial only", "--adapter", LinkKind::kTcp, {{0, 0, a + " " + b}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParseResult p = ParseOptions(Words(c.options));
        ASSERT_EQ(p.error, "");
        // ShapeReply takes this state by reference and moves it on when it makes noise, so each
        // case begins with its own.
        std::uint64_t noise = 1;
        const auto chunks = ShapeReply(two, p.options, c.link, noise, c.rate);
        std::vector<Write> got;
        for (const Chunk& ch : chunks) got.push_back({ch.atUs, ch.lineUs, Bytes(ch.bytes)});
        EXPECT_EQ(got, c.writes);
    }
}

TEST(SimOptions, AdapterRecordsNeverOutrunTheLine) {
    const ParseResult p = ParseOptions(Words("--adapter --garbage 5"));
    const std::vector<DeviceFrame> eight(8, F("02 8B 60 09 C4 09 FB FF"));
    // At 128000 a 16-byte record takes exactly 1250 us, at 9600 it takes 16666.7, so both exact
    // and rounded times are covered.
    for (int rate : {9600, 115200, 128000, 256000, 1000000}) {
        SCOPED_TRACE(rate);
        std::uint64_t noise = 1;
        const auto chunks = ShapeReply(eight, p.options, LinkKind::kSerial, noise, rate);
        ASSERT_EQ(chunks.size(), 8u);
        std::int64_t bytes = 0;
        for (const Chunk& c : chunks) {
            // Everything before this write has had its time on the line.
            EXPECT_GE(c.atUs * rate, bytes * 10 * 1000000);
            // Multiplied out instead of divided, so the check itself rounds nothing: time * rate
            // must reach bytes * 10 bits * 1000000. A time rounded down fails, for example 1388 us
            // for 16 bytes at 115200, where 1389 passes.
            EXPECT_GE(c.lineUs * rate, static_cast<std::int64_t>(c.bytes.size()) * 10 * 1000000);
            // Added only after the checks, so that the bound on atUs counts the bytes of earlier
            // writes and not those of this one.
            bytes += static_cast<std::int64_t>(c.bytes.size());
        }
        // 5 bytes of noise and a record of 16.
        EXPECT_EQ(chunks[0].bytes.size(), 21u);  // the noise goes with the first record
    }
}

TEST(SimOptions, GarbageGoesBeforeEachReplyAndNotAlone) {
    const ParseResult p = ParseOptions(Words("--garbage 3"));
    const std::vector<DeviceFrame> one = {F("01 86 53 54 4F 50 20 20")};
    std::uint64_t noise = 42;
    const auto first = ShapeReply(one, p.options, LinkKind::kTcp, noise);
    // The same noise state goes into both calls and is not reset between them; that is what makes
    // the second reply's noise differ from the first's.
    const auto second = ShapeReply(one, p.options, LinkKind::kTcp, noise);
    ASSERT_EQ(first.size(), 1u);
    // 3 bytes of noise and one frame of 8; the frame has to follow the noise unchanged.
    ASSERT_EQ(first[0].bytes.size(), 11u);
    EXPECT_EQ(Bytes({first[0].bytes.begin() + 3, first[0].bytes.end()}), FrameHex(one[0]));
    EXPECT_NE(Bytes({first[0].bytes.begin(), first[0].bytes.begin() + 3}),
              Bytes({second[0].bytes.begin(), second[0].bytes.begin() + 3}));
    EXPECT_TRUE(ShapeReply({}, p.options, LinkKind::kTcp, noise).empty());  // no reply, no noise
}
