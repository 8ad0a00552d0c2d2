// The simulator's switches for trials of the flight recorder: a fault put on
// a card, and the playback of a recording.

#include <gtest/gtest.h>

#include <sstream>

#include "sim/cards.h"
#include "sim/options.h"

using namespace qn;
using namespace qn::sim;

namespace {

// Checks the command line switches by their parsed result and the fault by its effect on a running
// two-card rack. In the first test Words splits a row's line at blanks into the arguments for
// ParseOptions, and the row then compares either a part of the error or the parsed options. The
// second test talks to the rack in command frames and looks for the fault both on the drive and in
// the frames it answers with. Words knows no quoting, so an argument in the table cannot hold a
// space.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

TEST(SimTrialOptions, ReadOrRefused) {
    struct Case {
        const char* line;
        const char* error;  // a part of it; "" for none
        int faultCard;
        double faultAfterS;
        int faultCode;
        const char* replay;
        double speed;
        bool loop;
    };
    // The empty line pins the defaults: no fault card, 5 seconds, code 5, no file, speed 1, no
    // loop. Later rows repeat them for whatever their line leaves out.
    const Case cases[] = {
        {"", "", 0, 5, 5, "", 1, false},
        {"--fault-card 2", "", 2, 5, 5, "", 1, false},
        {"--fault-card 2 --fault-after 0.5 --fault-code 7", "", 2, 0.5, 7, "", 1, false},
        {"--fault-card=4 --fault-after=12", "", 4, 12, 5, "", 1, false},
        {"--fault-card 5", "expected a card 1 to 4", 0, 5, 5, "", 1, false},
        {"--cards 2 --fault-card 3", "only cards 1 to 2 answer", 0, 5, 5, "", 1, false},
        {"--fault-card 1 --fault-after -1", "expected seconds", 0, 5, 5, "", 1, false},
        {"--fault-card 1 --fault-code 0", "expected a fault code", 0, 5, 5, "", 1, false},
        {"--replay snap.csv", "", 0, 5, 5, "snap.csv", 1, false},
        {"--replay snap.csv --speed 2.5 --loop", "", 0, 5, 5, "snap.csv", 2.5, true},
        {"--replay snap.csv --speed 0", "expected 0.01 to 1000", 0, 5, 5, "", 1, false},
        {"--replay", "needs a value", 0, 5, 5, "", 1, false},
        {"--speed 2", "go with --replay", 0, 5, 5, "", 1, false},
        {"--loop", "go with --replay", 0, 5, 5, "", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParseResult r = ParseOptions(Words(c.line));
        // A refused line is done after the error check; the other columns of its row are not
        // compared.
        if (*c.error) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            continue;
        }
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.options.faultCard, c.faultCard);
        EXPECT_DOUBLE_EQ(r.options.faultAfterS, c.faultAfterS);
        EXPECT_EQ(r.options.faultCode, c.faultCode);
        EXPECT_EQ(r.options.replayFile, c.replay);
        EXPECT_DOUBLE_EQ(r.options.replaySpeed, c.speed);
        EXPECT_EQ(r.options.replayLoop, c.loop);
    }
    EXPECT_NE(Usage().find("--replay FILE"), std::string::npos);
    EXPECT_NE(Usage().find("--fault-card N"), std::string::npos);
}

// The fault the switch puts on a card is the card's own: reported in its
// live values, the inverter off, cleared by the next start as any trip.
TEST(SimTrialOptions, AnInjectedFaultIsReportedAsTheCardsOwn) {
    CardRack rack(2, 1);
    rack.Handle(CommandFrame(2, fc::kRunStop, fc::kStart, 0, 0, 0));
    rack.Step(100);
    // Asserted, since on a drive that never ran the inverter would be off after the fault anyway
    // and prove nothing.
    ASSERT_TRUE(rack.drive(2).energised());
    rack.drive(2).InjectFault(7);
    EXPECT_FALSE(rack.drive(2).energised());
    EXPECT_EQ(rack.drive(2).Live().fault, 7);
    const std::vector<DeviceFrame> live =
        rack.Handle(CommandFrame(2, fc::kRead, kReadLive, 0, 0, 0));
    bool reported = false;
    // 0x8A is 0x80 + 10, the reply for group 10, and its fourth byte holds the code.
    for (const DeviceFrame& f : live) reported = reported || (f[1] == 0x8A && f[3] == 7);
    EXPECT_TRUE(reported) << "group 10 carries code 7";
    EXPECT_EQ(rack.drive(1).fault(), 0) << "the other card runs on";
    rack.Handle(CommandFrame(2, fc::kRunStop, fc::kStart, 0, 0, 0));
    EXPECT_EQ(rack.drive(2).fault(), 0);
}
