#pragma once
// One simulated drive: a surface-magnet PMSM in dq axes with a resolver, fed
// from a DC bus through an inverter, and the card's controller (current loop,
// speed loop, the control modes). Plain C++: it is stepped by whoever owns it,
// at its own fixed step, and knows nothing of frames or clocks.

#include <cstdint>
#include <optional>
#include <string>

namespace qn::sim {

// One model step is one current-loop period; the speed loop and the
// resolver's speed measurement run every kSpeedDivider steps (1 ms).
inline constexpr int kStepMicroseconds = 100;
inline constexpr double kStep = kStepMicroseconds * 1e-6;
inline constexpr int kSpeedDivider = 10;
inline constexpr int kStepsPerSecond = 10000;

// Control modes as the cards number them.
enum Mode : std::uint8_t {
    kModeSpeed = 0,    // rpm
    kModeVoltage = 1,  // 0.1 V on the q axis
    kModeCurrent = 2,  // 0.01 A on the q axis
    kModeTorque = 3,   // 0.01 N m
    kModeVf = 4,       // rpm, open loop
    kModeAngle = 5,    // 0.1 degree electrical, current vector held there
    kModeTurns = 6,    // 0.1 turn, from where the motor stood at start
};
inline constexpr int kModeCount = 7;

// Fault codes as the cards report them.
enum Fault : std::uint8_t {
    kFaultNone = 0,
    kFaultResolver = 1,
    kFaultOverCurrentU = 2,
    kFaultOverCurrentV = 3,
    kFaultOverCurrentW = 4,
    kFaultBusOverCurrent = 5,
    kFaultHardware = 6,
    kFaultTemperature = 7,
    kFaultBusLow = 16,
    kFaultBusHigh = 17,
};

// The motor, its load, the supply and the card's thermal path. The defaults
// are a small 24 V servo that reaches the catalogue's 1500 rpm with margin.
struct MotorParams {
    double resistance = 0.2;         // ohm, per phase
    double inductance = 0.0004;      // H, Lq (= Ld: surface magnets)
    int polePairs = 3;               // the real motor's (the card believes motpolar)
    double fluxLinkage = 0.012;      // Wb
    double inertia = 0.005;          // kg m^2, rotor and coupled flywheel
    double friction = 0.0002;        // N m s/rad, viscous
    double load = 0.1;               // N m, constant, against the motion (holds at rest)
    double supply = 24.0;            // V, source behind the bus
    double supplyResistance = 0.05;  // ohm
    int resolverPolePairs = 3;       // the real resolver's
    int resolverOffset = 3120;       // raw 16-bit: resolver angle at electrical angle 0
    double ambient = 25.0;           // deg C
    double noise = 1.0;              // scale of the measurement noise; 0 turns it off
    // Mechanical start angle in rad; none: drawn from the seed.
    std::optional<double> startAngle;
};

// What the card's stored parameters mean to its controller; taken from the
// records whenever they change, not on every step.
struct DriveSettings {
    int polePairs = 3;            // motpolar
    double ratedVoltage = 24;     // maxvol, V: the bus limits follow it
    double ratedCurrent = 15;     // maxcurr, A: the trip level follows it
    double currentLimit = 0;      // lmtcurr, A; 0: the rated current
    int resolverPolePairs = 3;    // rdcpolar
    int initialAngle = 3120;      // iniangle, raw 16-bit
    bool computerControl = true;  // progcontrl
    double outputVoltage = 0;     // outvol, V, on the output while its state is 1
    double turnLimit = 0;         // turns; 0: none
    double vfBoost = 0;           // V; 0: enough for a third of the rated current
    double iqKp = 0, iqKi = 0;    // V/A, and V/A added to the integral per step
    double spKp = 0, spKi = 0;    // A/rpm, and A/rpm added per speed-loop period
    int iqTime = 3;               // current set-point filter, in steps (0.1 ms)
    int speedTime = 8;            // speed measurement filter, ms
};

// The four PI constants (raw, as the parameters hold them) that suit a motor:
// a current loop of about 2000 rad/s and a speed loop of about 60 rad/s.
struct Gains {
    std::uint16_t iqkp, iqki, spkp, spki;
};
Gains DefaultGains(const MotorParams& m);

// A mode and a set-point in the mode's raw units, as frames carry them.
struct Command {
    std::uint8_t mode = kModeSpeed;
    std::int16_t setpoint = 0;
};

// The card's measured and reported quantities, in physical units.
struct LiveValues {
    bool running = false;
    bool braking = false;
    std::uint8_t fault = kFaultNone;
    std::uint8_t mode = kModeSpeed;
    double speedRpm = 0;  // measured by the resolver, filtered
    double temperature = 0;
    double busVoltage = 0, busCurrent = 0;
    double iu = 0, iv = 0;  // measured phase currents
    double phaseVoltage = 0;
    std::uint16_t resolver = 0;
    double vd = 0, vq = 0;  // commanded, controller frame
    double torqueSet = 0;   // N m
    double id = 0, iq = 0;  // measured, controller frame
    double turns = 0;       // since the last start
    double iqSet = 0;
    double outputVoltage = 0, outputCurrentMa = 0;
};

class Drive {
  public:
    Drive(const MotorParams& motor, std::uint64_t seed);

    void Configure(const DriveSettings& s) { set_ = s; }
    const DriveSettings& settings() const { return set_; }

    // Start clears a latched fault and runs the command; Apply changes the
    // command of a running drive; Stop brakes the motor under speed control
    // within the current limit and switches the inverter off near standstill
    // (a fault switches it off at once and the motor coasts).
    void Start(Command c);
    void Apply(Command c);
    void Stop();
    void SetOutput(std::uint16_t state) { output_ = state; }
    // A fault from outside the model (a test's, an operator's trial): the
    // inverter goes off at once, as on any trip.
    void InjectFault(std::uint8_t code) { Trip(code); }

    void Step();

    bool running() const { return running_ && !braking_; }
    bool braking() const { return braking_; }
    // The inverter is switched on (running or braking).
    bool energised() const { return running_; }
    std::uint8_t fault() const { return fault_; }
    std::uint8_t mode() const { return cmd_.mode; }
    LiveValues Live() const;

    // The plant's true state, for tests and the log: not what the card sees.
    double trueSpeedRpm() const;
    double trueId() const { return id_; }
    double trueIq() const { return iq_; }
    double trueTorque() const;
    double mechanicalAngle() const { return thetaM_; }
    const MotorParams& motor() const { return m_; }

  private:
    double Uniform();  // [0, 1), from the card's seed
    double Noise(double amplitude);
    std::uint16_t ReadResolver();
    double EstimatedAngle(std::uint16_t raw) const;
    double CurrentLimit() const;
    double RatedCurrent() const;
    double RatedVoltage() const;
    void SpeedLoop(double reference);
    void MeasureSpeed(std::uint16_t raw);
    void Control();
    void Plant(double thetaC);
    void CheckLimits();
    void Trip(std::uint8_t code);

    MotorParams m_;
    DriveSettings set_;
    std::uint64_t rng_;

    // Plant.
    double id_ = 0, iq_ = 0;  // true dq currents, A
    double omegaM_ = 0;       // rad/s
    double thetaM_ = 0;       // rad, 0..2pi
    double temp_ = 0;         // deg C
    double busV_ = 0, busI_ = 0;
    double iu_ = 0, iv_ = 0, iw_ = 0;

    // Card.
    bool running_ = false;
    bool braking_ = false;
    std::int64_t brakeSteps_ = 0;
    std::uint8_t fault_ = kFaultNone;
    Command cmd_;
    std::uint16_t output_ = 0;
    std::int64_t step_ = 0;
    std::uint16_t lastResolver_ = 0;
    std::uint16_t resolverRaw_ = 0;
    double speedMeas_ = 0;  // rpm, filtered
    double turns_ = 0;      // measured since start
    double thetaVf_ = 0;    // open-loop angle, V/F
    double vfSpeed_ = 0;    // open-loop speed reached so far, rpm
    double vqRamp_ = 0;     // voltage mode's ramp
    double iqRef_ = 0, idRef_ = 0;
    double iqRefFiltered_ = 0;
    double speedInt_ = 0;
    double intD_ = 0, intQ_ = 0;
    double vd_ = 0, vq_ = 0;  // commanded, controller frame
    double idMeas_ = 0, iqMeas_ = 0;
    double iuMeas_ = 0, ivMeas_ = 0;
    double busVMeas_ = 0, busIMeas_ = 0;
    double torqueSet_ = 0;
    bool currentLoop_ = false;  // whether the mode uses the current loop
};

}  // namespace qn::sim
