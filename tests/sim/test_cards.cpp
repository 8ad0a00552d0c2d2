// The cards' side of the protocol: what each request gets back, what a
// write stores, when a restore restores, and how start, stop and set-points
// reach the motor.

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "link/frames.h"
#include "sim/cards.h"
#include "sim/options.h"
#include "sim_helpers.h"

using namespace qn;
using namespace qn::sim;
using simtest::F;
using simtest::Hex;

namespace {

// A motor without measurement noise standing at angle 0, so that even the
// live frames are known to the byte.
MotorParams Quiet() {
    MotorParams m;
    m.noise = 0;
    m.startAngle = 0.0;
    return m;
}

const std::vector<std::string> kCard1Defaults = {
    "01 80 11 00 DC 05 00 00",  // power-on run 1, computer control 1, mode 0, 1500 rpm
    "01 81 01 00 00 00 00 00",  // its own number
    "01 82 03 18 0F 00 00 00",  // 3 pole pairs, 24 V, 15 A, no extra limit
    "01 83 03 30 0C 00 00 00",  // resolver 3 pole pairs, initial angle 3120
    "01 84 00 00 00 00 00 00",
    "01 85 31 30 31 4D 4F 54",  // "101" "MOT"
    "01 B0 40 1F 90 01 08 03",  // iqkp 8000, iqki 400 (0.8, 0.04), sptim 8, iqtim 3
    "01 B1 BA 16 46 00 00 00",  // spkp 5818, spki 70
};

struct SimCards : testing::Test {
    CardRack rack{3, 1, Quiet()};  // cards 1 to 3; card 4 is not there

    std::vector<std::string> Send(const std::string& hex) { return Hex(rack.Handle(F(hex))); }
    std::vector<std::string> ReadAll(int card) {
        return Hex(rack.Handle(CommandFrame(card, fc::kRead, kReadAllParameters, 0, 0, 0)));
    }
    void RunFor(double seconds) { rack.Step(static_cast<std::int64_t>(seconds * kStepsPerSecond)); }
};

}  // namespace

TEST_F(SimCards, RequestsAndTheirReplies) {
    struct Case {
        const char* request;
        std::vector<std::string> replies;
    };
    const Case cases[] = {
        {"01 88 64 00 00 00 00 00", kCard1Defaults},
        {"03 88 64 00 00 00 00 00",
         {"03 80 11 00 DC 05 00 00", "03 81 03 00 00 00 00 00", "03 82 03 18 0F 00 00 00",
          "03 83 03 30 0C 00 00 00", "03 84 00 00 00 00 00 00", "03 85 31 30 31 4D 4F 54",
          "03 B0 40 1F 90 01 08 03", "03 B1 BA 16 46 00 00 00"}},
        // Live values of a card at rest: "STOP  ", core 26.5 C, bus 24.00 V,
        // resolver at its mounting offset, everything else 0.
        {"02 88 08 00 00 00 00 00",
         {"02 86 53 54 4F 50 20 20", "02 8A 00 00 00 00 09 01", "02 8B 60 09 00 00 00 00",
          "02 8C 00 00 00 00 00 00", "02 8D 30 0C 00 00 00 00", "02 8E 00 00 00 00 00 00",
          "02 8F 00 00 00 00 00 00", "02 90 00 00 00 00 00 00"}},
        // The selector's other bytes do not matter.
        {"01 88 08 11 22 33 44 55",
         {"01 86 53 54 4F 50 20 20", "01 8A 00 00 00 00 09 01", "01 8B 60 09 00 00 00 00",
          "01 8C 00 00 00 00 00 00", "01 8D 30 0C 00 00 00 00", "01 8E 00 00 00 00 00 00",
          "01 8F 00 00 00 00 00 00", "01 90 00 00 00 00 00 00"}},
        {"04 88 08 00 00 00 00 00", {}},  // no card 4 in this rack
        {"00 88 08 00 00 00 00 00", {}},
        {"05 88 64 00 00 00 00 00", {}},
        {"01 88 07 00 00 00 00 00", {}},  // unknown selector
        {"01 88 00 00 00 00 00 00", {}},
        {"01 46 FF 00 00 00 00 00", {}},  // commands are not answered
        {"01 47 01 00 00 00 00 00", {}},
        {"01 45 00 DC 05 00 00 00", {}},
        {"01 40 11 00 DC 05 00 00", {}},
        {"01 86 53 54 4F 50 20 20", {}},  // a report that came back
        {"01 80 11 00 DC 05 00 00", {}},
        {"01 48 00 00 00 00 00 00", {}},  // write of a group without parameters
        {"01 00 00 00 00 00 00 00", {}},
        {"01 FF 00 00 00 00 00 00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(Send(c.request), c.replies);
    }
    // None of the ignored frames changed a parameter.
    EXPECT_EQ(ReadAll(1), kCard1Defaults);
}

TEST_F(SimCards, WriteThenReadBackEveryParameterGroup) {
    struct Case {
        const char* write;
        const char* readBack;  // the group's frame in the read-all reply
    };
    const Case cases[] = {
        {"01 40 01 02 96 00 00 00", "01 80 01 02 96 00 00 00"},  // mode 2, 1.50 A
        {"01 40 F3 00 D0 07 00 00", "01 80 F3 00 D0 07 00 00"},  // both nibbles
        {"01 42 04 30 0A 7D 00 00", "01 82 04 30 0A 7D 00 00"},
        {"01 43 02 10 27 00 00 00", "01 83 02 10 27 00 00 00"},
        {"01 43 02 10 27 FF FF FF", "01 83 02 10 27 00 00 00"},  // no record: not kept
        {"01 44 0C 64 00 32 00 00", "01 84 0C 64 00 32 00 00"},
        {"01 70 10 27 E8 03 0A 05", "01 B0 10 27 E8 03 0A 05"},
        {"01 71 88 13 0A 00 00 00", "01 B1 88 13 0A 00 00 00"},
        // Groups 1 and 5 share their write codes with restore and set-point:
        // the card number and the firmware version stay.
        {"01 41 07 00 00 00 00 00", "01 81 01 00 00 00 00 00"},
        {"01 45 32 30 32 41 42 43", "01 85 31 30 31 4D 4F 54"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        CardRack fresh(3, 1, Quiet());
        const auto card2Before = Hex(fresh.Handle(F("02 88 64 00 00 00 00 00")));
        EXPECT_TRUE(fresh.Handle(F(c.write)).empty());
        const auto after = Hex(fresh.Handle(F("01 88 64 00 00 00 00 00")));
        ASSERT_EQ(after.size(), kCard1Defaults.size());
        // Only the written group's report changes.
        const std::string code = std::string(c.readBack).substr(3, 2);
        for (std::size_t i = 0; i < after.size(); ++i) {
            const bool isGroup = kCard1Defaults[i].substr(3, 2) == code;
            EXPECT_EQ(after[i], isGroup ? c.readBack : kCard1Defaults[i]) << "frame " << i;
        }
        EXPECT_EQ(Hex(fresh.Handle(F("02 88 64 00 00 00 00 00"))), card2Before);
    }
}

// --reject: a write leaves the named parameters as they were and stores the
// rest of its group; a name shared by two records keeps both.
TEST(SimCardsReject, ARejectedParameterKeepsItsOldValue) {
    CardRack rack(2, 1, Quiet(), {"maxcurr", "quansu"});
    EXPECT_TRUE(rack.Handle(F("01 42 04 30 14 7D 00 00")).empty());  // maxcurr 20 among others
    EXPECT_TRUE(rack.Handle(F("01 44 0C 64 00 32 00 00")).empty());  // both quansu
    const auto after = Hex(rack.Handle(F("01 88 64 00 00 00 00 00")));
    ASSERT_EQ(after.size(), kCard1Defaults.size());
    EXPECT_EQ(after[2], "01 82 04 30 0F 7D 00 00") << "15 A kept, the others stored";
    EXPECT_EQ(after[4], "01 84 0C 00 00 00 00 00") << "output voltage stored";
}

TEST_F(SimCards, RestoreNeedsTheFullMarker) {
    const DeviceFrame good = RestoreDefaultsFrame(2);
    auto with = [&](int byte, std::uint8_t value) {
        DeviceFrame f = good;
        f[byte] = value;
        return f;
    };
    struct Case {
        const char* what;
        DeviceFrame frame;
        bool restores;
    };
    const Case cases[] = {
        {"the program's restore frame", good, true},
        {"spare bytes set", with(6, 0x12), true},
        {"marker bytes swapped", with(5, good[4]), false},
        {"first marker byte wrong", with(4, 0x00), false},
        {"second marker byte wrong", with(5, 0x00), false},
        {"another card's number in byte 2", with(2, 1), false},
        {"byte 3 not 0", with(3, 1), false},
        {"no marker at all", F("02 41 02 00 00 00 00 00"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardRack r(3, 1, Quiet());
        const auto defaults = Hex(r.Handle(F("02 88 64 00 00 00 00 00")));
        r.Handle(F("02 40 01 02 96 00 00 00"));
        r.Handle(F("02 42 04 30 0A 7D 00 00"));
        r.Handle(F("02 70 00 00 00 00 1E 1E"));  // the catalogue's zero constants
        r.Handle(F("02 71 00 00 00 00 00 00"));
        const auto changed = Hex(r.Handle(F("02 88 64 00 00 00 00 00")));
        ASSERT_NE(changed, defaults);
        const auto card1Before = Hex(r.Handle(F("01 88 64 00 00 00 00 00")));
        EXPECT_TRUE(r.Handle(c.frame).empty());
        EXPECT_EQ(Hex(r.Handle(F("02 88 64 00 00 00 00 00"))), c.restores ? defaults : changed);
        EXPECT_EQ(Hex(r.Handle(F("01 88 64 00 00 00 00 00"))), card1Before);
    }
}

TEST_F(SimCards, RestoreBringsBackGainsThatRunTheMotor) {
    Send("01 70 00 00 00 00 08 03");
    Send("01 71 00 00 00 00 00 00");
    Send("01 46 FF 00 00 00 00 00");
    RunFor(1);
    EXPECT_EQ(rack.drive(1).trueSpeedRpm(), 0) << "zero constants leave the motor still";
    Send("01 46 00 00 00 00 00 00");
    rack.Handle(RestoreDefaultsFrame(1));
    Send("01 46 FF 00 00 00 00 00");
    RunFor(2);
    EXPECT_NEAR(rack.drive(1).Live().speedRpm, 1500, 15);
}

TEST_F(SimCards, StartTakesStoredModeUnlessASetpointCameSince) {
    Drive& d = rack.drive(1);
    // Stored: current mode, 2.00 A.
    Send("01 40 11 02 C8 00 00 00");
    Send("01 46 FF 00 00 00 00 00");
    RunFor(0.1);
    EXPECT_EQ(d.mode(), kModeCurrent);
    EXPECT_NEAR(d.Live().iq, 2.0, 0.1);

    // A set-point while running applies at once and is not stored.
    Send("01 45 00 58 02 00 00 00");  // speed 600 rpm
    RunFor(3);
    EXPECT_EQ(d.mode(), kModeSpeed);
    EXPECT_NEAR(d.Live().speedRpm, 600, 6);
    EXPECT_EQ(ReadAll(1)[0], "01 80 11 02 C8 00 00 00");

    // Stop and start again: the set-point frame came after the store, so it wins.
    Send("01 46 00 00 00 00 00 00");
    RunFor(3);
    ASSERT_FALSE(d.energised());
    Send("01 46 FF 00 00 00 00 00");
    RunFor(0.01);
    EXPECT_EQ(d.mode(), kModeSpeed);

    // A new store of group 0 is newer than that set-point; a running motor follows it.
    Send("01 40 11 02 2C 01 00 00");  // current mode, 3.00 A
    RunFor(0.1);
    EXPECT_EQ(d.mode(), kModeCurrent);
    EXPECT_NEAR(d.Live().iq, 3.0, 0.1);
    Send("01 46 00 00 00 00 00 00");
    RunFor(3);
    Send("01 46 FF 00 00 00 00 00");
    RunFor(0.1);
    EXPECT_EQ(d.mode(), kModeCurrent);
    EXPECT_NEAR(d.Live().iq, 3.0, 0.1);
}

TEST_F(SimCards, CommandsThatDoNotStartTheMotor) {
    struct Case {
        const char* what;
        std::vector<const char*> frames;
    };
    const Case cases[] = {
        {"a set-point while stopped", {"01 45 00 DC 05 00 00 00"}},
        {"a run byte that is neither FF nor 00", {"01 46 01 00 00 00 00 00"}},
        {"another card's start", {"02 46 FF 00 00 00 00 00"}},
        {"computer control switched off", {"01 40 10 00 DC 05 00 00", "01 46 FF 00 00 00 00 00"}},
        {"a stored mode the card does not know",
         {"01 40 11 09 DC 05 00 00", "01 46 FF 00 00 00 00 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardRack r(3, 1, Quiet());
        for (const char* f : c.frames) r.Handle(F(f));
        r.Step(kStepsPerSecond / 2);
        EXPECT_FALSE(r.drive(1).energised());
        EXPECT_EQ(r.drive(1).trueSpeedRpm(), 0);
    }
}

TEST_F(SimCards, SetpointsTheRunningCardIgnores) {
    struct Case {
        const char* what;
        const char* before;  // sent after the start, before the set-point
        const char* setpoint;
    };
    const Case cases[] = {
        {"a mode the card does not know", nullptr, "01 45 07 64 00 00 00 00"},
        {"computer control switched off", "01 40 10 00 DC 05 00 00", "01 45 02 64 00 00 00 00"},
        {"another card's set-point", nullptr, "02 45 02 64 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardRack r(3, 1, Quiet());
        r.Handle(F("01 46 FF 00 00 00 00 00"));
        r.Step(kStepsPerSecond / 10);
        if (c.before) r.Handle(F(c.before));
        r.Handle(F(c.setpoint));
        r.Step(kStepsPerSecond / 10);
        EXPECT_EQ(r.drive(1).mode(), kModeSpeed);
        EXPECT_TRUE(r.drive(1).running());
    }
}

TEST_F(SimCards, StopWorksWithoutComputerControl) {
    Send("01 46 FF 00 00 00 00 00");
    RunFor(0.5);
    Send("01 40 10 00 DC 05 00 00");  // computer control off while running
    Send("01 46 00 00 00 00 00 00");
    RunFor(3);
    EXPECT_FALSE(rack.drive(1).energised());
    EXPECT_EQ(rack.drive(1).trueSpeedRpm(), 0);
}

TEST_F(SimCards, OutputStateSwitchesTheOutputVoltage) {
    Send("01 44 0C 00 00 00 00 00");  // output voltage 12 V
    auto group10 = [&] { return Send("01 88 08 00 00 00 00 00").at(1); };
    EXPECT_EQ(group10(), "01 8A 00 00 00 00 09 01");
    Send("01 47 01 00 00 00 00 00");
    EXPECT_EQ(group10(), "01 8A 00 00 78 78 09 01");  // 12.0 V, 12.0 mA into 1 kOhm
    Send("01 47 00 00 00 00 00 00");
    EXPECT_EQ(group10(), "01 8A 00 00 00 00 09 01");
}

TEST_F(SimCards, EveryLiveRecordCarriesTheModelsValue) {
    // A running card in current mode, with an output on, so that no value is 0.
    Send("01 44 0C 00 00 00 00 00");
    Send("01 47 01 00 00 00 00 00");
    Send("01 45 02 F4 01 00 00 00");  // 5.00 A
    Send("01 46 FF 00 00 00 00 00");
    RunFor(1.0123);
    const LiveValues v = rack.drive(1).Live();
    std::vector<std::uint8_t> bytes;
    for (const DeviceFrame& f : rack.Handle(F("01 88 08 00 00 00 00 00")))
        bytes.insert(bytes.end(), f.begin(), f.end());
    Catalogue program = Catalogue::Standard();
    ASSERT_EQ(DecodeFrames(program, bytes, '.').size(), 22u);
    struct Case {
        int group, sub;
        double value, lsb;
    };
    const Case cases[] = {
        {10, 0, double(v.mode), 0},
        {10, 1, double(v.fault), 0},
        {10, 2, v.outputVoltage, 0.1},
        {10, 3, v.outputCurrentMa, 0.1},
        {10, 4, v.temperature, 0.1},
        {11, 0, v.busVoltage, 0.01},
        {11, 1, v.busCurrent, 0.01},
        {11, 2, v.iu, 0.01},
        {12, 0, v.iv, 0.01},
        {12, 1, v.phaseVoltage, 0.01},
        {13, 0, double(std::int16_t(v.resolver)), 0},
        {13, 1, 0, 0},
        {14, 0, v.vd, 0.01},
        {14, 1, v.vq, 0.01},
        {14, 2, v.torqueSet, 0.1},
        {15, 0, v.id, 0.01},
        {15, 1, v.iq, 0.01},
        {15, 2, v.turns, 0.1},
        {16, 0, v.iqSet, 0.01},
        {16, 1, v.speedRpm, 1},
        {16, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << "-" << c.sub);
        const TQNvarobj& r = *program.ByAddress(1, c.group, c.sub);
        const double shown = std::stod(RawToDisplay(program, 1, r, '.').text);
        EXPECT_NEAR(shown, c.value, c.lsb / 2 + 1e-9);
    }
    EXPECT_GT(std::abs(v.iu) + std::abs(v.iv), 1);
    EXPECT_GT(v.turns, 0.1);
}

TEST_F(SimCards, LiveReportsDecodeInTheProgram) {
    Send("01 46 FF 00 00 00 00 00");
    RunFor(2);
    std::vector<std::uint8_t> bytes;
    for (const DeviceFrame& f : rack.Handle(F("01 88 08 00 00 00 00 00")))
        bytes.insert(bytes.end(), f.begin(), f.end());
    Catalogue program = Catalogue::Standard();
    DecodeFrames(program, bytes, '.');
    auto shown = [&](int group, int sub) {
        const TQNvarobj& r = *program.ByAddress(1, group, sub);
        return RawToDisplay(program, 1, r, '.').text;
    };
    EXPECT_EQ(program.ByAddress(1, 6, 0)->value, "RUN");
    EXPECT_EQ(program.ByAddress(1, 6, 0)->unit, "ING");
    EXPECT_EQ(shown(16, 1), "1500");              // speed
    EXPECT_EQ(shown(10, 1), "0");                 // no fault
    EXPECT_EQ(shown(16, 2), "1");                 // motor state: running
    EXPECT_EQ(shown(11, 0).substr(0, 3), "23.");  // bus a little under the 24 V supply
    const double iq = std::stod(shown(15, 1));
    EXPECT_GT(iq, 1.0);  // holding the load
    EXPECT_LT(iq, 5.0);
}

TEST(SimCardsPolePairs, PolePairsOptionSetsTheCardsDefaultsAndTheMotorRuns) {
    for (int pairs : {1, 2, 3, 4, 6}) {
        SCOPED_TRACE(pairs);
        const ParseResult p = ParseOptions({"--pole-pairs", std::to_string(pairs)});
        ASSERT_EQ(p.error, "");
        CardRack rack(1, 1, p.options.motor);
        const auto group2 = [&] {
            return Hex(rack.Handle(CommandFrame(1, fc::kRead, kReadAllParameters, 0, 0, 0))).at(2);
        };
        EXPECT_EQ(group2().substr(0, 8),
                  "01 82 " + FrameHex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(pairs)}));
        EXPECT_EQ(rack.DefaultValue(1, 2, 0), std::to_string(pairs));
        EXPECT_EQ(rack.DefaultValue(1, 3, 0), std::to_string(pairs));  // a matched resolver
        // A restore brings it back too.
        rack.Handle(F("01 42 07 18 0F 00 00 00"));
        ASSERT_EQ(group2().substr(0, 8), "01 82 07");
        rack.Handle(CommandFrame(1, fc::kRestore, 1, 0, kRestoreMarker[0], kRestoreMarker[1]));
        EXPECT_EQ(group2().substr(0, 8),
                  "01 82 " + FrameHex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(pairs)}));
        // With the defaults the card drives this motor to the stored 1500 rpm
        // (one pair gives a third of the torque: 5 s at the current limit).
        rack.Handle(F("01 46 FF 00 00 00 00 00"));
        rack.Step(8 * kStepsPerSecond);
        EXPECT_EQ(rack.drive(1).fault(), kFaultNone);
        EXPECT_NEAR(rack.drive(1).trueSpeedRpm(), 1500, 15);
    }
}
