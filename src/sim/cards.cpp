/*
 * Simulates a rack of motor drive cards that answers device frames. Handle takes one frame, works
 * on the addressed card and returns the report frames, if there are any; Step moves the drives on
 * in time. The catalogue holds the parameters and each drive runs on settings computed from them,
 * so a change of parameters takes effect only through Configure. Live values flow the other way,
 * from the drive into the catalogue, when a live read asks for them. A set-point frame's command
 * is kept as pending and outranks the stored mode at the next start, until a restore or a write to
 * the run mode's group clears it.
 */
#include "sim/cards.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "catalogue/numbers.h"

namespace qn::sim {

namespace {

// Parameter records by place, so that the code reads as the table does.
struct Place {
    int group, subindex;
};
constexpr Place kMotIndex{1, 0}, kMotPolar{2, 0}, kMaxVol{2, 1}, kMaxCurr{2, 2}, kLmtCurr{2, 3},
    kRdcPolar{3, 0}, kIniAngle{3, 1}, kProgControl{0, 1}, kRunMode{0, 2}, kRunParm{0, 3},
    kOutVol{4, 0}, kTurnLimit{4, 1}, kVfVoltage{4, 2}, kIqKp{48, 0}, kIqKi{48, 1}, kSpTim{48, 2},
    kIqTim{48, 3}, kSpKp{49, 0}, kSpKi{49, 1};

// A physical value as the signed 16-bit raw word the card reports, saturated.
std::string Raw16(double value, double scale) {
    // Saturates first, then wraps a negative into its unsigned word: -1.5 at scale 100 is -150 and
    // goes out as "65386", while 400 at scale 100 stops at "32767".
    const long v = std::clamp<long>(std::lround(value * scale), -32768, 32767);
    return std::to_string(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
}

std::string RawByte(double value, double scale) {
    // Unsigned, so a negative value shows as 0, and 30 at scale 10 stops at 255.
    return std::to_string(std::clamp<long>(std::lround(value * scale), 0, 255));
}

bool IsParameterGroup(int g) {
    return std::find(kParameterGroups.begin(), kParameterGroups.end(), g) != kParameterGroups.end();
}

}  // namespace

CardRack::CardRack(int count, std::uint64_t seed, const MotorParams& motor,
                   std::vector<std::string> reject)
    : cat_(Catalogue::Standard()),
      reject_(std::move(reject)),
      gains_(DefaultGains(motor)),
      motorPolePairs_(motor.polePairs),
      resolverPolePairs_(motor.resolverPolePairs) {
    if (count < 1 || count > kCardCount) throw std::invalid_argument("cards: 1 to 4");
    cards_.reserve(count);
    for (int c = 1; c <= count; ++c) {
        // Each card gets a seed of its own, and neighbouring rack seeds do not meet: seed 1 gives
        // 9, 10 and so on, seed 2 gives 17, 18. The card must be in the list before Restore, which
        // indexes it.
        cards_.emplace_back(motor, seed * 8 + static_cast<std::uint64_t>(c));
        Restore(c);
    }
}

// Values that depend on the card or the motor come before the table's, so the parameters agree
// with the motor being simulated. An address that is no parameter gives an empty text.
std::string CardRack::DefaultValue(int card, int group, int subindex) const {
    auto is = [&](Place p) { return p.group == group && p.subindex == subindex; };
    if (is(kMotIndex)) return std::to_string(card);
    if (is(kMotPolar)) return std::to_string(motorPolePairs_);
    if (is(kRdcPolar)) return std::to_string(resolverPolePairs_);
    if (is(kIqKp)) return std::to_string(gains_.iqkp);
    if (is(kIqKi)) return std::to_string(gains_.iqki);
    if (is(kSpKp)) return std::to_string(gains_.spkp);
    if (is(kSpKi)) return std::to_string(gains_.spki);
    for (const CatalogueRow& row : StandardCatalogue())
        if (row.kind == kParameter && row.group == group && row.subindex == subindex)
            return row.value;
    return {};
}

void CardRack::Restore(int card) {
    for (const CatalogueRow& row : StandardCatalogue()) {
        if (row.kind != kParameter) continue;
        TQNvarobj* rec = cat_.ByAddress(card, row.group, row.subindex);
        rec->setValue(DefaultValue(card, row.group, row.subindex));
        rec->setUnit(row.unit);
    }
    // The next start then takes the restored mode, not an older set-point. Configure comes last
    // because it reads the records just written.
    cards_[card - 1].pending.reset();
    Configure(card);
}

// A missing record or a text that is no integer counts as 0.
int CardRack::Int(int card, int group, int subindex) const {
    const TQNvarobj* rec = cat_.ByAddress(card, group, subindex);
    if (!rec) return 0;
    return ParseInt32(rec->value).value_or(0);
}

// Turns the stored integers into physical values: a current limit of 150 is 15.0, a gain of 2500
// is 0.25. The casts to 16 bits read a negative text as its unsigned word, so a gain of -1 counts
// as 65535, or 6.5535.
void CardRack::Configure(int card) {
    auto get = [&](Place p) { return Int(card, p.group, p.subindex); };
    DriveSettings s;
    s.polePairs = get(kMotPolar);
    s.ratedVoltage = get(kMaxVol);
    s.ratedCurrent = get(kMaxCurr);
    s.currentLimit = get(kLmtCurr) / 10.0;
    s.resolverPolePairs = get(kRdcPolar);
    s.initialAngle = static_cast<std::uint16_t>(get(kIniAngle));
    s.computerControl = get(kProgControl) != 0;
    s.outputVoltage = get(kOutVol);
    s.turnLimit = static_cast<std::uint16_t>(get(kTurnLimit)) / 10.0;
    s.vfBoost = get(kVfVoltage) / 10.0;
    s.iqKp = static_cast<std::uint16_t>(get(kIqKp)) / 10000.0;
    s.iqKi = static_cast<std::uint16_t>(get(kIqKi)) / 10000.0;
    s.spKp = static_cast<std::uint16_t>(get(kSpKp)) / 10000.0;
    s.spKi = static_cast<std::uint16_t>(get(kSpKi)) / 10000.0;
    s.iqTime = get(kIqTim);
    s.speedTime = get(kSpTim);
    cards_[card - 1].drive.Configure(s);
}

// The mode is cut to 8 bits and not checked here; callers compare it with kModeCount before the
// drive gets it.
Command CardRack::StoredCommand(int card) const {
    Command c;
    c.mode = static_cast<std::uint8_t>(Int(card, kRunMode.group, kRunMode.subindex));
    c.setpoint = Signed16(Int(card, kRunParm.group, kRunParm.subindex));
    return c;
}

void CardRack::FillLive(int card) {
    // One snapshot serves all the records, so the values of a report belong to the same step.
    const LiveValues v = cards_[card - 1].drive.Live();
    auto set = [&](int group, int sub, const std::string& value) {
        cat_.ByAddress(card, group, sub)->setValue(value);
    };
    // The state word is split over value and unit, padded with blanks to six letters: "STO" and "P
    // ". A fault hides braking, and braking hides running.
    TQNvarobj* state = cat_.ByAddress(card, 6, 0);
    if (v.fault != kFaultNone) {
        state->setValue("ERR");
        state->setUnit("OR ");
    } else if (v.braking) {
        state->setValue("BRK");
        state->setUnit("ING");
    } else if (v.running) {
        state->setValue("RUN");
        state->setUnit("ING");
    } else {
        state->setValue("STO");
        state->setUnit("P  ");
    }
    set(10, 0, std::to_string(v.mode));
    set(10, 1, std::to_string(v.fault));
    set(10, 2, RawByte(v.outputVoltage, 10));
    set(10, 3, RawByte(v.outputCurrentMa, 10));
    set(10, 4, Raw16(v.temperature, 10));
    set(11, 0, Raw16(v.busVoltage, 100));
    set(11, 1, Raw16(v.busCurrent, 100));
    set(11, 2, Raw16(v.iu, 100));
    set(12, 0, Raw16(v.iv, 100));
    set(12, 1, Raw16(v.phaseVoltage, 100));
    set(13, 0, std::to_string(v.resolver));
    set(13, 1, "0");  // resolver signal and tracking are always good here
    set(14, 0, Raw16(v.vd, 100));
    set(14, 1, Raw16(v.vq, 100));
    set(14, 2, Raw16(v.torqueSet, 10));
    set(15, 0, Raw16(v.id, 100));
    set(15, 1, Raw16(v.iq, 100));
    set(15, 2, Raw16(v.turns, 10));
    set(16, 0, Raw16(v.iqSet, 100));
    set(16, 1, Raw16(v.speedRpm, 1));
    set(16, 2, std::to_string(v.fault != kFaultNone ? 2 : (v.running || v.braking) ? 1 : 0));
}

std::vector<DeviceFrame> CardRack::Handle(const DeviceFrame& f) {
    std::vector<DeviceFrame> out;
    const int card = f[0];
    // A frame for a card outside the rack gets no answer and changes nothing.
    if (card < 1 || card > count()) return out;
    Card& c = cards_[card - 1];
    const std::uint8_t code = f[1];

    if (code == fc::kRead) {
        if (f[2] == kReadLive) {
            // Must run before the packing, which reads the catalogue; otherwise the reports would
            // carry the values of the previous live read.
            FillLive(card);
            for (int g : kLiveGroups)
                out.push_back(PackGroup(cat_, card, g, static_cast<std::uint8_t>(fc::kReport + g)));
        } else if (f[2] == kReadAllParameters) {
            for (int g : kParameterGroups)
                out.push_back(PackGroup(cat_, card, g, static_cast<std::uint8_t>(fc::kReport + g)));
        }
        return out;
    }
    if (code == fc::kRestore) {
        // The code is also group 1's write code; only the full marker restores,
        // so the card number and the version cannot be overwritten.
        if (f[2] == card && f[3] == 0 && f[4] == kRestoreMarker[0] && f[5] == kRestoreMarker[1])
            Restore(card);
        // Returns even without the marker, so the frame cannot fall through to the group write
        // below.
        return out;
    }
    // Set-point, start and output frames need computer control; stop, restore and parameter writes
    // do not.
    const bool computer = c.drive.settings().computerControl;
    if (code == fc::kSetpoint) {
        if (!computer || f[2] >= kModeCount) return out;
        // Low byte first, signed: 0x18 then 0xFC is 0xFC18, or -1000.
        Command cmd{f[2], static_cast<std::int16_t>(f[3] | (f[4] << 8))};
        c.pending = cmd;
        c.drive.Apply(cmd);
        return out;
    }
    if (code == fc::kRunStop) {
        if (f[2] == fc::kStop) {
            c.drive.Stop();  // always honoured, whoever has control
        } else if (f[2] == fc::kStart && computer) {
            const Command cmd = c.pending.value_or(StoredCommand(card));
            // A pending mode was checked when it arrived, but a stored one can hold any number.
            if (cmd.mode < kModeCount) c.drive.Start(cmd);
        }
        return out;
    }
    if (code == fc::kOutput) {
        if (computer) c.drive.SetOutput(static_cast<std::uint16_t>(f[2] | (f[3] << 8)));
        return out;
    }
    if (code >= fc::kWriteGroup && code < fc::kReport) {
        const int g = code - fc::kWriteGroup;
        if (!IsParameterGroup(g)) return out;
        // A rejected parameter keeps what it held, whatever the frame says.
        std::vector<std::pair<TQNvarobj*, std::string>> kept;
        // Not every subindex has a record, hence the null check.
        for (int sub = 0; sub <= 5; ++sub) {
            TQNvarobj* rec = cat_.ByAddress(card, g, sub);
            if (rec && std::find(reject_.begin(), reject_.end(), rec->name) != reject_.end())
                kept.emplace_back(rec, rec->value);
        }
        UnpackGroup(cat_, card, g, f);
        // Put back before Configure, so the drive never gets a rejected value.
        for (const auto& [rec, value] : kept) rec->value = value;
        Configure(card);
        // This group also holds the control flag and the run parameter, so writing it for their
        // sake drops the pending command too.
        if (g == kRunMode.group) {
            // The stored mode is newer than any set-point frame now; a running
            // motor follows it at once.
            c.pending.reset();
            const Command cmd = StoredCommand(card);
            if (cmd.mode < kModeCount) c.drive.Apply(cmd);
        }
    }
    return out;
}

void CardRack::Step(std::int64_t steps) {
    // All cards finish a step before any starts the next, which keeps them at the same time.
    for (std::int64_t i = 0; i < steps; ++i)
        for (Card& c : cards_) c.drive.Step();
    steps_ += std::max<std::int64_t>(steps, 0);
}

}  // namespace qn::sim
