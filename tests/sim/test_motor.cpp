// The motor model in simulated time: each test steps the cards itself, so
// seconds of motor run in milliseconds and the same way every time.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "catalogue/conversion.h"
#include "link/frames.h"
#include "sim/cards.h"
#include "sim_helpers.h"

using namespace qn;
using namespace qn::sim;
using simtest::F;
using simtest::Hex;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Wraps one simulated card and talks to it in protocol frames, as the program would. Drive's true
// values give the physics, Live() what the card reports. Simulated time passes only in Run, so a
// frame sent by Send, Setpoint or Start shows its effect on the motor after the next Run.
struct SimMotor : testing::Test {
    MotorParams motor;  // the defaults, noise included
    std::unique_ptr<CardRack> rack;

    CardRack& Rack() {
        // Built on first use, so a change to motor counts only if it comes before that. Tests call
        // rack.reset() to get a motor at rest with default parameters, built from motor as it is
        // by then.
        if (!rack) rack = std::make_unique<CardRack>(1, 1, motor);
        return *rack;
    }
    Drive& D() { return Rack().drive(1); }
    void Send(const std::string& hex) { Rack().Handle(F(hex)); }
    // Rounded, not truncated, so that a product landing just under a whole number does not lose a
    // step.
    void Run(double seconds) { Rack().Step(std::llround(seconds * kStepsPerSecond)); }
    // A set-point frame as the motor panel builds it, in the mode's units.
    void Setpoint(std::uint8_t mode, double value) {
        // The scaled value must fit a signed 16-bit number. Going through int16_t keeps the sign
        // as two's complement, and the low byte is sent first: -3.00 A is -300, or FED4, and
        // travels as D4 FE.
        const auto raw = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(value * ControlModeFactor(mode))));
        Rack().Handle(CommandFrame(1, fc::kSetpoint, mode, raw & 0xFF, raw >> 8, 0));
    }
    void Start() { Send("01 46 FF 00 00 00 00 00"); }
    void Stop() { Send("01 46 00 00 00 00 00 00"); }
    // The first frame of the live reply is group 6, whose six data bytes spell the state in ASCII.
    std::string State() { return Hex(Rack().Handle(F("01 88 08 00 00 00 00 00"))).at(0); }
    // The rotor's angle within one electrical turn. With 3 pole pairs, 130 degrees mechanical is
    // 390 electrical and gives 30. fmod keeps the sign, so a rotor turned backwards gives a
    // negative angle; AngleError copes with that.
    double ElectricalDegrees() {
        const double e = std::fmod(motor.polePairs * D().mechanicalAngle(), 2 * kPi);
        return e * 180 / kPi;
    }
};

// The shorter way round between two angles, 0 to 180 degrees. fmod leaves the difference within
// one turn either side of 0, so one correction is enough: 350 against 10 gives 340, then -20, and
// returns 20.
double AngleError(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return std::abs(d);
}

}  // namespace

TEST_F(SimMotor, SpeedModeSettlesNearTheSetpoint) {
    for (double target : {1500.0, 800.0, -800.0, 2500.0, 300.0}) {
        SCOPED_TRACE(target);
        rack.reset();
        // Leaving out the set-point for 1500 also checks that a start alone uses the stored mode
        // and speed.
        if (target != 1500) Setpoint(kModeSpeed, target);  // 1500 is the stored default
        Start();
        Run(3);
        // Watches a further second in 10 ms samples, so a speed that swings through the target
        // fails. The band is 1 percent but at least 3 rpm: 15 rpm at 1500, 3 rpm at 300.
        for (int i = 0; i < 100; ++i) {
            Run(0.01);
            ASSERT_NEAR(D().Live().speedRpm, target, std::max(3.0, 0.01 * std::abs(target)));
        }
        EXPECT_NEAR(D().trueSpeedRpm(), target, std::max(3.0, 0.01 * std::abs(target)));
        EXPECT_EQ(D().fault(), kFaultNone);
        EXPECT_EQ(State(), "01 86 52 55 4E 49 4E 47");  // "RUNING"
    }
}

TEST_F(SimMotor, AccelerationIsHeldAtTheCurrentLimit) {
    struct Case {
        const char* group2;  // motpolar, maxvol, maxcurr, lmtcurr (0.1 A)
        double limit;
        // Filled in by the loop below, which is why the cases are not const.
        double secondsTo1400 = 0;
    };
    Case cases[] = {
        {"01 42 03 18 0F 00 00 00", 15.0},  // no limit of its own: the rated 15 A
        {"01 42 03 18 0F 32 00 00", 5.0},   // limit 5.0 A
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.limit);
        rack.reset();
        Send(c.group2);
        Start();
        Run(0.2);
        // While the speed is still far below 1500 the speed loop asks for more than it may have,
        // so the current sits at the limit. The demand equals the limit exactly; the measured
        // current carries noise and gets a wider band.
        EXPECT_NEAR(D().Live().iq, c.limit, 0.3);
        EXPECT_NEAR(D().Live().iqSet, c.limit, 1e-9);
        // Gives up after 20 s of model time, so a motor that never gets there fails the next
        // assertion and does not hang the test.
        for (int i = 0; i < 2000 && D().Live().speedRpm < 1400; ++i) Run(0.01);
        ASSERT_GE(D().Live().speedRpm, 1400);
        // The rack is new in each case and was started before its first step, so its step count is
        // the time since the start.
        c.secondsTo1400 = Rack().steps() / double(kStepsPerSecond);
    }
    // Less current, less torque over the same load: much slower.
    EXPECT_GT(cases[1].secondsTo1400, 2 * cases[0].secondsTo1400);
}

TEST_F(SimMotor, CurrentModeIqReachesTheSetpoint) {
    struct Case {
        double setpoint, expected;
    };
    // The last case asks for more than the default 15 A rating and has to be held there.
    for (const Case c : {Case{2.0, 2.0}, Case{-3.0, -3.0}, Case{5.5, 5.5}, Case{20.0, 15.0}}) {
        SCOPED_TRACE(c.setpoint);
        rack.reset();
        Setpoint(kModeCurrent, c.setpoint);
        Start();
        Run(0.05);
        EXPECT_NEAR(D().Live().iq, c.expected, 0.15);
        EXPECT_NEAR(D().trueIq(), c.expected, 0.1);
        // The whole current belongs on the q axis, where it makes torque.
        EXPECT_NEAR(D().Live().id, 0, 0.15);
        EXPECT_NEAR(D().Live().iqSet, c.expected, 1e-9);
    }
}

TEST_F(SimMotor, TorqueModeGivesTheTorque) {
    Setpoint(kModeTorque, 0.2);
    Start();
    Run(0.5);
    EXPECT_NEAR(D().trueTorque(), 0.2, 0.01);
    // Torque is 1.5 x pole pairs x flux linkage x Iq, solved here for Iq; the 3 is the default
    // number of pole pairs.
    EXPECT_NEAR(D().Live().iq, 0.2 / (1.5 * 3 * motor.fluxLinkage), 0.15);
    EXPECT_GT(D().trueSpeedRpm(), 0);  // 0.2 N m beats the 0.1 N m load
}

TEST_F(SimMotor, StopBrakesToStandstill) {
    struct Case {
        const char* what;
        std::uint8_t mode;
        double setpoint;
    };
    for (const Case& c :
         {Case{"speed 1500", kModeSpeed, 1500}, Case{"current 5 A", kModeCurrent, 5},
          Case{"voltage 6 V", kModeVoltage, 6}, Case{"speed -2000", kModeSpeed, -2000}}) {
        SCOPED_TRACE(c.what);
        rack.reset();
        Setpoint(c.mode, c.setpoint);
        Start();
        Run(2);
        // Without real speed to lose, the braking checks below would prove nothing.
        ASSERT_GT(std::abs(D().trueSpeedRpm()), 500);
        Stop();
        // Short enough to catch the card still braking; the longer run below takes it to
        // standstill, where the output switches off.
        Run(0.05);
        EXPECT_TRUE(D().braking());
        EXPECT_EQ(State(), "01 86 42 52 4B 49 4E 47");  // "BRKING"
        Run(3);
        EXPECT_EQ(D().trueSpeedRpm(), 0);
        EXPECT_NEAR(D().Live().speedRpm, 0, 1);
        EXPECT_FALSE(D().energised());
        EXPECT_NEAR(D().Live().iq, 0, 0.05);
        EXPECT_EQ(State(), "01 86 53 54 4F 50 20 20");  // "STOP  "
    }
}

TEST_F(SimMotor, BrakingFeedsPowerBackIntoTheBus) {
    Setpoint(kModeSpeed, 2500);
    Start();
    Run(3);
    // The sign of the bus current tells the direction of power. Driving draws current and pulls
    // the bus below the supply; braking returns it and lifts the bus above.
    EXPECT_GT(D().Live().busCurrent, 0);
    EXPECT_LT(D().Live().busVoltage, motor.supply);
    Stop();
    Run(0.05);
    EXPECT_LT(D().Live().busCurrent, -1);
    EXPECT_GT(D().Live().busVoltage, motor.supply);
}

TEST_F(SimMotor, VoltageModeSpeedFollowsTheVoltage) {
    double speed[2] = {};
    const double volts[2] = {3.0, 6.0};
    for (int i = 0; i < 2; ++i) {
        rack.reset();
        Setpoint(kModeVoltage, volts[i]);
        Start();
        Run(5);
        speed[i] = D().Live().speedRpm;
        // The speed at which the back-EMF alone would equal the voltage, converted from electrical
        // rad/s to rpm. The load needs current and so some voltage across the winding, which keeps
        // the real speed below this.
        const double noLoad = volts[i] / (motor.polePairs * motor.fluxLinkage) * 60 / (2 * kPi);
        EXPECT_LT(speed[i], noLoad);
        EXPECT_GT(speed[i], 0.7 * noLoad);
        EXPECT_NEAR(D().Live().vq, volts[i], 0.01);
    }
    EXPECT_LT(speed[0], speed[1]);
}

TEST_F(SimMotor, AngleModeHoldsTheRotorOnTheAngle) {
    for (double target : {90.0, 200.0, 330.0}) {
        SCOPED_TRACE(target);
        rack.reset();
        Setpoint(kModeAngle, target);
        Start();
        Run(1.5);
        EXPECT_EQ(D().trueSpeedRpm(), 0);
        // The load holds the rotor a little short of the vector.
        EXPECT_LT(AngleError(ElectricalDegrees(), target), 20);
        // What an engineer reads off the resolver to find the initial angle.
        const double fromResolver =
            static_cast<std::uint16_t>(D().Live().resolver - motor.resolverOffset) * 360.0 / 65536;
        EXPECT_LT(AngleError(fromResolver, target), 20);
    }
}

TEST_F(SimMotor, TurnsModeStopsAfterTheTurns) {
    struct Case {
        double turns, limit, expected;
    };
    // A limit of 0 means no limit, so the first two cases run their full count in either
    // direction. The third asks for 5 turns and is stopped at 3.
    for (const Case c : {Case{5.0, 0, 5.0}, Case{-2.5, 0, -2.5}, Case{5.0, 3.0, 3.0}}) {
        SCOPED_TRACE(c.turns);
        rack.reset();
        // The limit travels in tenths of a turn: 3.0 turns is 30. The frame writes all of group 4,
        // so the output voltage in byte 2 is set to 0 as well.
        const int limitRaw = static_cast<int>(c.limit * 10);
        Rack().Handle(DeviceFrame{1, 0x44, 0, static_cast<std::uint8_t>(limitRaw), 0, 0, 0, 0});
        Setpoint(kModeTurns, c.turns);
        Start();
        Run(4);
        EXPECT_NEAR(D().Live().turns, c.expected, 0.05);
        EXPECT_NEAR(D().trueSpeedRpm(), 0, 1);
    }
}

TEST_F(SimMotor, WrongInitialAngleCostsTheTorque) {
    // The torque of 5 A with the right initial angle: 1.5 x pole pairs x flux linkage x Iq.
    const double expected = 1.5 * 3 * motor.fluxLinkage * 5;
    Setpoint(kModeCurrent, 5);
    Start();
    Run(0.05);
    EXPECT_NEAR(D().trueTorque(), expected, 0.02);

    // Initial angle off by a quarter turn electrical: the card still measures
    // its 5 A on its q axis, but the current makes no torque.
    rack.reset();
    // 16384 is a quarter of the resolver's 65536 counts, and the mask wraps the sum into that
    // range. From the default 3120 this gives 19504, or 4C30, sent low byte first as 30 4C.
    const int wrong = (motor.resolverOffset + 16384) & 0xFFFF;
    Rack().Handle(DeviceFrame{1, 0x43, 3, static_cast<std::uint8_t>(wrong & 0xFF),
                              static_cast<std::uint8_t>(wrong >> 8), 0, 0, 0});
    Setpoint(kModeCurrent, 5);
    Start();
    Run(0.05);
    EXPECT_NEAR(D().Live().iq, 5, 0.15);
    EXPECT_LT(std::abs(D().trueTorque()), 0.1 * expected);
}

TEST_F(SimMotor, ZeroPiConstantsLeaveTheMotorStill) {
    struct Case {
        const char* what;
        const char* gains;
        std::uint8_t mode;
        double setpoint;
    };
    // Each frame clears the gains of one loop only. The current loop is tried in current mode,
    // where the speed loop's gains play no part; its frame keeps the default times 08 and 03.
    for (const Case& c : {Case{"speed loop", "01 71 00 00 00 00 00 00", kModeSpeed, 1500},
                          Case{"current loop", "01 70 00 00 00 00 08 03", kModeCurrent, 5}}) {
        SCOPED_TRACE(c.what);
        rack.reset();
        Send(c.gains);
        Setpoint(c.mode, c.setpoint);
        Start();
        Run(1);
        EXPECT_EQ(D().trueSpeedRpm(), 0);
        EXPECT_NEAR(D().trueIq(), 0, 0.05);
    }
}

TEST_F(SimMotor, FaultsTripAndSwitchOff) {
    struct Case {
        const char* what;
        double supply;
        double ambient;
        std::vector<const char*> frames;  // sent before the start
        // Over-current lists all three phases, because which one crosses the threshold first
        // depends on the rotor angle.
        std::vector<int> codes;           // any of these
    };
    const Case cases[] = {
        {"bus too low", 15, 25, {}, {kFaultBusLow}},
        {"bus too high", 32, 25, {}, {kFaultBusHigh}},
        {"rated voltage above the supply", 24, 25, {"01 42 03 30 0F 00 00 00"}, {kFaultBusLow}},
        // Rated 10 A trips at 20 A; a limit of 25 A lets 22 A through.
        {"over-current",
         24,
         25,
         {"01 42 03 18 0A FA 00 00", "01 45 02 98 08 00 00 00"},
         {kFaultOverCurrentU, kFaultOverCurrentV, kFaultOverCurrentW}},
        {"core too hot", 24, 83, {}, {kFaultTemperature}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        motor.supply = c.supply;
        motor.ambient = c.ambient;
        // Has to follow the changes to supply and ambient, since the next rack copies them from
        // motor when it is built.
        rack.reset();
        for (const char* f : c.frames) Send(f);
        Start();
        // Stops at the first fault, within 3 s of model time at most.
        for (int i = 0; i < 300 && D().fault() == kFaultNone; ++i) Run(0.01);
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), D().fault()), c.codes.end())
            << int(D().fault());
        EXPECT_FALSE(D().energised());
        const auto live = Hex(Rack().Handle(F("01 88 08 00 00 00 00 00")));
        EXPECT_EQ(live[0], "01 86 45 52 52 4F 52 20");  // "ERROR "
        // In the hex text a byte takes three characters, so byte n starts at 3n: the mode is byte
        // 2 and the fault byte 3 of group 10. The motor state below is byte 6 of group 16, the
        // last of the eight frames.
        EXPECT_EQ(std::stoi(live[1].substr(6, 2), nullptr, 16), D().mode());
        EXPECT_EQ(std::stoi(live[1].substr(9, 2), nullptr, 16), D().fault());
        EXPECT_EQ(live[7].substr(18, 2), "02");  // motor state: fault
        Stop();                                  // acknowledges
        EXPECT_EQ(D().fault(), kFaultNone);
        EXPECT_EQ(State(), "01 86 53 54 4F 50 20 20");
    }
}

TEST_F(SimMotor, CoreTemperatureRisesWithLosses) {
    // Set directly, so Rack() keeps this two-card rack and the helpers still drive card 1. Card 2
    // is never started and serves as the reference.
    rack = std::make_unique<CardRack>(2, 1, motor);
    const double idle = rack->drive(2).Live().temperature;
    Start();
    Run(30);
    const double half = D().Live().temperature;
    Run(30);
    const double full = D().Live().temperature;
    EXPECT_GT(half, idle + 1);
    EXPECT_GT(full, half);
    EXPECT_NEAR(rack->drive(2).Live().temperature, idle, 0.01);  // the idle card stays
}

TEST_F(SimMotor, PhaseCurrentsFollowIdIqAndTheAngle) {
    Setpoint(kModeCurrent, 5);
    Start();
    Run(1);  // turning by now
    ASSERT_GT(D().trueSpeedRpm(), 50);
    double lastAngle = std::atan2(0, 1);
    int forward = 0;
    for (int i = 0; i < 200; ++i) {
        // A single simulation step, so the current vector turns only a little between samples and
        // its direction is unambiguous.
        Run(0.0001);
        const LiveValues v = D().Live();
        const double iw = -v.iu - v.iv;
        // A balanced set of amplitude A: the squares add up to 1.5 A^2.
        EXPECT_NEAR(v.iu * v.iu + v.iv * v.iv + iw * iw, 1.5 * 25, 1.5);
        // Turns the phase currents into a vector at rest to the stator. This form of beta holds
        // because the three currents add up to 0.
        const double alpha = v.iu, beta = (v.iu + 2 * v.iv) / std::sqrt(3.0);
        const double angle = std::atan2(beta, alpha);
        // The sine gives the direction of the turn even where atan2 jumps from 180 to -180
        // degrees: from 179 to -179 the difference is -358, whose sine is positive. Noise may turn
        // a few of the 199 comparisons the other way.
        if (i > 0 && std::sin(angle - lastAngle) > 0) ++forward;
        lastAngle = angle;
    }
    EXPECT_GT(forward, 190);  // the current vector turns with the rotor
}

TEST_F(SimMotor, SameSeedSameRunWhateverTheRequests) {
    // Runs two cards for 20000 steps in pieces of the given size and returns their final live
    // frames. The size must divide 20000, or the last piece would overshoot and the runs would
    // differ in length.
    auto script = [&](std::uint64_t seed, int chunk) {
        CardRack r(2, seed, motor);
        std::vector<std::string> out;
        r.Handle(F("01 46 FF 00 00 00 00 00"));
        r.Handle(F("02 45 02 F4 01 00 00 00"));
        r.Handle(F("02 46 FF 00 00 00 00 00"));
        for (std::int64_t done = 0; done < 20000; done += chunk) {
            r.Step(chunk);
            // The run in one piece is read only at the end, so it is the reference for the run
            // that is read 160 times on the way.
            if (chunk < 20000) r.Handle(F("01 88 08 00 00 00 00 00"));  // reading moves nothing
        }
        for (int card : {1, 2}) {
            auto f = Hex(r.Handle(CommandFrame(card, fc::kRead, kReadLive, 0, 0, 0)));
            out.insert(out.end(), f.begin(), f.end());
        }
        return out;
    };
    const auto a = script(7, 20000);
    EXPECT_EQ(script(7, 20000), a);
    EXPECT_EQ(script(7, 125), a);  // read every 12.5 ms of model time
    // A different seed has to show in the frames, otherwise the equalities above could hold with
    // no noise at all.
    EXPECT_NE(script(8, 20000), a);
}

TEST_F(SimMotor, VoltageModeReachesEverySetpointWithoutTripping) {
    // Up to the rated 24 V. Above bus / sqrt(3) the modulator holds Vq at
    // its limit, as a real inverter's does.
    for (double volts : {1.0, 3.0, 6.0, 9.0, 12.0, 13.5, 18.0, 24.0}) {
        SCOPED_TRACE(volts);
        rack.reset();
        Setpoint(kModeVoltage, volts);
        Start();
        double peak = 0;
        for (int i = 0; i < 800; ++i) {
            Run(0.01);
            peak = std::max(peak, std::abs(D().trueIq()));
            ASSERT_EQ(D().fault(), kFaultNone) << "after " << (i + 1) * 10 << " ms";
        }
        const LiveValues v = D().Live();
        // With the bus near 24 V the limit is about 13.9 V, so 13.5 V is still reached in full
        // while 18 and 24 V are held. The live bus voltage is used because it sags under load.
        const double reachable = std::min(volts, v.busVoltage / std::sqrt(3.0));
        EXPECT_NEAR(v.vq, reachable, 0.05);
        EXPECT_LT(peak, 1.2 * 15);  // held near the 15 A limit, far from the 30 A trip
        // Settled: Vq = R Iq + we (L Id + flux), with Vd = 0 giving the Id.
        const double we = (v.vq - motor.resistance * D().trueIq()) /
                          (motor.inductance * D().trueId() + motor.fluxLinkage);
        const double rpm = we / motor.polePairs * 60 / (2 * kPi);
        EXPECT_NEAR(D().trueSpeedRpm(), rpm, std::max(5.0, 0.02 * rpm));
    }
}

TEST_F(SimMotor, VoltageModeSetpointChangesWhileRunning) {
    struct Case {
        double from, to;
    };
    // Covers slowing down, reversing, speeding up to just under the modulator's limit, and going
    // to no voltage at all.
    for (const Case c : {Case{12, 2}, Case{12, -12}, Case{2, 13}, Case{-6, 0}}) {
        SCOPED_TRACE(testing::Message() << c.from << " V to " << c.to << " V");
        rack.reset();
        Setpoint(kModeVoltage, c.from);
        Start();
        Run(6);
        ASSERT_EQ(D().fault(), kFaultNone);
        Setpoint(kModeVoltage, c.to);
        double peak = 0;
        for (int i = 0; i < 800; ++i) {
            Run(0.01);
            peak = std::max(peak, std::abs(D().trueIq()));
            ASSERT_EQ(D().fault(), kFaultNone) << "after " << (i + 1) * 10 << " ms";
        }
        EXPECT_LT(peak, 1.2 * 15);
        EXPECT_NEAR(D().Live().vq, c.to, 0.05);
        const double noLoad = c.to / (motor.polePairs * motor.fluxLinkage) * 60 / (2 * kPi);
        // Neither direction may exceed the no-load speed by more than 1 rpm. For 0 V that speed is
        // 0, so the motor must practically stand still.
        EXPECT_LE(std::abs(D().trueSpeedRpm()), std::abs(noLoad) + 1);
        // At 0 V there is no direction to check; otherwise the product is positive only when speed
        // and voltage have the same sign.
        if (std::abs(c.to) > 1) {
            EXPECT_GT(D().trueSpeedRpm() * c.to, 0);  // turning its way
        }
    }
}
