#include <gtest/gtest.h>

#include "catalogue/conversion.h"
#include "link/frames.h"

using namespace qn;

namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<std::uint8_t> out;
    for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

struct FramesTest : testing::Test {
    Catalogue cat = Catalogue::Standard();
    TQNvarobj& rec(int card, int group, int sub) { return *cat.ByAddress(card, group, sub); }
    std::vector<RecordUpdate> decode(const std::vector<std::uint8_t>& b) {
        return DecodeFrames(cat, b, '.');
    }
};

}  // namespace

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

TEST_F(FramesTest, NibblesTextAndUnparsableValues) {
    struct Case {
        const char* poweronrun;
        const char* progcontrl;
        const char* hex;
    };
    const Case nibbles[] = {
        {"0", "1", "01 40 01 00 DC 05 00 00"},
        {"17", "0", "01 40 10 00 DC 05 00 00"},  // a nibble keeps its low four bits
        {"15", "31", "01 40 FF 00 DC 05 00 00"},
        {"x", "1", "01 40 00 00 00 00 00 00"},  // the first value ends the build
        {"1", "y", "01 40 10 00 00 00 00 00"},  // packed so far, zeros after
    };
    for (const Case& c : nibbles) {
        SCOPED_TRACE(c.hex);
        rec(1, 0, 0).setValue(c.poweronrun);
        rec(1, 0, 1).setValue(c.progcontrl);
        EXPECT_EQ(FrameHex(BuildGroupFrame(cat, 1, 0)), c.hex);
    }

    rec(1, 5, 0).setValue("1");
    EXPECT_EQ(FrameHex(BuildGroupFrame(cat, 1, 5)), "01 45 31 4D 4F 54 00 00");
    rec(1, 5, 0).setValue("版本");  // no ASCII: sent as '?', never a wrong byte
    EXPECT_EQ(FrameHex(BuildGroupFrame(cat, 1, 5)), "01 45 3F 3F 4D 4F 54 00");

    rec(1, 0, 3).setValue("-150");  // a word keeps its low 16 bits
    rec(1, 0, 0).setValue("1");
    rec(1, 0, 1).setValue("1");
    EXPECT_EQ(FrameHex(BuildGroupFrame(cat, 1, 0)), "01 40 11 00 6A FF 00 00");
}

TEST_F(FramesTest, CommandFrames) {
    EXPECT_EQ(FrameHex(CommandFrame(1, fc::kRunStop, fc::kStart, 0, 0, 0)),
              "01 46 FF 00 00 00 00 00");
    EXPECT_EQ(FrameHex(CommandFrame(2, fc::kRead, kReadAllParameters, 0, 0, 0)),
              "02 88 64 00 00 00 00 00");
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

TEST_F(FramesTest, DecodesGroup11ForTheRightCard) {
    const auto u = decode(Bytes({0x02, 0x8B, 0x60, 0x09, 0xC4, 0x09, 0xFB, 0xFF}));
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0].record, &rec(2, 11, 0));
    EXPECT_EQ(rec(2, 11, 0).value, "2400");
    EXPECT_EQ(rec(2, 11, 1).value, "2500");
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
}

TEST_F(FramesTest, DecodesTextGroup) {
    const auto u = decode(Bytes({0x01, 0x86, 0x52, 0x55, 0x4E, 0x49, 0x4E, 0x47}));
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(rec(1, 6, 0).value, "RUN");
    EXPECT_EQ(rec(1, 6, 0).unit, "ING");
    EXPECT_EQ(u[0].text, "RUN");
    EXPECT_TRUE(u[0].setUnit);
    EXPECT_EQ(u[0].unit, "ING");

    // Zero padding ends a field; bytes that are no ASCII show as '?'.
    decode(Bytes({0x01, 0x86, 0x53, 0x54, 0x00, 0xB4, 0x4F, 0x00}));
    EXPECT_EQ(rec(1, 6, 0).value, "ST");
    EXPECT_EQ(rec(1, 6, 0).unit, "?O");
}

TEST_F(FramesTest, Group0DecodesTheModeBeforeTheParameter) {
    const auto u = decode(Bytes({0x01, 0x80, 0x11, 0x02, 0x96, 0x00, 0x00, 0x00}));
    ASSERT_EQ(u.size(), 4u);
    EXPECT_EQ(rec(1, 0, 0).value, "1");
    EXPECT_EQ(rec(1, 0, 1).value, "1");
    EXPECT_EQ(rec(1, 0, 2).value, "2");
    EXPECT_EQ(rec(1, 0, 3).value, "150");
    EXPECT_EQ(u[3].text, "1.50");
    EXPECT_TRUE(u[3].setUnit);
    EXPECT_EQ(u[3].unit, "A");
    EXPECT_FALSE(u[2].setUnit);
}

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
        EXPECT_EQ(DecodeFrames(fresh, c.bytes, '.', out), c.frames);
        EXPECT_EQ(fresh.ByAddress(1, 11, 0)->value, c.busvol);
        EXPECT_EQ(fresh.ByAddress(1, 12, 0)->value, c.vcurr);
    }
}

TEST_F(FramesTest, EchoedReadRequestChangesNothing) {
    std::vector<std::string> before;
    for (int card = 1; card <= 4; ++card)
        for (const auto& [k, r] : cat.AddressIndex(card))
            before.push_back(r->value + "|" + r->unit);
    const auto u =
        decode(Bytes({0x03, 0x88, 0x08, 0, 0, 0, 0, 0, 0x01, 0x88, 0x64, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(u.empty());
    std::size_t i = 0;
    for (int card = 1; card <= 4; ++card)
        for (const auto& [k, r] : cat.AddressIndex(card))
            EXPECT_EQ(r->value + "|" + r->unit, before[i++]);
}

TEST_F(FramesTest, ReportsAndWritesShareThePacking) {
    // What one catalogue packs, another unpacks to the same values, for every parameter group.
    rec(2, 2, 0).setValue("4");
    rec(2, 2, 3).setValue("125");
    rec(2, 3, 1).setValue("40000");
    rec(2, 0, 0).setValue("0");
    rec(2, 0, 1).setValue("1");
    rec(2, 0, 2).setValue("2");
    rec(2, 0, 3).setValue("65386");
    rec(2, 48, 0).setValue("1800");
    rec(2, 48, 1).setValue("100");
    rec(2, 49, 0).setValue("500");
    rec(2, 4, 1).setValue("65535");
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
            if (!a) continue;
            EXPECT_EQ(a->value, b->value) << a->name;
            EXPECT_EQ(a->unit, b->unit) << a->name;
            EXPECT_EQ(a->value, third.ByAddress(2, g, sub)->value) << a->name;
        }
    }
}
