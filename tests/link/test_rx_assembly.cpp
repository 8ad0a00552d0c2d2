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
            const Bytes out = rx.Feed(r);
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
        EXPECT_EQ(rx.Feed(c.read), c.frames);
        EXPECT_EQ(rx.pending(), 0u) << "nothing misaligned is kept";
        EXPECT_EQ(rx.Feed(kC), kC) << "the next clean read decodes";
    }
}

TEST(SerialRxAssembler, ClearDropsAHalfFrame) {
    SerialRxAssembler rx;
    EXPECT_TRUE(rx.Feed(Slice(kA, 0, 5)).empty());
    rx.Clear();
    EXPECT_EQ(rx.pending(), 0u);
    EXPECT_EQ(rx.Feed(kB), kB) << "the old half does not shift the new frame";
}

TEST(TakeWholeFrames, KeepsTheStartOfASplitFrameForTheNextRead) {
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
        {"bad header: all of it goes", {Cat({{0x55}, kA, kB})}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pending;
        Bytes got;
        for (const Bytes& r : c.reads) {
            pending.insert(pending.end(), r.begin(), r.end());
            const Bytes out = TakeWholeFrames(pending);
            got.insert(got.end(), out.begin(), out.end());
            EXPECT_LT(pending.size(), 8u);
        }
        EXPECT_EQ(got, c.frames);
        EXPECT_EQ(pending.size(), c.pending);
    }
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
