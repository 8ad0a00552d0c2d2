// The parameter sets alone, on the transmitter over a fake link, with the
// simulator's cards in-process answering what is written: a save reads the
// card afresh and writes only what the card reported after its request
// went out; a read that misses its time writes nothing.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/conversion.h"
#include "catalogue/parameter_texts.h"
#include "commands/live_refresh.h"
#include "commands/parameter_scan.h"
#include "files/utf8.h"
#include "link/frame_decoder.h"
#include "link/frames.h"
#include "paramset/parameter_sets.h"
#include "paramset/set_file.h"
#include "sim/cards.h"
#include "support/fake_link.h"
#include "support/recording_prompter.h"

using namespace qn;
using namespace qn::test;

namespace {

QByteArray Replies(sim::CardRack& rack, const DeviceFrame& request) {
    QByteArray out;
    for (const DeviceFrame& f : rack.Handle(request)) out += FrameBytes(f);
    return out;
}

const DeviceFrame kReadAll1 = CommandFrame(1, fc::kRead, kReadAllParameters, 0, 0, 0);

// The parameters a set file names, by name.
std::map<std::string, std::string> Entries(const QByteArray& text) {
    std::map<std::string, std::string> out;
    for (const SetFileEntry& e : ReadSetFile(text.toStdString()).entries) out[e.name] = e.value;
    return out;
}

struct Status {
    int card = 0;
    QString text;
    bool alarm = false;
};

// The window's parts around the parameter sets, without the window: the
// grid is the catalogue the decoder writes, shown as the grid shows it.
struct SetsTest : testing::Test {
    QTemporaryDir dir;
    FakeStation s;
    Catalogue grid = Catalogue::Standard();
    FrameDecoder decoder{grid, '.'};
    std::shared_ptr<PromptLog> prompts = std::make_shared<PromptLog>();
    RecordingPrompter prompter{prompts};
    QTimer refreshTimer;
    LiveRefresh refresh{refreshTimer, s.tx, {}};
    std::vector<Status> statuses;
    std::unique_ptr<ParameterSets> sets;
    sim::CardRack cards{kCardCount, 1};

    // The card's parameter texts as the grid has them: the card's values,
    // over them what was typed or loaded.
    ParameterTexts Texts(int card) const {
        ParameterTexts texts;
        const auto cells = typed.find(card);
        for (const TQNvarobj* rec : ParametersByRow(grid, card)) {
            std::string text = RawToDisplay(grid, card, *rec, '.').text;
            if (cells != typed.end()) {
                if (const auto cell = cells->second.find(rec->row); cell != cells->second.end())
                    text = cell->second;
            }
            texts[PlaceKey(*rec)] = text;
        }
        return texts;
    }
    // The place of the card's parameter in a grid row.
    std::pair<int, int> Place(int card, int row) const {
        return PlaceKey(*grid.ByRow(card, row, kParameter));
    }
    // What the grid's cells show over the catalogue's values (a loaded
    // file's), by card and row.
    std::map<int, std::map<int, std::string>> typed;

    QString LoadPath() const { return dir.filePath(QStringLiteral("load.qnp")); }
    QString SavePath() const { return dir.filePath(QStringLiteral("card1.qnp")); }

    void SetUp() override {
        ParameterSets::Hooks h;
        h.parameterTexts = [this](int card) { return Texts(card); };
        h.status = [this](int card, const QString& text, bool alarm, const QString&) {
            statuses.push_back({card, text, alarm});
        };
        h.setValue = [this](int card, int row, const QString& text) {
            typed[card][row] = text.toStdString();
        };
        h.chooseOpen = AnswerAtOnce(
            [this](const QString&, const QString&, const QString&) { return LoadPath(); });
        h.chooseSave = AnswerAtOnce(
            [this](const QString&, const QString&, const QString&) { return SavePath(); });
        sets = std::make_unique<ParameterSets>(s.tx, grid, prompter, refresh, std::move(h), '.',
                                               QStringLiteral("qnpmsm test"));
        decoder.Listen(s.serial);
        QObject::connect(&decoder, &FrameDecoder::decoded, sets.get(), &ParameterSets::Heard);
        s.serial.Up();
    }

    // The last word under card 1's grid, once the save is over either way.
    bool SaveEnded() const {
        return !statuses.empty() && (statuses.back().text.startsWith(U("已保存")) ||
                                     statuses.back().text.startsWith(U("未保存")));
    }
    QByteArray Saved() const {
        QFile f(SavePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    qsizetype Written(const DeviceFrame& f) const { return s.serial.Frames().count(FrameBytes(f)); }
};

}  // namespace

// The save's request waits behind a write under way; meanwhile every group
// of the card comes in, answering an earlier read. Those values are not the
// card's now: the save waits for its own request to go out and writes what
// the card reports after it.
TEST_F(SetsTest, ASaveCountsOnlyWhatTheCardReportsAfterItsRequestWentOut) {
    // What the card reported to an earlier read: one parameter since changed.
    sim::CardRack before(kCardCount, 1);
    TQNvarobj* changed = before.catalogue().ByRow(1, 4, kParameter);
    ASSERT_NE(changed, nullptr);
    changed->value = changed->value == "7" ? "8" : "7";

    QObject owner;
    SendList busy;
    for (int i = 0; i < 3; ++i)
        busy.Set(std::to_string(i), CommandFrame(2, fc::kWriteGroup + 1, 0, 0, 0, 0));
    s.tx.Send(busy, &owner, [](Transmitter::Result) {});
    sets->Save(1);
    ASSERT_TRUE(sets->Reading(1));
    EXPECT_EQ(Written(kReadAll1), 0) << "the request waits behind the write";
    s.serial.Deliver(Replies(before, kReadAll1));
    s.serial.answer = [this](const DeviceFrame& f) { return cards.Handle(f); };

    ASSERT_TRUE(WaitFor([&] { return SaveEnded(); })) << "no word on the save";
    EXPECT_EQ(Written(kReadAll1), 1) << "saved only after the request went out";
    EXPECT_EQ(statuses.back().text, U("已保存：card1.qnp"));
    EXPECT_FALSE(statuses.back().alarm);
    const auto saved = Entries(Saved());
    ASSERT_FALSE(saved.empty());
    SetFileHeader header;
    header.card = 1;
    EXPECT_EQ(saved,
              Entries(QByteArray::fromStdString(FormatSetFile(cards.catalogue(), 1, header))))
        << "the card's values now, not those of the earlier read";
    EXPECT_NE(saved.at(changed->name), changed->value);
}

// The groups come in two halves, and between them another read of the same
// card goes out (the operator's "刷新全部"): every group came after the
// save's request, and the save is complete.
TEST_F(SetsTest, AnotherReadOfTheCardDuringASaveDoesNotStartItsCountAgain) {
    const QByteArray replies = Replies(cards, kReadAll1);
    ASSERT_EQ(replies.size(), 8 * 8);
    sets->Save(1);
    ASSERT_EQ(Written(kReadAll1), 1) << "nothing waits: the request goes at once";
    s.serial.Deliver(replies.left(4 * 8));
    QObject owner;
    s.tx.Command(1, fc::kRead, kReadAllParameters, 0, 0, 0, &owner, [](Transmitter::Result) {});
    ASSERT_TRUE(WaitFor([&] { return Written(kReadAll1) == 2; }));
    s.serial.Deliver(replies.mid(4 * 8));
    ASSERT_TRUE(WaitFor([&] { return SaveEnded(); })) << "no word on the save";
    EXPECT_EQ(statuses.back().text, U("已保存：card1.qnp"));
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("\n")).toStdString();
}

// A card that reports only some of its groups, or nothing: after the read's
// time (counted from when the request went out) the save ends unsaved, the
// operator is told why, and no file is written.
TEST_F(SetsTest, AReadThatMissesItsTimeWritesNoFile) {
    struct Case {
        const char* name;
        int groups;  // of the eight, that come back
        const char* why;
    };
    const Case cases[] = {
        {"no answer", 0, "卡1 在 1.5 秒内没有应答"},
        {"half the groups", 4, "卡1 在 1.5 秒内只送回 4/8 组参数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        prompts->told.clear();
        QFile::remove(SavePath());
        const qsizetype before = s.serial.written.size();
        sets->Save(1);
        ASSERT_EQ(s.serial.written.size(), before + 1);
        const qint64 sentNs = s.serial.written.back().ns;
        if (c.groups > 0) s.serial.Deliver(Replies(cards, kReadAll1).left(c.groups * 8));
        ASSERT_TRUE(WaitFor([&] { return SaveEnded(); })) << "no word on the save";
        EXPECT_GE(s.serial.NowNs() - sentNs, qint64{ParameterSets::kReadMs} * 1'000'000)
            << "the card had all of its time, from the request on";
        EXPECT_TRUE(statuses.back().alarm);
        EXPECT_EQ(statuses.back().text, U("未保存：") + U(c.why));
        ASSERT_EQ(prompts->told.size(), 1);
        EXPECT_TRUE(prompts->told[0].startsWith(U("参数未保存：") + U(c.why)))
            << prompts->told[0].toStdString();
        EXPECT_FALSE(QFile::exists(SavePath()));
        EXPECT_FALSE(sets->Reading(1));
        // Let the transmitter's gap end before the next case.
        ASSERT_TRUE(WaitFor([&] { return s.tx.pending() == 0; }));
    }
}

// After "发送修改" the card is read again and what was written compared with
// what it reports: agreed, or the parameter the card kept named.
TEST_F(SetsTest, AWriteIsReadBackAndComparedWithWhatTheCardHolds) {
    const TQNvarobj* rec = grid.ByRow(1, 4, kParameter);
    ASSERT_NE(rec, nullptr);
    const std::string name = rec->name;
    struct Case {
        const char* name;
        std::vector<std::string> reject;  // parameters the card keeps
        const char* typed;
        bool agrees;
    };
    const Case cases[] = {{"the card took it", {}, "48", true},
                          {"the card kept its value", {name}, "47", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::CardRack rack(kCardCount, 1, {}, c.reject);
        s.serial.answer = [&rack](const DeviceFrame& f) { return rack.Handle(f); };
        statuses.clear();
        ParameterTexts texts = Texts(1);
        texts[Place(1, 4)] = c.typed;
        const ParameterScan scan = ScanModifiedParameters(grid, 1, texts, '.');
        ASSERT_EQ(scan.frames.size(), 1u);
        QObject owner;
        bool written = false;
        s.tx.Send(scan.frames, &owner, [&](Transmitter::Result r) {
            ASSERT_EQ(r, Transmitter::Result::kSent);
            sets->Written(1, scan.frames);
            written = true;
        });
        ASSERT_TRUE(WaitFor([&] { return written; }));
        ASSERT_TRUE(WaitFor([&] {
            return !statuses.empty() && statuses.back().text.startsWith(U("校验"));
        })) << (statuses.empty() ? std::string() : statuses.back().text.toStdString());
        EXPECT_EQ(Written(kReadAll1), 1 + (&c - cases)) << "read again after the write";
        EXPECT_EQ(statuses.back().alarm, !c.agrees);
        EXPECT_TRUE(statuses.back().text.startsWith(c.agrees ? U("校验通过：")
                                                             : U("校验未通过：1 个参数与卡不一致")))
            << statuses.back().text.toStdString();
        ASSERT_TRUE(s.Settle());
        s.serial.answer = nullptr;
    }
}

// "载入参数": a whole file's values go into the grid as changes not yet sent,
// and nothing is sent; a file with errors puts nothing into the grid.
TEST_F(SetsTest, ALoadedFileFillsTheGridAsPendingChangesAndSendsNothing) {
    // A file of card 1 with one parameter other than the card's.
    Catalogue other = Catalogue::Standard();
    ParameterTexts texts = Texts(1);
    texts[Place(1, 4)] = "48";
    // The scan leaves the records alone: the file's catalogue takes the
    // group's write as the card would.
    const ParameterScan scan = ScanModifiedParameters(other, 1, texts, '.');
    ASSERT_EQ(scan.changes.size(), 1u);
    ASSERT_EQ(scan.frames.entries().size(), 1u);
    ASSERT_GT(UnpackGroup(other, 1, scan.changes[0].group, scan.frames.entries()[0].frame), 0);
    SetFileHeader header;
    header.program = "qnpmsm test";
    header.card = 1;
    header.saved = "2030-01-02 03:04:05 +00:00";
    struct Case {
        const char* name;
        QByteArray file;
        bool loads;
    };
    const Case cases[] = {
        {"a whole file", QByteArray::fromStdString(FormatSetFile(other, 1, header)), true},
        {"a file with errors", QByteArray("no parameters here\n"), false},
    };
    prompts->answer = true;  // values outside their stated range: load them
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typed.clear();
        prompts->told.clear();
        {
            QFile f(LoadPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(c.file), c.file.size());
        }
        sets->Load(1);
        ASSERT_TRUE(WaitFor([&] { return !statuses.empty(); }));
        if (c.loads) {
            EXPECT_EQ(typed[1][4], "48");
            EXPECT_EQ(sets->PendingCount(1), 1);
            EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("\n")).toStdString();
        } else {
            EXPECT_TRUE(typed.empty()) << "nothing put into the grid";
            EXPECT_EQ(sets->PendingCount(1), 0);
            ASSERT_EQ(prompts->told.size(), 1);
            EXPECT_TRUE(prompts->told[0].startsWith(U("参数文件有错误，没有载入任何参数：")));
        }
        EXPECT_TRUE(s.serial.written.empty()) << "a load sends nothing";
        EXPECT_EQ(s.tx.pending(), 0u);
    }
}
