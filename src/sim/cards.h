#pragma once
// The simulated cards behind the gateway: each keeps its parameters in the
// same records and packing that the program uses, answers the frames
// addressed to it, and drives its own motor model.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "link/frames.h"
#include "sim/motor.h"

namespace qn::sim {

class CardRack {
  public:
    // Cards 1..count (1 to 4); each card's motor draws from seed and its number.
    // Writes of the parameters named in `reject` leave the old value.
    CardRack(int count, std::uint64_t seed, const MotorParams& motor = {},
             std::vector<std::string> reject = {});

    int count() const { return static_cast<int>(cards_.size()); }

    // Everything the cards send back for one received frame, in order;
    // empty for commands and for frames that no card takes.
    std::vector<DeviceFrame> Handle(const DeviceFrame& frame);

    // Advances every card's model by whole fixed steps.
    void Step(std::int64_t steps = 1);
    std::int64_t steps() const { return steps_; }

    Drive& drive(int card) { return cards_.at(card - 1).drive; }
    const Drive& drive(int card) const { return cards_.at(card - 1).drive; }
    // The card's records: parameters as stored, live values as last reported.
    Catalogue& catalogue() { return cat_; }

    // The parameter values a card starts with and returns to on restore:
    // the catalogue's, except those that must suit the motor it drives.
    std::string DefaultValue(int card, int group, int subindex) const;

  private:
    struct Card {
        explicit Card(const MotorParams& m, std::uint64_t seed) : drive(m, seed) {}
        Drive drive;
        std::optional<Command> pending;  // from the last 0x45 since group 0 was stored
    };

    void Restore(int card);
    void Configure(int card);
    Command StoredCommand(int card) const;
    void FillLive(int card);
    int Int(int card, int group, int subindex) const;

    Catalogue cat_;
    std::vector<std::string> reject_;
    Gains gains_;
    int motorPolePairs_, resolverPolePairs_;  // the motor's, which a card is set up for
    std::vector<Card> cards_;
    std::int64_t steps_ = 0;
};

}  // namespace qn::sim
