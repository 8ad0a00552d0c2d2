// Gathering received bytes into whole frames: the serial path with its
// header check and the adapter's 16-byte records, the network path that
// keeps a split frame until it is whole, and the serial rate table.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/baud_rate.h"
#include "link/rx_assembly.h"

using namespace qn;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A report frame of `card` with a payload that marks it: n, n+1, ...
Bytes Frame(std::uint8_t card, std::uint8_t code, std::uint8_t n) {
    return {card,
            code,
            n,
            static_cast<std::uint8_t>(n + 1),
            static_cast<std::uint8_t>(n + 2),
            static_cast<std::uint8_t>(n + 3),
            static_cast<std::uint8_t>(n + 4),
            static_cast<std::uint8_t>(n + 5)};
}

// The adapter's form: marker, four identifier bytes, length, two spare, frame.
Bytes Record(const Bytes& frame) {
    Bytes r = {0xAA, 0, 0, 0, frame[0], 8, 0, 0};
    r.insert(r.end(), frame.begin(), frame.end());
    return r;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + n)));
}

const Bytes kA = Frame(1, 0x8B, 0x10);
const Bytes kB = Frame(2, 0x86, 0x20);
const Bytes kC = Frame(4, 0xB1, 0x30);

}  // namespace

TEST(SerialRxAssembler, GathersWholeFramesFromReadsOfAnySize) {
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        Bytes frames;         // all that leaves, in order
        std::size_t pending;  // what stays after the last read
    };
    const Bytes ab = Cat({kA, kB});
    const Bytes rec2 = Cat({Record(kA), Record(kB)});
    const Bytes rec3 = Cat({Record(kA), Record(kB), Record(kC)});
    const Case cases[] = {
        {"one frame, one read", {kA}, kA, 0},
        {"5 then 11 bytes: nothing, then both frames", {Slice(ab, 0, 5), Slice(ab, 5, 11)}, ab, 0},
        {"12 bytes: one frame out, 4 kept", {Cat({kA, Slice(kB, 0, 4)})}, kA, 4},
        {"byte by byte",
         [&] {
             std::vector<Bytes> r;
             for (std::uint8_t b : ab) r.push_back({b});
             return r;
         }(),
         ab, 0},
        {"a record in one read", {Record(kA)}, kA, 0},
        {"a record split 3 + 13", {Slice(Record(kA), 0, 3), Slice(Record(kA), 3, 13)}, kA, 0},
        {"a record split 9 + 7", {Slice(Record(kA), 0, 9), Slice(Record(kA), 9, 7)}, kA, 0},
        {"a record of 8 bytes waits for its second half", {Slice(Record(kA), 0, 8)}, {}, 8},
        {"two records in one read", {rec2}, ab, 0},
        {"three records across reads of 20, 20, 8",
         {Slice(rec3, 0, 20), Slice(rec3, 20, 20), Slice(rec3, 40, 8)},
         Cat({kA, kB, kC}),
         0},
        {"a plain frame, then a record, in one read", {Cat({kA, Record(kB)})}, ab, 0},
        {"a record, then a plain frame, in one read", {Cat({Record(kA), kB})}, ab, 0},
        {"bytes 0x00, 0x3D and 0xAA inside a frame stay as they are",
         {{1, 0x80, 0x00, 0x3D, 0xAA, 0x00, 0xFF, 0x3D}},
         {1, 0x80, 0x00, 0x3D, 0xAA, 0x00, 0xFF, 0x3D},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialRxAssembler rx;
        Bytes got;
        for (const Bytes& r : c.reads) {
            const Bytes out = rx.Feed(r, 0);
            EXPECT_EQ(out.size() % 8, 0u);
            got.insert(got.end(), out.begin(), out.end());
            EXPECT_LT(rx.pending(), 16u) << "never more than one partial record";
        }
        EXPECT_EQ(got, c.frames);
        EXPECT_EQ(rx.pending(), c.pending);
    }
}

// Frames have no checksum: a buffer whose frame does not start with a card
// and a report code has lost its alignment, and nothing of it is decoded.
TEST(SerialRxAssembler, DropsWhatHasLostItsAlignmentAndStartsAfreshWithTheNextRead) {
    struct Case {
        const char* name;
        Bytes read;
        Bytes frames;
    };
    const Case cases[] = {
        {"card 0", Cat({Frame(0, 0x80, 1), kA}), {}},
        {"card 5", Cat({Frame(5, 0x80, 1), kA}), {}},
        {"code below 0x80", Cat({Frame(1, 0x7F, 1), kA}), {}},
        {"three stray bytes before the frames", Cat({{0x07, 0x41, 0x13}, kA, kB}), {}},
        {"a good frame, then a bad one, then a good one", Cat({kA, Frame(1, 0x46, 0), kB}), kA},
        {"a record whose frame has card 9", Record(Frame(9, 0x80, 1)), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialRxAssembler rx;
        EXPECT_EQ(rx.Feed(c.read, 0), c.frames);
        EXPECT_EQ(rx.pending(), 0u) << "nothing misaligned is kept";
        EXPECT_EQ(rx.Feed(kC, 0), kC) << "the next clean read decodes";
    }
}

TEST(SerialRxAssembler, ClearDropsAHalfFrame) {
    SerialRxAssembler rx;
    EXPECT_TRUE(rx.Feed(Slice(kA, 0, 5), 0).empty());
    rx.Clear();
    EXPECT_EQ(rx.pending(), 0u);
    EXPECT_EQ(rx.Feed(kB, 0), kB) << "the old half does not shift the new frame";
}

TEST(NetworkRxAssembler, KeepsTheStartOfASplitFrameForTheNextRead) {
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        Bytes frames;
        std::size_t pending;
    };
    const Bytes abc = Cat({kA, kB, kC});
    const Case cases[] = {
        {"a frame split 5 + 3", {Slice(kA, 0, 5), Slice(kA, 5, 3)}, kA, 0},
        {"two frames and a 3-byte tail", {Slice(abc, 0, 19)}, Cat({kA, kB}), 3},
        {"split 7 + 10 + 7", {Slice(abc, 0, 7), Slice(abc, 7, 10), Slice(abc, 17, 7)}, abc, 0},
        {"bad header first: all of the read goes", {Cat({{0x55}, kA, kB})}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkRxAssembler rx;
        Bytes got;
        for (const Bytes& r : c.reads) {
            const Bytes out = rx.Feed(r, 0);
            got.insert(got.end(), out.begin(), out.end());
            EXPECT_LT(rx.pending(), 8u);
        }
        EXPECT_EQ(got, c.frames);
        EXPECT_EQ(rx.pending(), c.pending);
    }
}

// One read per row: the frames before a header no card sends are applied;
// that frame and the rest of its read are dropped, and the next read starts
// afresh. The serial path does the same.
TEST(RxAssemblers, FramesBeforeABadHeaderInTheSameReadAreHandedOn) {
    struct Case {
        const char* name;
        Bytes read;
        Bytes frames;
    };
    const Bytes echoedStart = {0x01, 0x46, 0xFF, 0, 0, 0, 0, 0};
    const Bytes setpoint = {0x01, 0x45, 0x00, 0xDC, 0x05, 0, 0, 0};
    const Case cases[] = {
        {"A, then a card-5 frame", Cat({kA, Frame(5, 0x80, 1)}), kA},
        {"A, an echoed 01 46 FF, B", Cat({kA, echoedStart, kB}), kA},
        {"A, B, a 0x45 frame", Cat({kA, kB, setpoint}), Cat({kA, kB})},
        {"A, B, a 0x45 frame, C", Cat({kA, kB, setpoint, kC}), Cat({kA, kB})},
        {"a bad frame first", Cat({setpoint, kA}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkRxAssembler net;
        EXPECT_EQ(net.Feed(c.read, 0), c.frames) << "network";
        EXPECT_EQ(net.pending(), 0u);
        EXPECT_EQ(net.Feed(kC, 0), kC) << "the next read decodes";
        SerialRxAssembler serial;
        EXPECT_EQ(serial.Feed(c.read, 0), c.frames) << "serial";
        EXPECT_EQ(serial.Feed(kC, 0), kC);
    }
}

// Two stray bytes, then a whole frame some time later: bytes older than
// 500 ms never start a frame, and the whole frame then comes out as sent.
// Sooner, the two bytes may be the start of a frame split across reads and
// are joined (no checksum can tell).
TEST(RxAssemblers, AStartOfAFrameOlderThan500MsIsDroppedWhenTheNextBytesCome) {
    struct Case {
        std::int64_t laterMs;
        bool joined;
    };
    const Case cases[] = {{0, true},    {400, true},  {500, true},
                          {501, false}, {600, false}, {5000, false}};
    const Bytes stray = {0x02, 0x8A};
    const Bytes frame = kA;
    const Bytes joined = Cat({stray, Slice(frame, 0, 6)});
    for (const bool records : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.laterMs << " ms later" << (records ? ", adapter records" : ""));
            const std::int64_t t0 = 1'000'000;
            const Bytes whole = records ? Record(frame) : frame;
            const Bytes first = records ? Slice(Record(frame), 0, 2) : stray;
            const Bytes want = !c.joined ? frame : records ? Bytes{} : joined;
            // Joined, the record's frame would start with a spare byte 00:
            // no card, so it goes whole.
            const std::size_t left = c.joined && !records ? 2 : 0;

            SerialRxAssembler serial;
            EXPECT_TRUE(serial.Feed(first, t0).empty());
            EXPECT_EQ(serial.Feed(whole, t0 + c.laterMs), want) << "serial";
            EXPECT_EQ(serial.pending(), left) << "serial";
            if (records) continue;  // the network carries plain frames only

            NetworkRxAssembler net;
            EXPECT_TRUE(net.Feed(first, t0).empty());
            EXPECT_EQ(net.Feed(whole, t0 + c.laterMs), want) << "network";
            EXPECT_EQ(net.pending(), left) << "network";
        }
    }
}

// Ageing counts from the oldest byte held, and only bytes that arrived
// together are ever kept together: a frame or record whole in one read is
// never cut, however late.
TEST(RxAssemblers, AgeingNeverCutsWhatArrivedTogether) {
    SerialRxAssembler serial;
    NetworkRxAssembler net;
    // A frame dribbling in over 600 ms is no frame: its last piece finds
    // the first older than 500 ms, and starts afresh.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(serial.Feed(Slice(kA, 2 * i, 2), 200 * i).empty()) << i;
        EXPECT_TRUE(net.Feed(Slice(kA, 2 * i, 2), 200 * i).empty()) << i;
    }
    EXPECT_EQ(serial.pending(), 2u);
    EXPECT_EQ(net.pending(), 2u);
    // A whole frame and the start of the next in one read: the tail ages
    // from this read, not from the old bytes it followed.
    serial.Clear();
    net.Clear();
    EXPECT_TRUE(serial.Feed(Slice(kB, 0, 3), 0).empty());
    EXPECT_EQ(serial.Feed(Cat({Slice(kB, 3, 5), Slice(kC, 0, 4)}), 450), kB);
    EXPECT_EQ(serial.Feed(Slice(kC, 4, 4), 900), kC) << "450 ms after its start";
    EXPECT_TRUE(net.Feed(Slice(kB, 0, 3), 0).empty());
    EXPECT_EQ(net.Feed(Cat({Slice(kB, 3, 5), Slice(kC, 0, 4)}), 450), kB);
    EXPECT_EQ(net.Feed(Slice(kC, 4, 4), 900), kC);
    // Records and frames that come whole come out whole, hours apart.
    EXPECT_EQ(serial.Feed(Cat({Record(kA), kB}), 10'000'000), Cat({kA, kB}));
    EXPECT_EQ(net.Feed(Cat({kA, kB}), 10'000'000), Cat({kA, kB}));
}

TEST(BaudRateFromText, StandardRatesByNameAndOtherwise9600) {
    struct Case {
        const char* text;
        int rate;
    };
    const Case cases[] = {
        {"115200", 115200}, {"9600", 9600},   {"110", 110},     {"256000", 256000},
        {"56000", 56000},   {"abc", 9600},    {"", 9600},       {" 9600", 9600},
        {"115200 ", 9600},  {"230400", 9600}, {"0x2580", 9600}, {"-9600", 9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BaudRateFromText(c.text), c.rate);
    }
}
