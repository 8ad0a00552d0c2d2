// Reading a card alone: the transmitter asks qnpmsm-sim's cards over
// loopback TCP, the decoder hands their replies to the read. One rule for
// every reader: replies count from the write of the request; the card has
// the whole deadline after the transmitter reported the request done;
// complete when every group is in.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <optional>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/record_update.h"
#include "link/frame_decoder.h"
#include "link/frames.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "station/card_read.h"
#include "support/sim_process.h"

using namespace qn;
using namespace qn::test;

namespace {

constexpr int kBound = 10000;  // generous: a loaded machine is slow, never wrong

// Two simulated cards: 3 and 4 never answer.
class CardReadSim : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start({QStringLiteral("--noise"), QStringLiteral("0"),
                                QStringLiteral("--cards"), QStringLiteral("2")}));
        decoder_.Listen(network_);
        QObject::connect(&decoder_, &FrameDecoder::decoded, &read_, &CardRead::Heard);
        std::optional<NetworkLink::ConnectResult> connected;
        network_.connectTo(QStringLiteral("127.0.0.1"), sim_.tcpPort, &owner_,
                           [&](NetworkLink::ConnectResult r) { connected = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return connected.has_value(); }, kBound));
        ASSERT_EQ(*connected, NetworkLink::ConnectResult::kConnected);
        QObject::connect(&read_, &CardRead::sent, [this](int card, Transmitter::Result r) {
            sent_.push_back({card, r});
            if (r == Transmitter::Result::kSent) sentAt_.start();
        });
        QObject::connect(&read_, &CardRead::completed,
                         [this](int card) { completed_.push_back(card); });
        QObject::connect(&read_, &CardRead::ended, [this](int card, int in, int count) {
            ended_.push_back({card, in, count});
            if (sentAt_.isValid()) endedAfterMs_ = sentAt_.elapsed();
        });
    }

    // Waits until the transmitter is past everything queued so far: a
    // request to an absent card goes out after them.
    void Drain() {
        bool done = false;
        tx_.Command(4, fc::kRead, kReadLive, 0, 0, 0, &owner_,
                    [&](Transmitter::Result) { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kBound));
    }

    Transmitter::Hooks Hooks() {
        Transmitter::Hooks h;
        h.useSerial = [] { return false; };
        h.useNetwork = [] { return true; };
        return h;
    }

    struct Ended {
        int card, in, count;
    };

    SimProcess sim_;
    SerialLink serial_;
    NetworkLink network_;
    Transmitter tx_{serial_, network_, Hooks()};
    Catalogue cat_ = Catalogue::Standard();
    FrameDecoder decoder_{cat_, '.'};
    CardRead read_{tx_};
    QObject owner_;
    std::vector<std::pair<int, Transmitter::Result>> sent_;
    std::vector<int> completed_;
    std::vector<Ended> ended_;
    QElapsedTimer sentAt_;
    qint64 endedAfterMs_ = -1;
};

RecordUpdate Update(int card, int group) {
    RecordUpdate u;
    u.card = card;
    u.group = group;
    return u;
}

}  // namespace

// Both kinds of read of both answering cards: every group comes in, the read
// says so once, and never runs out afterwards.
TEST_F(CardReadSim, AnAnsweringCardCompletesEachKindOfRead) {
    struct Case {
        int card;
        std::uint8_t selector;
    };
    for (const Case c : {Case{1, kReadAllParameters}, Case{2, kReadLive},
                         Case{2, kReadAllParameters}, Case{1, kReadLive}}) {
        SCOPED_TRACE(testing::Message() << "card " << c.card << " selector " << int(c.selector));
        completed_.clear();
        read_.Start(c.card, c.selector, 1500);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !completed_.empty(); }, kBound));
        EXPECT_EQ(completed_, std::vector<int>{c.card});
        EXPECT_FALSE(read_.active());
        EXPECT_EQ(read_.groupsIn(), 8);
        EXPECT_EQ(read_.groupCount(), 8);
    }
    // The outcome that comes after the replies starts nothing.
    Drain();
    EXPECT_TRUE(sent_.empty());
    EXPECT_TRUE(ended_.empty());
}

// A card that is not there: the read ends at its deadline with nothing in,
// and never sooner than the deadline after the request went out.
TEST_F(CardReadSim, ASilentCardRunsOutAtTheDeadlineAndNotBefore) {
    read_.Start(3, kReadAllParameters, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended_.empty(); }, kBound));
    ASSERT_EQ(ended_.size(), 1u);
    EXPECT_EQ(ended_[0].card, 3);
    EXPECT_EQ(ended_[0].in, 0);
    EXPECT_EQ(ended_[0].count, 8);
    EXPECT_GE(endedAfterMs_, 600);
    EXPECT_TRUE(completed_.empty());
    EXPECT_FALSE(read_.active());
}

// Replies that came before the request was written answer something else;
// after it, each group counts once, and a partial read says how far it got.
TEST_F(CardReadSim, OnlyRepliesAfterTheWriteCount) {
    // A frame ahead of the request holds it back for the transmitter's gap.
    tx_.Command(4, fc::kRead, kReadLive, 0, 0, 0, &owner_, [](Transmitter::Result) {});
    read_.Start(3, kReadAllParameters, 300);
    ASSERT_FALSE(read_.written());
    read_.Heard({Update(3, 0), Update(3, 1), Update(3, 2)});
    EXPECT_EQ(read_.groupsIn(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read_.written(); }, kBound));
    // Another card's groups and a live group are not this read's.
    read_.Heard({Update(3, 0), Update(3, 0), Update(3, 48), Update(2, 1), Update(3, 6)});
    EXPECT_EQ(read_.groupsIn(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended_.empty(); }, kBound));
    EXPECT_EQ(ended_[0].in, 2);
    EXPECT_EQ(ended_[0].count, 8);
}

// A paced read (the live refresh's) says it is complete as soon as it is,
// and still lasts to its deadline.
TEST_F(CardReadSim, APacedReadLastsToItsDeadline) {
    read_.Start(1, kReadLive, 750, CardRead::Ending::kAtDeadline, Transmitter::Route::kIfOpen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !completed_.empty(); }, kBound));
    EXPECT_TRUE(read_.active());
    EXPECT_TRUE(ended_.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended_.empty(); }, kBound));
    EXPECT_EQ(ended_[0].in, 8);
    EXPECT_GE(endedAfterMs_, 750);
    EXPECT_EQ(completed_.size(), 1u);
}

// A new read drops the one under way, which says nothing more.
TEST_F(CardReadSim, ANewReadDropsTheOldOne) {
    read_.Start(3, kReadAllParameters, 300);
    read_.Start(1, kReadAllParameters, 1500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !completed_.empty(); }, kBound));
    EXPECT_EQ(completed_, std::vector<int>{1});
    Drain();
    for (const auto& [card, r] : sent_) EXPECT_EQ(card, 1) << "the dropped read's outcome";
    EXPECT_TRUE(ended_.empty());
}

// No link to carry the request: a read that ends when complete ends at
// once with the transmitter's reason; a paced one still waits its time.
TEST_F(CardReadSim, ARequestThatCannotGoOut) {
    network_.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !network_.isOpen(); }, kBound));
    for (const CardRead::Ending ending :
         {CardRead::Ending::kWhenComplete, CardRead::Ending::kAtDeadline}) {
        sent_.clear();
        ended_.clear();
        read_.Start(1, kReadLive, 200, ending, Transmitter::Route::kIfOpen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sent_.empty(); }, kBound));
        EXPECT_NE(sent_[0].second, Transmitter::Result::kSent);
        if (ending == CardRead::Ending::kWhenComplete) {
            EXPECT_FALSE(read_.active());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !ended_.empty(); }, kBound));
            EXPECT_EQ(ended_[0].in, 0);
        }
    }
}
