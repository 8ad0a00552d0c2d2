/*
 * Checks the path between catalogue records and eight-byte device frames in both directions. Byte
 * 0 holds the card, byte 1 is 0x40 plus the group for a write or 0x80 plus the group for a report,
 * and six payload bytes follow. BuildGroupFrame packs the records of a group, while DecodeFrames
 * writes a byte stream into the records and returns a RecordUpdate for each record it filled.
 * Setters and decoding leave their results in the catalogue, so tests that need default values
 * again build a fresh one.
 */
#include <gtest/gtest.h>

#include "catalogue/conversion.h"
#include "link/frames.h"

using namespace qn;

namespace {

// Takes int so that a caller can mix hex numbers, characters and sums such as 0x80 + c.group in
// one list; a list of bytes would reject the sum as a narrowing conversion. The cast keeps the low
// eight bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<std::uint8_t> out;
    for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// GoogleTest builds a new fixture for each test, so cat starts from the standard defaults every
// time and values set in one test cannot leak into the next.
struct FramesTest : testing::Test {
    Catalogue cat = Catalogue::Standard();
    // Dereferences without a check, so the address must belong to a record. ByAddress gives null
    // for a subindex that has none, which is why the round trip at the end calls it directly.
    TQNvarobj& rec(int card, int group, int sub) { return *cat.ByAddress(card, group, sub); }
    // Decoding writes into cat, so a test can look at the returned updates and at rec()
    // afterwards. The record pointers in the updates point into cat as well.
    std::vector<RecordUpdate> decode(const std::vector<std::uint8_t>& b) {
        return DecodeFrames(cat, b, '.');
    }
};

}  // namespace

// Packs groups of an untouched catalogue, so a changed default shows here as well as a changed
// layout. Words go low byte first: DC 05 is 0x05DC = 1500. The group is added to 0x40, so group 48
// gives 0x70.
TEST_F(FramesTest, PacksGroupsWithDefaults) {
    struct Case {
        int card, group;
        const char* hex;
    };
    const Case cases[] = {
        {1, 0, "01 40 11 00 DC 05 00 00"},
        {2, 48, "02 70 00 00 00 00 08 03"},
        {1, 2, "01 42 03 18 0F 00 00 00"},
        {4, 3, "04 43 03 30 0C 00 00 00"},  // iniangle 3120 = 0x0C30
        {1, 1, "01 41 01 00 00 00 00 00"},
        {3, 5, "03 45 31 30 31 4D 4F 54"},  // "101" + "MOT"
        {1, 7, "01 47 00 00 00 00 00 00"},  // a group without records packs nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(FrameHex(BuildGroupFrame(cat, c.card, c.group)), c.hex);
    }
}

// The first two records of group 0 share payload byte 0: poweronrun is the high nibble and
// progcontrl the low one. An unparsable value ends the packing at that point instead of counting
// as zero and going on.
TEST_F(FramesTest, NibblesTextAndUnparsableValues) {
    struct Case {
        const char* poweronrun;
        const char* progcontrl;
        const char* hex;
    };
    // 17 is 0x11 and 31 is 0x1F, so their nibbles become 1 and F. With "x" even the default word
    // DC 05 is absent, because the build ended before reaching it; with "y" the high nibble 1 was
    // already placed and stays.
    const Case nibbles[] = {
        {"0", "1", "01 40 01 00 DC 05 00 00"},
        {"17", "0", "01 40 10 00 DC 05 00 00"},  // a nibble keeps its low four bits
        {"15", "31", "01 40 FF 00 DC 05 00 00"},
        {"x", "1", "01 40 00 00 00 00 00 00"},  // the first value ends the build
        {"1", "y", "01 40 10 00 00 00 00 00"},  // packed so far, zeros after
    };
    for (const Case& c : nibbles) {
        SCOPED_TRACE(c.hex);
        // Both records are set in each round, since they live in the fixture's catalogue and would
        // otherwise still hold the text of the round before.
        rec(1, 0, 0).setValue(c.poweronrun);
        rec(1, 0, 1).setValue(c.progcontrl);
        EXPECT_EQ(FrameHex(BuildGroupFrame(cat, 1, 0)), c.hex);
    }

    // The one-byte value leaves no gap: the default unit "MOT" starts in the second payload byte,
    // and the two spare bytes at the end are zero.
    rec(1, 5, 0).setValue("1");
    EXPECT_EQ(FrameHex(BuildGroupFrame(cat, 1, 5)), "01 45 31 4D 4F 54 00 00");

    // -150 is 0xFF6A in 16 bits, hence 6A FF with the low byte first.
    rec(1, 0, 3).setValue("-150");  // a word keeps its low 16 bits
    // The last nibble case left "y" in progcontrl. Without these two resets the build would end
    // there and the word would not be packed.
    rec(1, 0, 0).setValue("1");
    rec(1, 0, 1).setValue("1");
    EXPECT_EQ(FrameHex(BuildGroupFrame(cat, 1, 0)), "01 40 11 00 6A FF 00 00");
}

TEST_F(FramesTest, CommandFrames) {
    EXPECT_EQ(FrameHex(CommandFrame(1, fc::kRunStop, fc::kStart, 0, 0, 0)),
              "01 46 FF 00 00 00 00 00");
    EXPECT_EQ(FrameHex(CommandFrame(2, fc::kRead, kReadAllParameters, 0, 0, 0)),
              "02 88 64 00 00 00 00 00");
    // Three different arguments show that they land in bytes 3, 4 and 5 in the order given, and
    // that bytes 6 and 7 stay zero.
    EXPECT_EQ(FrameHex(CommandFrame(3, fc::kRead, kReadLive, 1, 2, 3)), "03 88 08 01 02 03 00 00");
    const DeviceFrame r = RestoreDefaultsFrame(3);
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[1], 0x41);
    EXPECT_EQ(r[2], 3);
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(r[4], kRestoreMarker[0]);
    EXPECT_EQ(r[5], kRestoreMarker[1]);
    EXPECT_EQ(r[6], 0);
    EXPECT_EQ(r[7], 0);
}

// Each pair of payload bytes is one word, low byte first: 60 09 is 0x0960 = 2400, shown as
// "24.00". Only the records of card 2 may change, as byte 0 names that card.
TEST_F(FramesTest, DecodesGroup11ForTheRightCard) {
    const auto u = decode(Bytes({0x02, 0x8B, 0x60, 0x09, 0xC4, 0x09, 0xFB, 0xFF}));
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0].record, &rec(2, 11, 0));
    EXPECT_EQ(rec(2, 11, 0).value, "2400");
    EXPECT_EQ(rec(2, 11, 1).value, "2500");
    // The record stores the word unsigned, while its text reads the same bits as signed
    // hundredths: 0xFFFB is 65531 stored and -5 signed, shown as "-0.05".
    EXPECT_EQ(rec(2, 11, 2).value, "65531");
    EXPECT_EQ(u[0].text, "24.00");
    EXPECT_EQ(u[1].text, "25.00");
    EXPECT_EQ(u[2].text, "-0.05");
    for (const auto& x : u) {
        EXPECT_EQ(x.card, 2);
        EXPECT_EQ(x.group, 11);
        EXPECT_FALSE(x.setUnit);  // column 3 keeps "A" / "V"
    }
    EXPECT_EQ(u[2].subindex, 2);
    EXPECT_EQ(rec(1, 11, 0).value, "0");  // card 1 untouched
    // Each value also as itself: the raw word and the number the text shows.
    const std::pair<std::int64_t, double> values[] = {{2400, 24.0}, {2500, 25.0}, {65531, -0.05}};
    for (std::size_t i = 0; i < u.size(); ++i) {
        EXPECT_EQ(u[i].raw, values[i].first);
        // An ASSERT, because the next line dereferences the optional and an empty one must end the
        // test first.
        ASSERT_TRUE(u[i].number.has_value());
        EXPECT_DOUBLE_EQ(*u[i].number, values[i].second);
    }
}

// The six payload bytes split into three for the value and three for the unit, and both come from
// the one record of the group, so a single update carries them.
TEST_F(FramesTest, DecodesTextGroup) {
    const auto u = decode(Bytes({0x01, 0x86, 0x52, 0x55, 0x4E, 0x49, 0x4E, 0x47}));
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(rec(1, 6, 0).value, "RUN");
    EXPECT_EQ(rec(1, 6, 0).unit, "ING");
    EXPECT_EQ(u[0].text, "RUN");
    EXPECT_FALSE(u[0].number.has_value()) << "a text is no number";
    EXPECT_TRUE(u[0].setUnit);
    EXPECT_EQ(u[0].unit, "ING");

    // Zero padding ends a field.
    decode(Bytes({0x01, 0x86, 0x53, 0x54, 0x00, 0x4F, 0x4B, 0x00}));
    // The shorter text replaces the whole field. Had it been laid over the earlier "RUN", the
    // value would read "STN".
    EXPECT_EQ(rec(1, 6, 0).value, "ST");
    EXPECT_EQ(rec(1, 6, 0).unit, "OK");
}

// Text records travel as GBK bytes: three bytes of value, three of unit.
TEST_F(FramesTest, TextsArePackedAndUnpackedAsGbk) {
    // Some cases run one way because packing loses the border between value and unit. "版" and "中"
    // pack to B0 E6 D6 D0, but unpacking cuts after the third byte and would split the second
    // character.
    enum Way { kBoth, kPackOnly, kUnpackOnly };
    struct Case {
        const char* what;
        Way way;
        const char* value;
        const char* unit;
        std::vector<std::uint8_t> payload;
    };
    // The payload has six bytes for both fields together. "版本" takes four of them, so "MOT" is cut
    // to "MO". In "123" with "MO版" one byte is left, too few for the two-byte character, so it
    // becomes zero instead of half a character.
    const Case cases[] = {
        {"ASCII", kBoth, "RUN", "ING", {0x52, 0x55, 0x4E, 0x49, 0x4E, 0x47}},
        {"a Chinese character and a digit",
         kBoth,
         "版1",
         "MOT",
         {0xB0, 0xE6, 0x31, 0x4D, 0x4F, 0x54}},
        {"the unit follows the value straight on",
         kPackOnly,
         "版",
         "中",
         {0xB0, 0xE6, 0xD6, 0xD0, 0x00, 0x00}},
        {"a zero ends a field", kUnpackOnly, "版", "中", {0xB0, 0xE6, 0x00, 0xD6, 0xD0, 0x00}},
        {"the euro sign of code page 936",
         kBoth,
         "€12",
         "MOT",
         {0x80, 0x31, 0x32, 0x4D, 0x4F, 0x54}},
        {"a short value, zeros after", kPackOnly, "1", "MOT", {0x31, 0x4D, 0x4F, 0x54, 0x00, 0x00}},
        {"two characters fill four bytes",
         kPackOnly,
         "版本",
         "MOT",
         {0xB0, 0xE6, 0xB1, 0xBE, 0x4D, 0x4F}},
        {"a character that would be cut is left out",
         kPackOnly,
         "123",
         "MO版",
         {0x31, 0x32, 0x33, 0x4D, 0x4F, 0x00}},
        {"a character GBK lacks is one '?'",
         kPackOnly,
         "😀1",
         "MOT",
         {0x3F, 0x31, 0x4D, 0x4F, 0x54, 0x00}},
        {"control bytes show as '?'",
         kUnpackOnly,
         "版",
         "?? ",
         {0xB0, 0xE6, 0x00, 0x01, 0x7F, 0x20}},
        {"a lead byte without its trail byte",
         kUnpackOnly,
         "?12",
         "MOT",
         {0xB0, 0x31, 0x32, 0x4D, 0x4F, 0x54}},
        {"a lead byte at the end of the value",
         kUnpackOnly,
         "12?",
         "MOT",
         {0x31, 0x32, 0xB0, 0x4D, 0x4F, 0x54}},
        {"a byte that starts no character",
         kUnpackOnly,
         "?AB",
         "?",
         {0xFF, 0x41, 0x42, 0xFE, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a write frame, 0x40 + 5, to compare with what BuildGroupFrame gives for card
        // 1.
        std::vector<std::uint8_t> frame = {0x01, 0x45};
        frame.insert(frame.end(), c.payload.begin(), c.payload.end());
        if (c.way != kUnpackOnly) {
            Catalogue fresh = Catalogue::Standard();
            fresh.ByAddress(1, 5, 0)->setValue(c.value);
            fresh.ByAddress(1, 5, 0)->setUnit(c.unit);
            EXPECT_EQ(FrameHex(BuildGroupFrame(fresh, 1, 5)), FrameHex(frame));
        }
        if (c.way != kPackOnly) {
            Catalogue fresh = Catalogue::Standard();
            // The payload stays the same and only the code turns into the report code 0x80 + 5,
            // because DecodeFrames stops at a code below 0x80.
            frame[1] = 0x85;
            const auto u = DecodeFrames(fresh, frame, '.');
            ASSERT_EQ(u.size(), 1u);
            EXPECT_EQ(u[0].text, c.value);
            EXPECT_EQ(u[0].unit, c.unit);
            // The decoding catalogue is a fresh one, so these texts can only come from the frame
            // and not from the values set for packing.
            EXPECT_EQ(fresh.ByAddress(1, 5, 0)->value, c.value);
            EXPECT_EQ(fresh.ByAddress(1, 5, 0)->unit, c.unit);
        }
    }
}

// Hand-written frames against the catalogue's table of which record fills
// which payload byte: a wrong offset shows here, where a round trip through
// the same table could not see it. Payload bytes 01 02 03 04 05 06 make
// every byte and every word distinct.
TEST_F(FramesTest, EveryLiveGroupDecodesFromItsOwnBytes) {
    struct Expect {
        int row;  // live grid row, naming the record
        const char* value;
    };
    struct Case {
        int group;
        std::vector<Expect> records;
    };
    // Words: 02 01 = 513, 04 03 = 1027, 06 05 = 1541.
    const Case cases[] = {
        {10, {{3, "1"}, {2, "2"}, {21, "3"}, {22, "4"}, {6, "1541"}}},  // runmode errcode ...
        {11, {{7, "513"}, {8, "1027"}, {9, "1541"}}},                   // busvol buscurr ucurr
        {12, {{10, "513"}, {11, "1027"}}},                              // vcurr xiangvl
        {13, {{12, "513"}, {13, "3"}}},                                 // vcurr wcurr
        {14, {{14, "513"}, {15, "1027"}, {16, "1541"}}},                // vd vq vs
        {15, {{17, "513"}, {18, "1027"}, {19, "1541"}}},                // idcur iqcur idset
        {16, {{20, "513"}, {5, "1027"}, {4, "5"}}},                     // iqset speed stu
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group);
        Catalogue fresh = Catalogue::Standard();
        // Group 16 arrives with the code 0x90, for example. Card 3 is used throughout, and the
        // rows below are looked up for the same card.
        const auto u = DecodeFrames(
            fresh, Bytes({0x03, 0x80 + c.group, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}), '.');
        ASSERT_EQ(u.size(), c.records.size());
        // Walks the whole live grid and not just the expected rows, so a payload byte that also
        // lands in a record of another group is caught.
        for (int row = 1; row <= 22; ++row) {
            const TQNvarobj* r = fresh.ByRow(3, row, kLive);
            ASSERT_TRUE(r);
            SCOPED_TRACE(testing::Message() << "row " << row << " " << r->name);
            const char* want = row == 1 ? "RUN" : "0";  // untouched records keep their defaults
            for (const Expect& e : c.records)
                if (e.row == row) want = e.value;
            EXPECT_EQ(r->value, want);
        }
        for (const RecordUpdate& x : u) EXPECT_EQ(x.record->group, c.group);
    }
    // Group 6 is the card's state as text.
    Catalogue fresh = Catalogue::Standard();
    DecodeFrames(fresh, Bytes({0x03, 0x86, 'S', 'T', 'O', 'P', ' ', ' '}), '.');
    EXPECT_EQ(fresh.ByRow(3, 1, kLive)->value, "STO");
    // Spaces are text and stay in the unit, unlike zero bytes, which end a field.
    EXPECT_EQ(fresh.ByRow(3, 1, kLive)->unit, "P  ");
}

// Sets each record to a value whose bytes differ from its neighbours', so a swapped or shifted
// field changes the hex. A default of zero would hide such a mistake.
TEST_F(FramesTest, ParameterGroupsPackNonZeroValuesAtTheirBytes) {
    struct Case {
        int group;
        std::vector<std::pair<int, const char*>> values;  // subindex, raw value
        const char* hex;
    };
    // A word need not start at an even offset: in group 4 it follows a single byte, so 13398 =
    // 0x3456 fills payload bytes 1 and 2 as 56 34.
    const Case cases[] = {
        // outvol 0x12, quansu "限制圈数" 0x3456, quansu "VF电压" 0x78
        {4, {{0, "18"}, {1, "13398"}, {2, "120"}}, "02 44 12 56 34 78 00 00"},
        // spkp 0x1234, spki 0x5678
        {49, {{0, "4660"}, {1, "22136"}}, "02 71 34 12 78 56 00 00"},
        // iqkp 0x0102, iqki 0x0304, sptim 5, iqtim 6
        {48, {{0, "258"}, {1, "772"}, {2, "5"}, {3, "6"}}, "02 70 02 01 04 03 05 06"},
        // motpolar, maxvol, maxcurr, lmtcurr
        {2, {{0, "1"}, {1, "2"}, {2, "3"}, {3, "4"}}, "02 42 01 02 03 04 00 00"},
        // rdcpolar 7, iniangle 0x0908
        {3, {{0, "7"}, {1, "2312"}}, "02 43 07 08 09 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        Catalogue fresh = Catalogue::Standard();
        // Records are addressed by subindex because a name need not be unique: group 4 has two
        // called quansu.
        for (const auto& [sub, v] : c.values) fresh.ByAddress(2, c.group, sub)->setValue(v);
        EXPECT_EQ(FrameHex(BuildGroupFrame(fresh, 2, c.group)), c.hex);
    }
}

// 0x11 gives 1 to both nibbles, the byte 02 goes to subindex 2, and the word 0x0096 = 150 goes to
// subindex 3, where it is shown as "1.50".
TEST_F(FramesTest, Group0DecodesTheModeBeforeTheParameter) {
    const auto u = decode(Bytes({0x01, 0x80, 0x11, 0x02, 0x96, 0x00, 0x00, 0x00}));
    ASSERT_EQ(u.size(), 4u);
    EXPECT_EQ(rec(1, 0, 0).value, "1");
    EXPECT_EQ(rec(1, 0, 1).value, "1");
    EXPECT_EQ(rec(1, 0, 2).value, "2");
    EXPECT_EQ(rec(1, 0, 3).value, "150");
    EXPECT_EQ(u[3].text, "1.50");
    // Unlike the live values of group 11, this parameter's update also carries a unit.
    EXPECT_TRUE(u[3].setUnit);
    EXPECT_EQ(u[3].unit, "A");
    EXPECT_FALSE(u[2].setUnit);
}

// DecodeFrames takes eight bytes at a time and stops at the first frame whose card byte or code it
// rejects. It does not search for a later good frame, and a tail shorter than eight bytes is left
// undecoded.
TEST_F(FramesTest, StopRules) {
    const std::vector<std::uint8_t> good11 = {0x01, 0x8B, 0x10, 0x00, 0x20, 0x00, 0x30, 0x00};
    const std::vector<std::uint8_t> good12 = {0x01, 0x8C, 0x40, 0x00, 0x50, 0x00, 0x00, 0x00};
    auto cat2 = [&](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int frames;
        const char* busvol;  // card 1 busvol after
        const char* vcurr;   // card 1 vcurr after
    };
    // good12 behind a doubtful frame acts as the probe: vcurr becomes "64" (0x40) if decoding went
    // on and stays "0" if it stopped. The echoed read request does not stop it and counts as a
    // frame, hence 2.
    const Case cases[] = {
        {"two frames and 4 bytes", cat2({good11, good12, {1, 2, 3, 4}}), 2, "16", "64"},
        {"bad card byte first", cat2({{5, 0x8B, 1, 0, 0, 0, 0, 0}, good12}), 0, "0", "0"},
        {"card byte 0", cat2({{0, 0x8B, 1, 0, 0, 0, 0, 0}, good12}), 0, "0", "0"},
        {"code below 0x80 after a good frame", cat2({good11, {1, 0x45, 0, 0, 0, 0, 0, 0}, good12}),
         1, "16", "0"},
        {"read request echoed back", cat2({{3, 0x88, 8, 0, 0, 0, 0, 0}, good12}), 2, "0", "64"},
        {"fewer than 8 bytes", {1, 0x8B, 1, 0, 0}, 0, "0", "0"},
        {"empty", {}, 0, "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue fresh = Catalogue::Standard();
        std::vector<RecordUpdate> out;
        // This overload returns the number of frames taken, which can differ from the number of
        // updates in out: an echoed request counts here but adds no update.
        EXPECT_EQ(DecodeFrames(fresh, c.bytes, '.', out), c.frames);
        EXPECT_EQ(fresh.ByAddress(1, 11, 0)->value, c.busvol);
        EXPECT_EQ(fresh.ByAddress(1, 12, 0)->value, c.vcurr);
    }
}

// The read code 0x88 lies in the same range as the report codes, so an echo passes the check for
// 0x80. It must still leave the records of all four cards as they were.
TEST_F(FramesTest, EchoedReadRequestChangesNothing) {
    std::vector<std::string> before;
    for (int card = 1; card <= 4; ++card)
        for (const auto& [k, r] : cat.AddressIndex(card))
            before.push_back(r->value + "|" + r->unit);
    const auto u =
        decode(Bytes({0x03, 0x88, 0x08, 0, 0, 0, 0, 0, 0x01, 0x88, 0x64, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(u.empty());
    // Runs on across the cards in the order in which the snapshot was taken, so the two walks must
    // stay alike.
    std::size_t i = 0;
    for (int card = 1; card <= 4; ++card)
        for (const auto& [k, r] : cat.AddressIndex(card))
            EXPECT_EQ(r->value + "|" + r->unit, before[i++]);
}

// Goes two ways for each group: a report frame through DecodeFrames, and a write frame straight
// through UnpackGroup, which is told the card and group by its caller.
TEST_F(FramesTest, ReportsAndWritesShareThePacking) {
    // What one catalogue packs, another unpacks to the same values, for every parameter group.
    rec(2, 2, 0).setValue("4");
    rec(2, 2, 3).setValue("125");
    rec(2, 3, 1).setValue("40000");
    rec(2, 0, 0).setValue("0");
    rec(2, 0, 1).setValue("1");
    rec(2, 0, 2).setValue("2");
    // The unsigned form of -150. Decoding stores words unsigned, so "-150" here would come back as
    // "65386" and fail the comparison of texts.
    rec(2, 0, 3).setValue("65386");
    rec(2, 48, 0).setValue("1800");
    rec(2, 48, 1).setValue("100");
    rec(2, 49, 0).setValue("500");
    rec(2, 4, 1).setValue("65535");
    // Exactly three bytes, so that the unit starts where unpacking expects it. A shorter value
    // would pull the unit forward and the fields would not come back the same.
    rec(2, 5, 0).setValue("2A7");
    rec(2, 5, 0).setUnit("XYZ");
    Catalogue other = Catalogue::Standard();
    for (int g : kParameterGroups) {
        SCOPED_TRACE(g);
        const DeviceFrame f = PackGroup(cat, 2, g, static_cast<std::uint8_t>(fc::kReport + g));
        DecodeFrames(other, f, '.');
        Catalogue third = Catalogue::Standard();
        const DeviceFrame w = BuildGroupFrame(cat, 2, g);
        EXPECT_GT(UnpackGroup(third, 2, g, w), 0);
        for (int sub = 0; sub <= 5; ++sub) {
            const TQNvarobj* a = cat.ByAddress(2, g, sub);
            const TQNvarobj* b = other.ByAddress(2, g, sub);
            // Not every subindex from 0 to 5 has a record. The other two catalogues are built the
            // same way, so a record found here exists in them too and needs no check of its own.
            if (!a) continue;
            EXPECT_EQ(a->value, b->value) << a->name;
            EXPECT_EQ(a->unit, b->unit) << a->name;
            EXPECT_EQ(a->value, third.ByAddress(2, g, sub)->value) << a->name;
        }
    }
}
