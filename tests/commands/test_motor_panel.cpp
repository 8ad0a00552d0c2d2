// The motor panel alone, on the transmitter over a fake link: the set-point
// goes as the card will show it, or not at all with the reason; a mode the
// card did not report, and an output switched on, go only after Yes; a start
// overtaken by a later stop is said on the status line, not as a fault.

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <optional>

#include "commands/motor_panel.h"
#include "commands/setpoint.h"
#include "files/utf8.h"
#include "link/frames.h"
#include "support/fake_link.h"
#include "support/recording_prompter.h"

using namespace qn;
using namespace qn::test;

namespace {

QByteArray Frame(int card, std::uint8_t code, std::uint8_t b2, std::uint8_t b3 = 0,
                 std::uint8_t b4 = 0) {
    return FrameBytes(CommandFrame(static_cast<std::uint8_t>(card), code, b2, b3, b4, 0));
}

struct PanelTest : testing::Test {
    FakeStation s;
    std::shared_ptr<PromptLog> prompts = std::make_shared<PromptLog>();
    RecordingPrompter prompter{prompts};
    // The panel's controls.
    int card = 1;
    int mode = 0;
    QString setpoint;
    QString unit;
    int output = 0;
    std::optional<int> cardMode;  // what the card last reported
    QStringList status, notSent;
    QList<int> stopped;
    std::unique_ptr<MotorPanel> panel;

    void SetUp() override {
        MotorPanel::Controls c;
        c.card = [this] { return card; };
        c.mode = [this] { return mode; };
        c.setpointText = [this] { return setpoint; };
        c.setSetpointText = [this](const QString& t) { setpoint = t; };
        c.setUnit = [this](const QString& t) { unit = t; };
        c.outputState = [this] { return output; };
        c.cardMode = [this](int) { return cardMode; };
        c.status = [this](const QString& t) { status << t; };
        c.notSent = [this](const QString& t) { notSent << t; };
        c.stopped = [this](int which) { stopped << which; };
        panel = std::make_unique<MotorPanel>(s.tx, prompter, std::move(c), '.');
        s.serial.Up();
    }

    void Clear() {
        s.serial.written.clear();
        status.clear();
        notSent.clear();
        prompts->told.clear();
        prompts->asked.clear();
    }
};

}  // namespace

// What was typed, in the mode the card reports, goes as one frame with the
// value's low byte first; the status line says what the card will show.
TEST_F(PanelTest, TheSetpointGoesAsTheCardWillShowIt) {
    struct Case {
        int mode;
        const char* typed;
        std::uint16_t value;
    };
    const Case cases[] = {{0, "1500", 1500},
                          {0, "-20", static_cast<std::uint16_t>(-20)},
                          {2, "1.25", 125},
                          {6, "100", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Clear();
        mode = c.mode;
        cardMode = c.mode;
        setpoint = QString::fromLatin1(c.typed);
        panel->SendSetpoint();
        ASSERT_TRUE(WaitFor([&] { return !status.isEmpty(); }));
        EXPECT_EQ(s.serial.Frames(),
                  QList<QByteArray>{Frame(1, fc::kSetpoint, static_cast<std::uint8_t>(c.mode),
                                          static_cast<std::uint8_t>(c.value & 0xFF),
                                          static_cast<std::uint8_t>(c.value >> 8))});
        EXPECT_EQ(status,
                  QStringList{U("卡1 已发送：%1 %2 %3")
                                  .arg(QString::fromStdString(PanelModeName(c.mode)),
                                       QString::fromStdString(ShownSetpoint(c.mode, c.value, '.')),
                                       QString::fromUtf8(FindPanelMode(c.mode)->unit))});
        EXPECT_TRUE(prompts->asked.isEmpty()) << "the card's own mode: nothing to ask";
        ASSERT_TRUE(s.Settle());
    }
}

// A set-point that cannot be read, or that the card would not show back as
// typed, is not sent: one box says why, and the box keeps what was typed.
TEST_F(PanelTest, ASetpointThatCannotBeSentIsNotSentAndTheTextStays) {
    struct Case {
        int mode;
        const char* typed;
        SetpointError error;
    };
    const Case cases[] = {{0, "abc", SetpointError::kUnreadable},
                          {0, "1.5", SetpointError::kTooFine},
                          {0, "40000", SetpointError::kOutOfRange}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Clear();
        mode = c.mode;
        cardMode = c.mode;
        setpoint = QString::fromLatin1(c.typed);
        panel->SendSetpoint();
        EXPECT_EQ(prompts->told,
                  QStringList{QString::fromStdString(SetpointMessage(c.mode, c.error, '.'))});
        EXPECT_EQ(setpoint, QString::fromLatin1(c.typed));
        EXPECT_EQ(s.tx.pending(), 0u) << "nothing queued";
    }
    EXPECT_TRUE(s.serial.written.empty());
}

// In a mode other than the one the card reported, or before it reported
// any, the operator is asked first; No sends nothing. Output state 1 (on)
// is asked too; 0 is not.
TEST_F(PanelTest, AModeTheCardDidNotReportAndAnOutputSwitchedOnGoOnlyAfterYes) {
    struct Case {
        const char* name;
        std::optional<int> reported;
        int output;  // -1: the set-point is sent, else this output state
        bool asks;
        QByteArray frame;
    };
    const Case cases[] = {
        {"another mode", 1, -1, true, Frame(1, fc::kSetpoint, 0, 0xDC, 0x05)},
        {"no mode reported", std::nullopt, -1, true, Frame(1, fc::kSetpoint, 0, 0xDC, 0x05)},
        {"output on", 0, 1, true, Frame(1, fc::kOutput, 1)},
        {"output off", 0, 0, false, Frame(1, fc::kOutput, 0)},
    };
    for (const Case& c : cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (yes ? ", Yes" : ", No"));
            Clear();
            mode = 0;
            setpoint = QStringLiteral("1500");
            cardMode = c.reported;
            output = c.output;
            prompts->answer = yes;
            if (c.output < 0) {
                panel->SendSetpoint();
            } else {
                panel->SendOutputState();
            }
            EXPECT_EQ(prompts->asked.size(), c.asks ? 1 : 0);
            const bool goes = yes || !c.asks;
            if (goes) {
                ASSERT_TRUE(WaitFor([&] { return !status.isEmpty(); }));
            }
            ASSERT_TRUE(s.Settle());
            EXPECT_EQ(s.serial.Frames(), goes ? QList<QByteArray>{c.frame} : QList<QByteArray>());
        }
    }
}

// Start, then stop, while a frame is in its 80 ms: the start is dropped,
// which the status line says (the card was stopped after it, as meant);
// the stop goes and is told.
TEST_F(PanelTest, AStartOvertakenByALaterStopIsSaidOnTheStatusLine) {
    QObject owner;
    s.tx.Command(2, fc::kRead, kReadLive, 0, 0, 0, &owner, [](Transmitter::Result) {});
    ASSERT_EQ(s.serial.written.size(), 1u);
    card = 3;
    panel->Start();
    panel->Stop();
    ASSERT_TRUE(WaitFor([&] { return status.size() == 2; }));
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.serial.Frames(), (QList<QByteArray>{Frame(2, fc::kRead, kReadLive),
                                                    Frame(3, fc::kRunStop, fc::kStop)}));
    EXPECT_TRUE(status.contains(U("卡3 的启动命令未发出：随后的停止命令优先")))
        << status.join(U("|")).toStdString();
    EXPECT_TRUE(status.contains(U("卡3 停止命令已发送"))) << status.join(U("|")).toStdString();
    EXPECT_TRUE(notSent.isEmpty());
    EXPECT_EQ(stopped, QList<int>{3});

    // Alone, a start simply goes.
    Clear();
    panel->Start();
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.serial.Frames(), QList<QByteArray>{Frame(3, fc::kRunStop, fc::kStart)});
    EXPECT_TRUE(status.isEmpty() && notSent.isEmpty());
}

// Choosing a mode shows its unit and its starting text, and sends nothing.
TEST_F(PanelTest, ChoosingAModeSendsNothing) {
    for (int m = 0; m < kPanelModeCount; ++m) {
        SCOPED_TRACE(m);
        mode = m;
        setpoint = QStringLiteral("typed");
        panel->ModeChanged();
        EXPECT_EQ(unit, QString::fromUtf8(FindPanelMode(m)->unit));
        EXPECT_EQ(setpoint, QString::fromUtf8(FindPanelMode(m)->resetText));
    }
    EXPECT_EQ(s.tx.pending(), 0u);
    EXPECT_TRUE(s.serial.written.empty());
}
