// The decoding object on its own, without a window: frames handed in become
// record updates handed on by one signal, once per hand-over and in frame
// order; a link it listens to feeds it; and with the transmitter it asks a
// simulated card and reads its answer, as a command-line front end will.
// This program links the link layer alone: no widget library is in it (the
// test link_needs_no_widgets reads its dynamic section).

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <optional>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "link/frame_decoder.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "support/sim_process.h"

using namespace qn;
using namespace qn::test;

namespace {

QByteArray Frames(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes) out.append(static_cast<char>(b));
    return out;
}

// Every hand-over the decoder made so far, as card-group-subindex=text.
struct Heard {
    std::vector<std::vector<std::string>> handOvers;
    explicit Heard(FrameDecoder& d) {
        QObject::connect(&d, &FrameDecoder::decoded, [this](const std::vector<RecordUpdate>& u) {
            std::vector<std::string> words;
            for (const RecordUpdate& r : u) {
                words.push_back(std::to_string(r.card) + "-" + std::to_string(r.group) + "-" +
                                std::to_string(r.subindex) + "=" + r.text);
            }
            handOvers.push_back(words);
        });
    }
};

}  // namespace

TEST(FrameDecoder, HandsOnTheUpdatesOfEachHandOverOnceAndInFrameOrder) {
    struct Case {
        const char* name;
        QByteArray frames;
        std::vector<std::string> updates;
    };
    const Case cases[] = {
        {"two cards in one hand-over, in arrival order",
         Frames({2, 0x90, 0x00, 0x00, 0xDC, 0x05, 0x01, 0x00,    // card 2, group 16
                 1, 0x8F, 0x0A, 0x00, 0xF6, 0xFF, 0x00, 0x00}),  // card 1, group 15
         {"2-16-0=0.00", "2-16-1=1500", "2-16-2=1", "1-15-0=0.10", "1-15-1=-0.10", "1-15-2=0.00"}},
        {"a frame no card sends ends the decoding",
         Frames({1, 0x90, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00,    //
                 1, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,    // a command, not a report
                 3, 0x90, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00}),  //
         {"1-16-0=0.00", "1-16-1=100", "1-16-2=0"}},
        {"nothing decodable is still a hand-over", Frames({9, 0x90, 0, 0, 0, 0, 0, 0}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue cat = Catalogue::Standard();
        FrameDecoder decoder(cat, '.');
        Heard heard(decoder);
        decoder.Decode(c.frames);
        ASSERT_EQ(heard.handOvers.size(), 1u);
        EXPECT_EQ(heard.handOvers[0], c.updates);
    }
}

// The decoder keeps one list for all its hand-overs: each still carries its
// own updates alone, and a receiver that decodes again from its slot (a
// command-line front end replaying a file, say) disturbs nobody's list.
TEST(FrameDecoder, EveryHandOverCarriesItsOwnUpdatesAlsoWhenAReceiverDecodesAgain) {
    Catalogue cat = Catalogue::Standard();
    FrameDecoder decoder(cat, '.');
    const QByteArray two = Frames({2, 0x90, 0x00, 0x00, 0xDC, 0x05, 0x01, 0x00,  //
                                   1, 0x8F, 0x0A, 0x00, 0xF6, 0xFF, 0x00, 0x00});
    const QByteArray one = Frames({3, 0x90, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00});
    Heard heard(decoder);
    decoder.Decode(two);
    decoder.Decode(one);
    decoder.Decode(Frames({9, 0x90, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(heard.handOvers.size(), 3u);
    EXPECT_EQ(heard.handOvers[0].size(), 6u);
    EXPECT_EQ(heard.handOvers[1],
              (std::vector<std::string>{"3-16-0=0.00", "3-16-1=100", "3-16-2=0"}));
    EXPECT_TRUE(heard.handOvers[2].empty()) << "nothing left over from before";

    // A receiver decodes `one` while it hears `two`; a later receiver of the
    // same hand-over still hears all of `two`.
    std::vector<std::size_t> sizes;
    bool again = true;
    QObject::connect(&decoder, &FrameDecoder::decoded, [&](const std::vector<RecordUpdate>& u) {
        sizes.push_back(u.size());
        if (std::exchange(again, false)) decoder.Decode(one);
    });
    Heard later(decoder);
    heard.handOvers.clear();
    decoder.Decode(two);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{6u, 3u}));
    ASSERT_EQ(heard.handOvers.size(), 2u) << "an earlier receiver hears both in full";
    EXPECT_EQ(heard.handOvers[0].size(), 6u);
    EXPECT_EQ(heard.handOvers[1].size(), 3u);
    ASSERT_EQ(later.handOvers.size(), 2u);
    EXPECT_EQ(later.handOvers[0].size(), 3u) << "the inner hand-over reaches it first";
    ASSERT_EQ(later.handOvers[1].size(), 6u);
    EXPECT_EQ(later.handOvers[1][0], "2-16-0=0.00");
    EXPECT_EQ(later.handOvers[1][5], "1-15-2=0.00");
}

TEST(FrameDecoder, TheRecordsHoldTheDecodedValuesBeforeAnyoneHearsOfThem) {
    Catalogue cat = Catalogue::Standard();
    FrameDecoder decoder(cat, ',');
    std::string seen;
    QObject::connect(&decoder, &FrameDecoder::decoded, [&](const std::vector<RecordUpdate>& u) {
        ASSERT_EQ(u.size(), 3u);
        EXPECT_EQ(u[1].record, cat.ByAddress(4, 16, 1));
        seen = cat.ByAddress(4, 16, 1)->value + " " + u[0].text;
    });
    decoder.Decode(Frames({4, 0x90, 0x7B, 0x00, 0xDC, 0x05, 0x00, 0x00}));
    EXPECT_EQ(seen, "1500 1,23") << "the raw value in the record, the text in the decoder's comma";
    EXPECT_EQ(cat.ByAddress(1, 16, 1)->value, "0") << "another card's record is untouched";
}

// Both links at once, whichever is selected: what either receives is decoded.
TEST(FrameDecoder, DecodesWhatEveryLinkItListensToReceives) {
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
    Catalogue cat = Catalogue::Standard();
    FrameDecoder decoder(cat, '.');
    SerialLink serial;
    NetworkLink network;
    decoder.Listen(serial);
    decoder.Listen(network);
    Heard heard(decoder);
    QObject owner;
    std::optional<NetworkLink::ConnectResult> connected;
    network.connectTo(QStringLiteral("127.0.0.1"), gateway.serverPort(), &owner,
                      [&](NetworkLink::ConnectResult r) { connected = r; });
    ASSERT_TRUE(gateway.waitForNewConnection(5000));
    QPointer<QTcpSocket> peer = gateway.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected.has_value(); }, 5000));
    ASSERT_EQ(*connected, NetworkLink::ConnectResult::kConnected);

    // Split across writes: the link joins the frame, the decoder gets it whole.
    const QByteArray frame = Frames({3, 0x90, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00});
    peer->write(frame.left(3));
    peer->flush();
    QTest::qWait(20);
    peer->write(frame.mid(3));
    peer->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.handOvers.empty(); }, 5000));
    EXPECT_EQ(heard.handOvers[0],
              (std::vector<std::string>{"3-16-0=0.00", "3-16-1=1000", "3-16-2=0"}));
}

// What a command-line front end does: ask card 2 for its live values through
// the transmitter and read them back through the decoder, no window anywhere.
TEST(FrameDecoderSim, TheTransmitterAsksAndTheDecoderReadsTheAnswer) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--noise"), QStringLiteral("0")}));
    SerialLink serial;
    NetworkLink network;
    Transmitter::Hooks hooks;
    hooks.useSerial = [] { return false; };
    hooks.useNetwork = [] { return true; };
    Transmitter tx(serial, network, std::move(hooks));
    Catalogue cat = Catalogue::Standard();
    FrameDecoder decoder(cat, '.');
    decoder.Listen(network);
    std::vector<RecordUpdate> got;
    QObject::connect(&decoder, &FrameDecoder::decoded, [&](const std::vector<RecordUpdate>& u) {
        got.insert(got.end(), u.begin(), u.end());
    });

    QObject owner;
    std::optional<NetworkLink::ConnectResult> connected;
    network.connectTo(QStringLiteral("127.0.0.1"), sim.tcpPort, &owner,
                      [&](NetworkLink::ConnectResult r) { connected = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected.has_value(); }, 10000));
    ASSERT_EQ(*connected, NetworkLink::ConnectResult::kConnected);
    std::optional<Transmitter::Result> sent;
    tx.Command(2, fc::kRead, kReadLive, 0, 0, 0, &owner, [&](Transmitter::Result r) { sent = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() >= 22; }, 10000)) << got.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 5000));
    EXPECT_EQ(*sent, Transmitter::Result::kSent);
    for (const RecordUpdate& u : got) {
        EXPECT_EQ(u.card, 2);
        EXPECT_EQ(u.record->kind, kLive);
    }
    EXPECT_EQ(cat.ByAddress(2, 6, 0)->value, "STO") << "card 2's state, at rest";
}
