#include "sim/motor.h"

#include <algorithm>
#include <cmath>

#include "catalogue/conversion.h"

namespace qn::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kRpmPerRadS = 60 / kTwoPi;
constexpr double kSpeedPeriod = kStep * kSpeedDivider;

// The card's own losses and thermal path: a few watts at most, so the core
// warms by a few kelvin over a minute or two at the default load.
constexpr double kIdleLoss = 0.5;           // W, always
constexpr double kSwitchingLoss = 1.0;      // W, while the inverter runs
constexpr double kOnResistance = 0.05;      // ohm, per conducting path
constexpr double kThermalResistance = 3.0;  // K/W to ambient
constexpr double kThermalCapacity = 20.0;   // J/K

// Protection, as a card of this kind trips.
constexpr double kTripTemperature = 85.0;   // deg C
constexpr double kTripCurrentFactor = 2.0;  // x rated current, phase and bus
constexpr double kBusLowFactor = 0.75;      // x rated voltage
constexpr double kBusHighFactor = 1.25;

// Open-loop ramps, per second.
constexpr double kVfRamp = 300.0;            // rpm/s
constexpr double kVoltageModeMargin = 0.05;  // of the current limit: the voltage ramp waits
constexpr double kTurnsGain = 300.0;         // rpm per turn of position error
constexpr double kTurnsMaxSpeed = 600;       // rpm
constexpr double kOutputLoad = 1000.0;       // ohm on the card's switched output
constexpr double kBrakeEndRpm = 30;          // below this a stop switches the inverter off
constexpr double kBrakeMaxSeconds = 10;      // a brake that cannot stop the load gives up

// Noise amplitudes at noise scale 1 (uniform, +-).
constexpr double kCurrentNoise = 0.02;  // A
constexpr double kBusNoise = 0.02;      // V
constexpr double kResolverNoise = 2.0;  // LSB

double Wrap(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint16_t RawGain(double x) {
    return static_cast<std::uint16_t>(std::clamp<long>(std::lround(x * 10000), 1, 65535));
}

}  // namespace

Gains DefaultGains(const MotorParams& m) {
    const double currentBandwidth = 2000;  // rad/s
    const double speedBandwidth = 60;      // rad/s
    const double kt = 1.5 * m.polePairs * m.fluxLinkage;
    const double iqKp = m.inductance * currentBandwidth;
    const double iqKi = m.resistance * currentBandwidth * kStep;
    // Speed error in rpm, output in A: the plant is kt/J in rad/s^2 per A.
    const double spKp = kt > 0 ? speedBandwidth * m.inertia / (kt * kRpmPerRadS) : 0;
    const double spKi = spKp * (speedBandwidth / 5) * kSpeedPeriod;
    return {RawGain(iqKp), RawGain(iqKi), RawGain(spKp), RawGain(spKi)};
}

Drive::Drive(const MotorParams& motor, std::uint64_t seed) : m_(motor) {
    rng_ = SplitMix(seed) | 1;  // xorshift must not start at 0
    thetaM_ = Wrap(m_.startAngle ? *m_.startAngle : Uniform() * kTwoPi);
    temp_ = m_.ambient + kIdleLoss * kThermalResistance;
    busV_ = busVMeas_ = m_.supply;
    resolverRaw_ = lastResolver_ = ReadResolver();
}

double Drive::Uniform() {
    // xorshift64*: cheap, and the same sequence on every platform.
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    const std::uint64_t r = rng_ * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0);
}

double Drive::Noise(double amplitude) {
    if (m_.noise == 0) return 0;
    return (2 * Uniform() - 1) * amplitude * m_.noise;
}

std::uint16_t Drive::ReadResolver() {
    const double turns = m_.resolverPolePairs * thetaM_ / kTwoPi;
    const double raw = m_.resolverOffset + turns * 65536.0 + Noise(kResolverNoise);
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(std::floor(raw + 0.5)) & 0xFFFF);
}

double Drive::EstimatedAngle(std::uint16_t raw) const {
    // The card takes its electrical angle from the resolver by its own
    // parameters: a wrong offset or pole count misplaces the current vector.
    const std::uint16_t rel = static_cast<std::uint16_t>(raw - set_.initialAngle);
    const int rdc = set_.resolverPolePairs > 0 ? set_.resolverPolePairs : 1;
    return Wrap(rel * (kTwoPi / 65536.0) * set_.polePairs / rdc);
}

double Drive::RatedCurrent() const {
    return set_.ratedCurrent > 0 ? set_.ratedCurrent : 15.0;
}
double Drive::RatedVoltage() const {
    return set_.ratedVoltage > 0 ? set_.ratedVoltage : 24.0;
}
double Drive::CurrentLimit() const {
    return set_.currentLimit > 0 ? set_.currentLimit : RatedCurrent();
}

void Drive::Start(Command c) {
    fault_ = kFaultNone;
    running_ = true;
    braking_ = false;
    cmd_ = c;
    speedInt_ = intD_ = intQ_ = 0;
    iqRef_ = idRef_ = iqRefFiltered_ = 0;
    turns_ = 0;
    vqRamp_ = 0;
    vfSpeed_ = 0;
    thetaVf_ = EstimatedAngle(resolverRaw_);
}

void Drive::Apply(Command c) {
    if (!running_ || braking_) return;
    if (c.mode != cmd_.mode) {
        // Carry the present output over so that a mode change does not jolt.
        speedInt_ = std::clamp(iqRefFiltered_, -CurrentLimit(), CurrentLimit());
        vqRamp_ = vq_;
        vfSpeed_ = speedMeas_;
        thetaVf_ = EstimatedAngle(resolverRaw_);
    }
    cmd_ = c;
}

void Drive::Stop() {
    fault_ = kFaultNone;  // a stop acknowledges a trip
    if (!running_ || braking_) return;
    braking_ = true;
    brakeSteps_ = 0;
    // Take over from whatever the mode gave, without a jolt.
    speedInt_ = currentLoop_ ? std::clamp(iqRefFiltered_, -CurrentLimit(), CurrentLimit()) : 0;
}

void Drive::Trip(std::uint8_t code) {
    fault_ = code;
    running_ = false;
    braking_ = false;
}

double Drive::trueSpeedRpm() const {
    return omegaM_ * kRpmPerRadS;
}
double Drive::trueTorque() const {
    return 1.5 * m_.polePairs * m_.fluxLinkage * iq_;
}

void Drive::MeasureSpeed(std::uint16_t raw) {
    const auto delta = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw - lastResolver_));
    lastResolver_ = raw;
    const int rdc = set_.resolverPolePairs > 0 ? set_.resolverPolePairs : 1;
    const double turns = delta / 65536.0 / rdc;
    turns_ += turns;
    const double rpm = turns / kSpeedPeriod * 60;
    const double alpha = 1.0 / (1.0 + std::max(set_.speedTime, 0));
    speedMeas_ += alpha * (rpm - speedMeas_);
}

void Drive::SpeedLoop(double reference) {
    const double limit = CurrentLimit();
    const double e = reference - speedMeas_;
    double integral = speedInt_ + set_.spKi * e;
    double u = set_.spKp * e + integral;
    // Conditional integration: a saturated loop stops winding up.
    if (u > limit) {
        u = limit;
        if (e > 0) integral = speedInt_;
    } else if (u < -limit) {
        u = -limit;
        if (e < 0) integral = speedInt_;
    }
    speedInt_ = std::clamp(integral, -limit, limit);
    iqRef_ = u;
    idRef_ = 0;
}

void Drive::Step() {
    ++step_;
    resolverRaw_ = ReadResolver();
    const double thetaEst = EstimatedAngle(resolverRaw_);
    const double factor = ControlModeFactor(cmd_.mode);
    const double setpoint = cmd_.setpoint / factor;
    const double kt = 1.5 * set_.polePairs * m_.fluxLinkage;
    const double limit = CurrentLimit();

    if (step_ % kSpeedDivider == 0) {
        MeasureSpeed(resolverRaw_);
        if (braking_) {
            brakeSteps_ += kSpeedDivider;
            if (std::abs(speedMeas_) < kBrakeEndRpm ||
                brakeSteps_ > kBrakeMaxSeconds * kStepsPerSecond) {
                running_ = braking_ = false;
            } else {
                SpeedLoop(0);
            }
        } else if (running_) {
            switch (cmd_.mode) {
                case kModeSpeed:
                    SpeedLoop(setpoint);
                    break;
                case kModeTurns: {
                    double target = setpoint;
                    if (set_.turnLimit > 0)
                        target = std::clamp(target, -set_.turnLimit, set_.turnLimit);
                    SpeedLoop(std::clamp(kTurnsGain * (target - turns_), -kTurnsMaxSpeed,
                                         kTurnsMaxSpeed));
                    break;
                }
                case kModeVf: {
                    const double step = kVfRamp * kSpeedPeriod;
                    vfSpeed_ += std::clamp(setpoint - vfSpeed_, -step, step);
                    break;
                }
                case kModeVoltage: {
                    // Vq ramps at the rated volts per second, but the speed of a
                    // heavy rotor (and so its back-EMF) lags any such ramp and the
                    // difference drives the current. So, as a drive's stall
                    // prevention does, the ramp waits while |Iq| is at the limit
                    // and steps back beyond it: the motor then speeds up or slows
                    // down at the current limit instead of tripping.
                    const double step = RatedVoltage() * kSpeedPeriod;
                    const double vmax = std::max(busV_, 0.0) / kSqrt3;
                    const double target = std::clamp(setpoint, -vmax, vmax);
                    const double headroom = limit - std::abs(iqMeas_);
                    const double towards = std::clamp(target - vqRamp_, -step, step);
                    if (headroom < 0) {
                        vqRamp_ -= std::copysign(step, iqMeas_);
                    } else if (towards * iqMeas_ <= 0 || headroom > kVoltageModeMargin * limit) {
                        vqRamp_ += towards;  // away from the limit, or far from it
                    }
                    vqRamp_ = std::clamp(vqRamp_, -vmax, vmax);
                    break;
                }
                default:
                    break;
            }
        }
    }

    double thetaC = thetaEst;
    currentLoop_ = false;
    if (braking_) {
        currentLoop_ = true;
    } else if (running_) {
        switch (cmd_.mode) {
            case kModeSpeed:
            case kModeTurns:
                currentLoop_ = true;
                break;
            case kModeCurrent:
                iqRef_ = std::clamp(setpoint, -limit, limit);
                idRef_ = 0;
                currentLoop_ = true;
                break;
            case kModeTorque:
                iqRef_ = kt > 0 ? std::clamp(setpoint / kt, -limit, limit) : 0;
                idRef_ = 0;
                currentLoop_ = true;
                break;
            case kModeAngle:
                // A current vector held on the set angle pulls the rotor onto it.
                thetaC = Wrap(setpoint * kPi / 180);
                idRef_ = std::min(RatedCurrent() / 2, limit);
                iqRef_ = 0;
                currentLoop_ = true;
                break;
            case kModeVf:
                thetaVf_ = Wrap(thetaVf_ + vfSpeed_ / kRpmPerRadS * set_.polePairs * kStep);
                thetaC = thetaVf_;
                break;
            default:
                break;
        }
    }

    // The card measures two phase currents and turns them into its own frame.
    const double iuMeas = iu_ + Noise(kCurrentNoise);
    const double ivMeas = iv_ + Noise(kCurrentNoise);
    iuMeas_ = iuMeas;
    ivMeas_ = ivMeas;
    {
        const double ia = iuMeas;
        const double ib = (iuMeas + 2 * ivMeas) / kSqrt3;
        const double c = std::cos(thetaC), s = std::sin(thetaC);
        idMeas_ = ia * c + ib * s;
        iqMeas_ = -ia * s + ib * c;
    }

    Control();
    Plant(thetaC);
    busVMeas_ = busV_ + Noise(kBusNoise);
    busIMeas_ = busI_ + Noise(kCurrentNoise);
    torqueSet_ = currentLoop_ ? kt * iqRef_ : 0;
    if (running_) CheckLimits();
}

void Drive::Control() {
    if (!running_) {
        vd_ = vq_ = 0;
        intD_ = intQ_ = 0;
        iqRefFiltered_ = 0;
        return;
    }
    const double vmax = std::max(busV_, 0.0) / kSqrt3;  // linear range of the modulator
    if (currentLoop_) {
        iqRefFiltered_ += (iqRef_ - iqRefFiltered_) / (1.0 + std::max(set_.iqTime, 0));
        const double ed = idRef_ - idMeas_;
        const double eq = iqRefFiltered_ - iqMeas_;
        intD_ += set_.iqKi * ed;
        intQ_ += set_.iqKi * eq;
        double vd = set_.iqKp * ed + intD_;
        double vq = set_.iqKp * eq + intQ_;
        const double mag = std::hypot(vd, vq);
        if (mag > vmax && mag > 0) {
            vd *= vmax / mag;
            vq *= vmax / mag;
            // Hold the integrators at what the modulator can give.
            intD_ = vd - set_.iqKp * ed;
            intQ_ = vq - set_.iqKp * eq;
        }
        vd_ = vd;
        vq_ = vq;
    } else {
        intD_ = intQ_ = 0;
        iqRefFiltered_ = 0;
        iqRef_ = idRef_ = 0;
        double vq = 0;
        if (cmd_.mode == kModeVoltage) {
            vq = vqRamp_;
        } else if (cmd_.mode == kModeVf) {
            const double boost =
                set_.vfBoost > 0 ? set_.vfBoost : m_.resistance * RatedCurrent() / 3;
            const double omegaE = std::abs(vfSpeed_) / kRpmPerRadS * set_.polePairs;
            vq = (boost + m_.fluxLinkage * omegaE) * (vfSpeed_ < 0 ? -1 : 1);
        }
        vd_ = 0;
        vq_ = std::clamp(vq, -vmax, vmax);
    }
}

void Drive::Plant(double thetaC) {
    const double dt = kStep;
    const double p = m_.polePairs;
    const double thetaE = Wrap(p * thetaM_);
    const double omegaE = p * omegaM_;
    const double L = m_.inductance > 0 ? m_.inductance : 1e-6;
    const double R = m_.resistance;
    double vdT = 0, vqT = 0;
    if (running_) {
        // The card's frame sits at thetaC; the motor's at its true angle.
        const double delta = thetaE - thetaC;
        const double c = std::cos(delta), s = std::sin(delta);
        vdT = vd_ * c + vq_ * s;
        vqT = vq_ * c - vd_ * s;
        // Implicit in R: stable whatever R/L the options give.
        const double a = 1 + dt * R / L;
        const double idN = (id_ + dt / L * (vdT + omegaE * L * iq_)) / a;
        const double iqN = (iq_ + dt / L * (vqT - omegaE * L * id_ - omegaE * m_.fluxLinkage)) / a;
        id_ = idN;
        iq_ = iqN;
    } else {
        // Inverter off: below the bus the back-EMF drives no current.
        id_ = iq_ = 0;
    }

    const double te = 1.5 * p * m_.fluxLinkage * iq_;
    const double J = m_.inertia > 0 ? m_.inertia : 1e-6;
    if (omegaM_ == 0) {
        // At rest the load holds the shaft until the torque overcomes it.
        if (std::abs(te) > m_.load) omegaM_ = (te - std::copysign(m_.load, te)) / J * dt;
    } else {
        const double acc = (te - m_.friction * omegaM_ - std::copysign(m_.load, omegaM_)) / J;
        const double next = omegaM_ + acc * dt;
        omegaM_ = (next * omegaM_ < 0) ? 0 : next;  // friction stops it, never reverses it
    }
    thetaM_ = Wrap(thetaM_ + omegaM_ * dt);

    const double thetaENew = Wrap(p * thetaM_);
    const double c = std::cos(thetaENew), s = std::sin(thetaENew);
    const double ia = id_ * c - iq_ * s;
    const double ib = id_ * s + iq_ * c;
    iu_ = ia;
    iv_ = -0.5 * ia + 0.5 * kSqrt3 * ib;
    iw_ = -iu_ - iv_;

    const double i2 = id_ * id_ + iq_ * iq_;
    const double inverterLoss = running_ ? kSwitchingLoss + 1.5 * kOnResistance * i2 : 0;
    const double power = 1.5 * (vdT * id_ + vqT * iq_) + inverterLoss;
    busI_ = busV_ > 1 ? power / busV_ : 0;
    busV_ = m_.supply - m_.supplyResistance * busI_;

    const double heat = kIdleLoss + inverterLoss;
    temp_ += dt / kThermalCapacity * (heat - (temp_ - m_.ambient) / kThermalResistance);
}

void Drive::CheckLimits() {
    const double trip = kTripCurrentFactor * RatedCurrent();
    if (std::abs(iu_) > trip) return Trip(kFaultOverCurrentU);
    if (std::abs(iv_) > trip) return Trip(kFaultOverCurrentV);
    if (std::abs(iw_) > trip) return Trip(kFaultOverCurrentW);
    if (std::abs(busI_) > trip) return Trip(kFaultBusOverCurrent);
    if (temp_ > kTripTemperature) return Trip(kFaultTemperature);
    if (busV_ < kBusLowFactor * RatedVoltage()) return Trip(kFaultBusLow);
    if (busV_ > kBusHighFactor * RatedVoltage()) return Trip(kFaultBusHigh);
}

LiveValues Drive::Live() const {
    LiveValues v;
    v.running = running_ && !braking_;
    v.braking = braking_;
    v.fault = fault_;
    v.mode = cmd_.mode;
    v.speedRpm = speedMeas_;
    v.temperature = temp_;
    v.busVoltage = busVMeas_;
    v.busCurrent = busIMeas_;
    v.iu = iuMeas_;
    v.iv = ivMeas_;
    v.phaseVoltage = std::hypot(vd_, vq_);
    v.resolver = resolverRaw_;
    v.vd = vd_;
    v.vq = vq_;
    v.torqueSet = torqueSet_;
    v.id = idMeas_;
    v.iq = iqMeas_;
    v.turns = turns_;
    v.iqSet = currentLoop_ ? iqRef_ : 0;
    if (output_ != 0) {
        v.outputVoltage = set_.outputVoltage;
        v.outputCurrentMa = set_.outputVoltage / kOutputLoad * 1000;
    }
    return v;
}

}  // namespace qn::sim
