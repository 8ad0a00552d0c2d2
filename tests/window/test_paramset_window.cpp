// "保存参数", "载入参数", the pending cells and the verify after "发送修改",
// on the real window against qnpmsm-sim over loopback TCP: the files
// written, the cells' colours and tips, the line under each grid, and the
// frames the cards received.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/mainu.h"
#include "commands/live_refresh.h"
#include "files/utf8.h"
#include "grids/grids_ui.h"
#include "grids/set_marks_ui.h"
#include "link/frame_decoder.h"
#include "link/transmitter.h"
#include "paramset/parameter_sets.h"
#include "station/card_model.h"
#include "support/sim_peer.h"
#include "support/window_fixture.h"

void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qn;
using namespace qn::test;
using Strings = std::vector<std::string>;

namespace {

// Rows of the parameter grid.
constexpr int kMaxVol = 4, kMaxCurr = 5, kLmtCurr = 6, kRunMode = 11, kRunParm = 12, kSpTim = 21;

struct SetWindow : WindowFixture {
    std::unique_ptr<SimPeer> sim;
    std::unique_ptr<Tmainfrm> w;
    // What the file dialogs answer, and where they were asked to start.
    QString savePath;
    QString openPath;
    QStringList saveStarts;
    bool holdSave = false;  // the save dialog stays open: its answer is kept
    PathChosen heldSave;
    QStringList openStarts;

    void TearDown() override {
        if (w) w->close();
        w.reset();
    }

    // The window connected to a simulator started with `args`, nothing
    // refreshed automatically.
    void Open(QStringList args = {}) {
        sim = std::make_unique<SimPeer>(args);
        ASSERT_TRUE(sim->up()) << "qnpmsm-sim did not start";
        WriteLoopbackIni(sim->port());
        Tmainfrm::Options o;
        o.settingsPath = IniPath();
        o.decimalSeparator = '.';
        o.prompter = std::make_unique<RecordingPrompter>(prompts);
        o.logFolder = dir.path();
        o.choosePath = [this](const QString&, const QString& start, const QString&,
                              PathChosen chosen) {
            saveStarts << start;
            // As the real dialog: the answer comes later, from the event loop.
            if (holdSave) {
                heldSave = std::move(chosen);
                return;
            }
            if (!savePath.isEmpty()) chosen(savePath);
        };
        o.chooseOpenPath =
            AnswerAtOnce([this](const QString&, const QString& start, const QString&) {
                openStarts << start;
                return openPath;
            });
        w = std::make_unique<Tmainfrm>(std::move(o));
        w->ui().CheckBox[1]->setChecked(false);
        w->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadIni().contains("[comset]"); }, 5000));
        w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[2]);
    }

    QString File(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // The whole text of the line under the card's grid.
    QString Status(int card) const {
        return w->ui().csztxt[static_cast<std::size_t>(card)]->toolTip().section(QLatin1Char('\n'),
                                                                                 0, 0);
    }
    bool StatusStarts(int card, const char* prefix, int ms = 5000) {
        return QTest::qWaitFor([&] { return Status(card).startsWith(U(prefix)); }, ms);
    }
    bool StatusRed(int card) const {
        return w->ui().csztxt[static_cast<std::size_t>(card)]->palette().color(
                   QPalette::WindowText) == QColor(0xFF, 0, 0);
    }

    QTableWidget& Grid(int card) { return *w->ParameterGrid(card); }
    QString Cell(int card, int row) { return CellText(Grid(card), row, kColValue); }
    CellMark Mark(int card, int row) { return ShownMark(Grid(card), row); }
    QString Tip(int card, int row) { return Grid(card).item(row, kColValue)->toolTip(); }
    // The rows of the card's grid that show `mark`.
    std::vector<int> Rows(int card, CellMark mark) {
        std::vector<int> rows;
        for (int row = 1; row < Grid(card).rowCount(); ++row)
            if (Mark(card, row) == mark) rows.push_back(row);
        return rows;
    }

    // "刷新全部" of the card, until its reply is in the grid.
    void ReadAll(int card, int rowToWatch, const char* shows) {
        const int button[] = {0, 4, 8, 12, 16};
        QTest::mouseClick(w->ui().Button[static_cast<std::size_t>(button[card])], Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(card, rowToWatch) == U(shows); }, 5000))
            << Cell(card, rowToWatch).toStdString();
    }
    void SaveCard(int card) {
        QTest::mouseClick(w->ui().bccsbtn[static_cast<std::size_t>(card)], Qt::LeftButton);
    }
    void LoadCard(int card) {
        QTest::mouseClick(w->ui().zrcsbtn[static_cast<std::size_t>(card)], Qt::LeftButton);
    }
    void SendCard(int card) {
        const int button[] = {0, 3, 20, 21, 22};
        QTest::mouseClick(w->ui().Button[static_cast<std::size_t>(button[card])], Qt::LeftButton);
    }

    // Group writes the cards received after the first `from` frames.
    Strings Writes(std::size_t from) {
        Strings out;
        for (const std::string& hex : sim->Hex(from)) {
            const int code = std::stoi(hex.substr(3, 2), nullptr, 16);
            if (code >= 0x40 && code < 0x80 && code != 0x46) out.push_back(hex);
        }
        return out;
    }
};

// Replaces the line of `key` ("2-2 ") in a saved file.
QByteArray Edited(QByteArray file, const char* key, const char* line) {
    const qsizetype at = file.indexOf(QByteArray("\n") + key);
    EXPECT_GE(at, 0) << key;
    const qsizetype end = file.indexOf('\n', at + 1);
    return file.replace(at + 1, end - at - 1, line);
}

}  // namespace

// ------------------------------------------------------------------- save

TEST_F(SetWindow, ASaveReadsTheCardAfreshAndWritesWhatItHolds) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Nothing read yet; the card's PI constants suit its motor.
    ASSERT_EQ(Cell(1, 16), kNeverHeard);
    QDir(dir.path()).mkdir(QStringLiteral("sets"));
    savePath = File("sets/bench");  // no suffix typed
    const std::size_t before = sim->Count();
    SaveCard(1);
    ASSERT_TRUE(StatusStarts(1, "已保存")) << Status(1).toStdString();

    EXPECT_EQ(sim->Hex(before), Strings{"01 88 64 00 00 00 00 00"});
    EXPECT_EQ(Status(1), U("已保存：bench.qnp"));
    EXPECT_FALSE(StatusRed(1));
    const QByteArray file = Read(File("sets/bench.qnp"));
    for (const char* line :
         {"program = qnpmsm ", "\ncard = 1\n", "\nsaved = 20", "\n1-0  motindex   = 1 ",
          "\n48-0 iqkp       = 0.8000   # IQ比例常数 <6\n", "\n2-2  maxcurr    = 15 "}) {
        EXPECT_TRUE(file.contains(line)) << line << "\n" << file.toStdString();
    }
    EXPECT_EQ(Cell(1, 16), U("0.8000")) << "the read showed the card's values";
    EXPECT_TRUE(Rows(1, CellMark::kPending).empty());
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("|")).toStdString();
    EXPECT_EQ(saveStarts.size(), 1);

    // The next dialog starts where this file went.
    openPath.clear();
    LoadCard(1);
    ASSERT_EQ(openStarts.size(), 1);
    EXPECT_EQ(QDir(openStarts[0]), QDir(File("sets")));
}

TEST_F(SetWindow, ACardThatDoesNotAnswerSavesNothing) {
    ASSERT_NO_FATAL_FAILURE(Open({QStringLiteral("--cards"), QStringLiteral("1")}));
    savePath = File("card2.qnp");
    Write(savePath, "old\n");
    QElapsedTimer clock;
    clock.start();
    SaveCard(2);
    ASSERT_TRUE(StatusStarts(2, "未保存", 5000)) << Status(2).toStdString();
    EXPECT_GE(clock.elapsed(), ParameterSets::kReadMs);
    EXPECT_EQ(Status(2), U("未保存：卡2 在 1.5 秒内没有应答"));
    EXPECT_TRUE(StatusRed(2));
    ASSERT_EQ(prompts->told.size(), 1);
    EXPECT_TRUE(prompts->told[0].startsWith(U("参数未保存：卡2 在 1.5 秒内没有应答，没有写文件。")))
        << prompts->told[0].toStdString();
    EXPECT_EQ(Read(savePath), QByteArray("old\n")) << "the old file stands as it was";
    EXPECT_FALSE(w->parameterSets().Reading(2));
    EXPECT_FALSE(w->liveRefresh().paused()) << "the refresh runs again";
}

// Changes typed but not sent would be replaced by the fresh read: asked first.
TEST_F(SetWindow, ASaveOverPendingChangesAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Grid(1).item(kMaxVol, kColValue)->setText(QStringLiteral("48"));
    savePath = File("x.qnp");
    prompts->answer = false;
    const std::size_t before = sim->Count();
    SaveCard(1);
    ASSERT_EQ(prompts->asked.size(), 1);
    EXPECT_TRUE(prompts->asked[0].startsWith(U("卡1 有 1 个未发送的修改。")))
        << prompts->asked[0].toStdString();
    QTest::qWait(300);
    EXPECT_EQ(sim->Count(), before) << "nothing read";
    EXPECT_TRUE(saveStarts.isEmpty());
    EXPECT_EQ(Cell(1, kMaxVol), QStringLiteral("48"));
    EXPECT_FALSE(QFile::exists(savePath));
}

// The window stays usable while the save dialog is open: a change typed
// meanwhile is asked about before the read replaces it, and a path chosen
// after the window has gone does nothing.
TEST_F(SetWindow, ChangesTypedWhileTheSaveDialogIsOpenAreAskedAboutFirst) {
    ASSERT_NO_FATAL_FAILURE(Open());
    holdSave = true;
    SaveCard(1);
    ASSERT_TRUE(heldSave);
    EXPECT_TRUE(prompts->asked.isEmpty()) << "nothing pending when the button was clicked";
    Grid(1).item(kMaxVol, kColValue)->setText(QStringLiteral("48"));
    const QString path = File("x.qnp");
    const std::size_t before = sim->Count();
    prompts->answer = false;
    heldSave(path);
    ASSERT_EQ(prompts->asked.size(), 1);
    EXPECT_TRUE(prompts->asked[0].startsWith(U("卡1 有 1 个未发送的修改。")))
        << prompts->asked[0].toStdString();
    QTest::qWait(300);
    EXPECT_EQ(sim->Count(), before) << "nothing read";
    EXPECT_EQ(Cell(1, kMaxVol), QStringLiteral("48"));
    EXPECT_FALSE(QFile::exists(path));

    prompts->answer = true;
    heldSave(path);
    ASSERT_TRUE(StatusStarts(1, "已保存")) << Status(1).toStdString();
    EXPECT_TRUE(QFile::exists(path));

    // The window closed and gone with its dialog still open.
    heldSave = nullptr;
    SaveCard(1);
    ASSERT_TRUE(heldSave);
    w->close();
    w.reset();
    const QString late = File("late.qnp");
    heldSave(late);
    QTest::qWait(100);
    EXPECT_FALSE(QFile::exists(late));
}

// ---------------------------------------------------------- load and verify

// As an operator commissions a second drive: card 1's set, two values edited
// by hand, into card 2, sent and verified.
TEST_F(SetWindow, ASetFromCard1LoadsIntoCard2AsPendingChangesAndVerifiesAfterTheSend) {
    ASSERT_NO_FATAL_FAILURE(Open());
    savePath = File("card1.qnp");
    SaveCard(1);
    ASSERT_TRUE(StatusStarts(1, "已保存"));
    QByteArray file = Read(savePath);
    file = Edited(file, "2-2 ", "2-2  maxcurr    = 20       # 额定电流 A<30");
    file = Edited(file, "48-2", "48-2 sptim = 12 # edited by hand");
    Write(savePath, file);
    ASSERT_NO_FATAL_FAILURE(ReadAll(2, 16, "0.8000"));
    const QStringList before = [&] {
        QStringList cells;
        for (int row = 1; row < Grid(2).rowCount(); ++row) cells << Cell(2, row);
        return cells;
    }();

    // The other card's file, answered No: nothing changes.
    openPath = savePath;
    prompts->answer = false;
    LoadCard(2);
    EXPECT_EQ(prompts->asked, QStringList{U("文件来自卡1，确定载入到卡2吗？")});
    for (int row = 1; row < Grid(2).rowCount(); ++row) EXPECT_EQ(Cell(2, row), before[row - 1]);
    EXPECT_TRUE(Rows(2, CellMark::kPending).empty());
    EXPECT_EQ(Status(2), U("未载入：文件来自卡1"));

    // Yes: exactly the two edited values are pending, and nothing is sent.
    const std::size_t loaded = sim->Count();
    prompts->answer = true;
    LoadCard(2);
    EXPECT_EQ(Cell(2, kMaxCurr), QStringLiteral("20"));
    EXPECT_EQ(Cell(2, kSpTim), QStringLiteral("12"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("2")) << "the card keeps its number";
    EXPECT_EQ(Rows(2, CellMark::kPending), (std::vector<int>{kMaxCurr, kSpTim}));
    EXPECT_EQ(Tip(2, kMaxCurr), U("未发送；卡中为 15"));
    EXPECT_EQ(Status(2), U("已载入 card1.qnp：2 个参数待发送"));
    QTest::qWait(300);
    EXPECT_EQ(sim->Count(), loaded) << "a load sends nothing";

    // Sent: the card is read back and every parameter written agrees.
    prompts->told.clear();
    SendCard(2);
    ASSERT_TRUE(StatusStarts(2, "校验")) << Status(2).toStdString();
    EXPECT_EQ(Status(2), U("校验通过：8 个参数与卡一致"));
    EXPECT_FALSE(StatusRed(2));
    EXPECT_EQ(Writes(loaded), (Strings{"02 42 03 18 14 00 00 00", "02 70 40 1F 90 01 0C 03"}));
    EXPECT_EQ(sim->Hex(loaded).back(), "02 88 64 00 00 00 00 00") << "the read-back";
    EXPECT_EQ(prompts->told, QStringList{}) << "a send that went out raises no box";
    EXPECT_TRUE(Rows(2, CellMark::kPending).empty());
    EXPECT_EQ(Rows(2, CellMark::kAgrees), (std::vector<int>{3, 4, 5, 6, 16, 17, 18, 21}));
    EXPECT_TRUE(Rows(2, CellMark::kDiffers).empty());
    EXPECT_EQ(Tip(2, kMaxCurr), U("已校验：卡中为 20"));
}

TEST_F(SetWindow, AParameterTheCardKeptTurnsRedWithBothValues) {
    ASSERT_NO_FATAL_FAILURE(Open({QStringLiteral("--reject"), QStringLiteral("maxcurr")}));
    ASSERT_NO_FATAL_FAILURE(ReadAll(2, 16, "0.8000"));
    openPath = File("set.qnp");
    Write(openPath, "card = 2\n2-2 maxcurr = 20\n2-1 maxvol = 36\n");
    LoadCard(2);
    ASSERT_EQ(Rows(2, CellMark::kPending), (std::vector<int>{kMaxVol, kMaxCurr}));
    SendCard(2);
    ASSERT_TRUE(StatusStarts(2, "校验")) << Status(2).toStdString();
    EXPECT_EQ(Status(2), U("校验未通过：1 个参数与卡不一致（共 4 个）"));
    EXPECT_TRUE(StatusRed(2));
    EXPECT_EQ(Rows(2, CellMark::kDiffers), std::vector<int>{kMaxCurr});
    EXPECT_EQ(Tip(2, kMaxCurr), U("已发送：20\n卡中为：15"));
    EXPECT_EQ(Cell(2, kMaxCurr), QStringLiteral("15")) << "the grid shows what the card holds";
    EXPECT_EQ(Rows(2, CellMark::kAgrees), (std::vector<int>{3, kMaxVol, kLmtCurr}));
    EXPECT_TRUE(Rows(2, CellMark::kPending).empty());
}

TEST_F(SetWindow, AVerifyOfACardThatDoesNotAnswerSaysSoAndMarksNothingGreen) {
    // Every answer comes 2.5 s late: the read before the change completes,
    // the verify's read does not within its 1.5 s.
    ASSERT_NO_FATAL_FAILURE(Open({QStringLiteral("--delay"), QStringLiteral("2500")}));
    QTest::mouseClick(w->ui().Button[8], Qt::LeftButton);  // 刷新全部 of card 2
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->parameterSets().AllRead(2); }, 8000));
    Grid(2).item(kMaxVol, kColValue)->setText(QStringLiteral("48"));
    ASSERT_EQ(Rows(2, CellMark::kPending), std::vector<int>{kMaxVol});
    const std::size_t before = sim->Count();
    SendCard(2);
    ASSERT_TRUE(StatusStarts(2, "校验失败", 5000)) << Status(2).toStdString();
    EXPECT_EQ(Status(2), U("校验失败：卡2 在 1.5 秒内没有应答"));
    EXPECT_TRUE(StatusRed(2));
    EXPECT_EQ(sim->Hex(before).at(0), "02 42 03 30 0F 00 00 00");
    EXPECT_EQ(sim->Hex(before).at(1), "02 88 64 00 00 00 00 00");
    EXPECT_TRUE(Rows(2, CellMark::kAgrees).empty());
    EXPECT_TRUE(Rows(2, CellMark::kDiffers).empty());
    EXPECT_EQ(Rows(2, CellMark::kPending), std::vector<int>{kMaxVol})
        << "the card confirmed nothing";
}

// The verify counts only what the card reports after its read-back request
// went out. Here the replies to a "刷新全部" clicked just before the send (the
// card answers 500 ms late) arrive while the read-back still waits its turn:
// they carry the values from before the write and must not decide the
// verdict. The transmitter's clock stands still from the frame before the
// read-back on, so the read-back waits for as long as the test needs.
TEST_F(SetWindow, RepliesToAnEarlierReadThatComeBeforeTheReadBackDoNotDecideTheVerify) {
    ASSERT_NO_FATAL_FAILURE(Open({QStringLiteral("--delay"), QStringLiteral("500")}));
    // Card 2's parameter groups as the decoder hands them on.
    std::set<int> heard;
    QObject::connect(&w->decoder(), &FrameDecoder::decoded, w.get(),
                     [&](const std::vector<RecordUpdate>& updates) {
                         for (const RecordUpdate& u : updates)
                             if (u.card == 2 && u.record && u.record->kind == kParameter)
                                 heard.insert(u.group);
                     });
    QTest::mouseClick(w->ui().Button[8], Qt::LeftButton);  // 刷新全部 of card 2
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->parameterSets().AllRead(2); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->transmitter().pending() == 0; }, 10000));
    const std::set<int> allGroups = heard;
    const QString before = Cell(2, kMaxVol);
    Grid(2).item(kMaxVol, kColValue)->setText(QStringLiteral("48"));
    ASSERT_EQ(Rows(2, CellMark::kPending), std::vector<int>{kMaxVol});
    ASSERT_NE(before, QStringLiteral("48"));

    const auto steady = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    bool frozen = false;
    std::int64_t frozenAt = 0;
    w->transmitter().setClock([&] { return frozen ? frozenAt : steady(); });
    bool writeOut = false;
    QObject::connect(&w->transmitter(), &Transmitter::frameWritten, w.get(),
                     [&](const QByteArray& frame) {
                         const auto code = static_cast<std::uint8_t>(frame[1]);
                         if (frame[0] == 2 && code >= 0x40 && code < 0x80) writeOut = true;
                         // The live read queued behind the write: once it is
                         // out, the read-back waits behind its gap for good.
                         if (writeOut && !frozen && code == 0x88 && frame[2] == 0x08) {
                             frozen = true;
                             frozenAt = steady();
                         }
                     });

    const std::size_t sent = sim->Count();
    heard.clear();
    QTest::mouseClick(w->ui().Button[8], Qt::LeftButton);  // answered 500 ms later
    SendCard(2);
    w->ui().Button[25]->click();  // 刷新实时 of card 2, queued behind the write
    ASSERT_TRUE(QTest::qWaitFor([&] { return frozen; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->parameterSets().Reading(2); }, 10000))
        << "the read-back is queued";
    // Every group of the earlier read's reply comes in; the read-back is not out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard == allGroups; }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(sim->Hex(sent), (Strings{"02 88 64 00 00 00 00 00", "02 42 03 30 0F 00 00 00",
                                       "02 88 08 00 00 00 00 00"}))
        << "the read-back has not gone out";
    EXPECT_TRUE(w->parameterSets().Reading(2)) << "the verify still waits for its own read";
    EXPECT_TRUE(Status(2).startsWith(U("正在校验"))) << Status(2).toStdString();
    EXPECT_TRUE(Rows(2, CellMark::kDiffers).empty());

    // The clock runs again: the read-back goes out, and its replies decide.
    frozen = false;
    ASSERT_TRUE(StatusStarts(2, "校验通过", 10000)) << Status(2).toStdString();
    EXPECT_EQ(Status(2), U("校验通过：4 个参数与卡一致")) << "the group written";
    EXPECT_EQ(sim->Hex(sent).at(3), "02 88 64 00 00 00 00 00");
    EXPECT_EQ(Rows(2, CellMark::kAgrees), (std::vector<int>{3, kMaxVol, kMaxCurr, kLmtCurr}));
    EXPECT_EQ(Cell(2, kMaxVol), QStringLiteral("48"));
}

// The control parameter of a file comes with its own control mode: checked,
// shown and sent under that mode.
TEST_F(SetWindow, TheControlParameterLoadsUnderTheFilesControlMode) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ReadAll(1, 16, "0.8000"));
    openPath = File("current.qnp");
    Write(openPath, "card = 1\n0-2 runmode = 2\n0-3 runparm = 15.00 # A\n");
    LoadCard(1);
    EXPECT_EQ(Cell(1, kRunMode), QStringLiteral("2"));
    EXPECT_EQ(Cell(1, kRunParm), QStringLiteral("15.00"));
    EXPECT_EQ(CellText(Grid(1), kRunParm, kColUnit), QStringLiteral("A"));
    EXPECT_EQ(Rows(1, CellMark::kPending), (std::vector<int>{kRunMode}))
        << "1500 is what the card holds, now read in hundredths of an ampere";

    const std::size_t before = sim->Count();
    SendCard(1);
    ASSERT_TRUE(StatusStarts(1, "校验")) << Status(1).toStdString();
    EXPECT_EQ(Status(1), U("校验通过：4 个参数与卡一致"));
    EXPECT_EQ(Writes(before), Strings{"01 40 11 02 DC 05 00 00"});
    EXPECT_EQ(CellText(Grid(1), kRunParm, kColUnit), QStringLiteral("A"));
}

// ------------------------------------------------------------ pending cells

TEST_F(SetWindow, ATypedChangeIsPendingUntilTheCardReportsThatValue) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QTableWidget& g = Grid(1);
    auto type = [&](const char* text) {
        g.setCurrentCell(kMaxVol, kColValue);
        // The first key opens the cell's editor; the rest go into it.
        QTest::keyClicks(&g, QString::fromLatin1(text).left(1));
        auto* editor =
            qobject_cast<QLineEdit*>(g.indexWidget(g.model()->index(kMaxVol, kColValue)));
        ASSERT_TRUE(editor);
        QTest::keyClicks(editor, QString::fromLatin1(text).mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the editor closes from the event loop
    };
    ASSERT_NO_FATAL_FAILURE(type("48"));
    EXPECT_EQ(Cell(1, kMaxVol), QStringLiteral("48"));
    EXPECT_EQ(Rows(1, CellMark::kPending), std::vector<int>{kMaxVol});
    EXPECT_EQ(Tip(1, kMaxVol), U("未发送；卡中为 24"));
    ASSERT_NO_FATAL_FAILURE(type("24.0"));
    EXPECT_EQ(Cell(1, kMaxVol), QStringLiteral("24.0"));
    EXPECT_TRUE(Rows(1, CellMark::kPending).empty()) << "the same number is no change";
    EXPECT_TRUE(Tip(1, kMaxVol).isEmpty());

    ASSERT_NO_FATAL_FAILURE(type("48"));
    ASSERT_EQ(Rows(1, CellMark::kPending), std::vector<int>{kMaxVol});
    ASSERT_NO_FATAL_FAILURE(ReadAll(1, kMaxVol, "24"));
    EXPECT_TRUE(Rows(1, CellMark::kPending).empty()) << "the card's report replaced it";
}

// The card's model is the one source: what is typed into a cell is in it,
// the cells show it, a send takes its texts (not a cell's), the read-back
// verifies it, a loaded file's values are pending in it, and a link opened
// again leaves what it holds but no longer as reported since the opening.
TEST_F(SetWindow, TheCardsModelIsWhatIsTypedSentVerifiedAndLoaded) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ReadAll(1, kMaxVol, "24"));
    CardModel& m = *w->cardModel(1);
    auto modelRow = [&](int gridRow) {
        const TQNvarobj* rec = w->catalogue().ByRow(1, gridRow, kParameter);
        return rec ? m.RowOf(rec->group, rec->subindex) : -1;
    };
    const int maxVol = modelRow(kMaxVol);
    const int maxCurr = modelRow(kMaxCurr);
    ASSERT_GE(maxVol, 0);
    ASSERT_GE(maxCurr, 0);
    ASSERT_TRUE(m.At(maxVol).reported);
    EXPECT_EQ(m.At(maxVol).reported->text, "24");
    EXPECT_TRUE(m.At(maxVol).reported->sinceOpen);
    EXPECT_EQ(m.PendingCount(), 0);

    // Typed into the cell, key by key: in the model as typed, and pending.
    QTableWidget& g = Grid(1);
    g.setCurrentCell(kMaxVol, kColValue);
    QTest::keyClicks(&g, QStringLiteral("4"));
    auto* editor = qobject_cast<QLineEdit*>(g.indexWidget(g.model()->index(kMaxVol, kColValue)));
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("8"));
    EXPECT_EQ(m.At(maxVol).typed, std::optional<std::string>("48")) << "with every keystroke";
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(m.Pending(maxVol));
    EXPECT_EQ(m.index(maxVol, CardModel::kValueColumn).data().toString(), QStringLiteral("48"));
    EXPECT_EQ(Rows(1, CellMark::kPending), std::vector<int>{kMaxVol});

    // Escape puts back what the card reported: nothing typed in the model.
    const int lmtCurr = modelRow(kLmtCurr);
    const QString reportedLmt = Cell(1, kLmtCurr);
    g.setCurrentCell(kLmtCurr, kColValue);
    QTest::keyClicks(&g, QStringLiteral("9"));
    editor = qobject_cast<QLineEdit*>(g.indexWidget(g.model()->index(kLmtCurr, kColValue)));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(m.Pending(lmtCurr));
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(m.At(lmtCurr).typed.has_value());
    EXPECT_EQ(Cell(1, kLmtCurr), reportedLmt);
    EXPECT_EQ(Rows(1, CellMark::kPending), std::vector<int>{kMaxVol});

    // The model changed: the cell shows it. A cell written behind the
    // model's back is not what a send takes.
    ASSERT_TRUE(m.Type(maxVol, QStringLiteral("30")));
    EXPECT_EQ(Cell(1, kMaxVol), QStringLiteral("30"));
    {
        const QSignalBlocker quiet(g.model());
        g.item(kMaxVol, kColValue)->setText(QStringLiteral("99"));
    }
    SendCard(1);
    ASSERT_TRUE(StatusStarts(1, "校验通过")) << Status(1).toStdString();
    EXPECT_EQ(m.At(maxVol).sent, std::optional<std::string>("30"));
    EXPECT_EQ(m.At(maxVol).verified, 1);
    EXPECT_EQ(m.At(maxVol).reported->text, "30") << "the card holds the model's value";
    EXPECT_FALSE(m.Pending(maxVol));
    EXPECT_EQ(m.PendingCount(), 0);
    EXPECT_EQ(Cell(1, kMaxVol), QStringLiteral("30")) << "the cell is written from the model";
    EXPECT_EQ(Mark(1, kMaxVol), CellMark::kAgrees);

    // A file's value: pending in the model, and shown.
    savePath = File("card1.qnp");
    SaveCard(1);
    ASSERT_TRUE(StatusStarts(1, "已保存"));
    Write(savePath, Edited(Read(savePath), "2-2 ", "2-2  maxcurr    = 21       # 额定电流 A<30"));
    openPath = savePath;
    LoadCard(1);
    ASSERT_TRUE(StatusStarts(1, "已载入")) << Status(1).toStdString();
    EXPECT_EQ(m.At(maxCurr).typed, std::optional<std::string>("21"));
    EXPECT_TRUE(m.Pending(maxCurr));
    EXPECT_EQ(m.PendingCount(), 1);
    EXPECT_EQ(Cell(1, kMaxCurr), QStringLiteral("21"));
    EXPECT_EQ(Rows(1, CellMark::kPending), std::vector<int>{kMaxCurr});

    // The link closed and opened again: reported, but not since the opening;
    // the file's value still pending.
    QTest::mouseClick(w->ui().Button[29], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("设备未连接"); }, 5000));
    QTest::mouseClick(w->ui().Button[28], Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10000));
    ASSERT_TRUE(m.At(maxVol).reported);
    EXPECT_FALSE(m.At(maxVol).reported->sinceOpen);
    EXPECT_TRUE(m.Pending(maxCurr));
}

// --------------------------------------------------------- refused files

TEST_F(SetWindow, AWrongFileIsRefusedWholeWithEveryProblemInOneMessage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    openPath = File("wrong.qnp");
    Write(openPath,
          "card = 1\n2-1 maxvol = 48\n2-2 maxcurr = lots\n9-9 nothing = 1\nrubbish\n"
          "2-1 maxvol = 50\n");
    LoadCard(1);
    ASSERT_EQ(prompts->told.size(), 1);
    const QString message = prompts->told[0];
    EXPECT_TRUE(message.startsWith(U("参数文件有错误，没有载入任何参数：\n") + openPath))
        << message.toStdString();
    for (const char* problem :
         {"第 3 行：额定电流的值“lots”不是数字", "第 4 行：没有参数 9-9（nothing）",
          "第 5 行：无法识别：“rubbish”", "第 6 行：2-1 maxvol 重复（第 2 行已有）"}) {
        EXPECT_TRUE(message.contains(U(problem))) << problem;
    }
    EXPECT_EQ(Cell(1, kMaxVol), kNeverHeard) << "not even the good line";
    EXPECT_TRUE(Rows(1, CellMark::kPending).empty());
    EXPECT_EQ(Status(1), U("未载入 wrong.qnp：文件有 4 处错误"));
    EXPECT_TRUE(StatusRed(1));

    // A good file that names only some parameters loads those and names the
    // rest, into a card whose other values are read.
    ASSERT_NO_FATAL_FAILURE(ReadAll(1, 16, "0.8000"));
    prompts->told.clear();
    Write(openPath, "card = 1\n2-1 maxvol = 48\n");
    LoadCard(1);
    EXPECT_EQ(Cell(1, kMaxVol), QStringLiteral("48"));
    EXPECT_EQ(Status(1), U("已载入 wrong.qnp：1 个参数待发送；文件缺 18 个参数"));
    ASSERT_EQ(prompts->told.size(), 1);
    EXPECT_TRUE(prompts->told[0].startsWith(
        U("已载入，但文件中没有以下参数，表格中保持原样：\n电机极对\n额定电流")))
        << prompts->told[0].toStdString();
}

// ---------------------------------------------------- a card never read

// Over TCP nothing is read at connect: the grids hold the program's
// defaults, not the card's values. A group goes out whole, so a write from
// such a grid would overwrite the card's other values of the group.
TEST_F(SetWindow, ANeverReadCardWritesNoGroupUntilItsValuesAreRead) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(ShownStale(Grid(2))) << "the defaults are grey";
    EXPECT_EQ(Status(2), U("参数尚未从卡读出"));
    const QString readFirst = U("请先点“刷新全部”读出卡2的参数");

    // 速度时间常数 alone changed: refused, nothing sent, the value kept pending.
    Grid(2).item(kSpTim, kColValue)->setText(QStringLiteral("10"));
    std::size_t before = sim->Count();
    SendCard(2);
    ASSERT_EQ(prompts->told.size(), 1);
    EXPECT_TRUE(prompts->told[0].contains(readFirst)) << prompts->told[0].toStdString();
    QTest::qWait(300);
    EXPECT_EQ(sim->Count(), before) << "nothing sent";
    EXPECT_EQ(Cell(2, kSpTim), QStringLiteral("10"));
    EXPECT_EQ(Rows(2, CellMark::kPending), std::vector<int>{kSpTim});
    EXPECT_EQ(w->catalogue().ByAddress(2, 48, 2)->value, "8") << "the record as it was";

    // A file that names only some parameters: not loaded into a card not read.
    prompts->told.clear();
    openPath = File("part.qnp");
    Write(openPath, "card = 3\n48-2 sptim = 10\n");
    LoadCard(3);
    ASSERT_EQ(prompts->told.size(), 1);
    EXPECT_TRUE(prompts->told[0].contains(U("请先点“刷新全部”读出卡3的参数")))
        << prompts->told[0].toStdString();
    EXPECT_EQ(Cell(3, kSpTim), kNeverHeard);
    EXPECT_TRUE(StatusRed(3));
    SendCard(3);
    QTest::qWait(300);
    EXPECT_EQ(sim->Count(), before) << "nothing sent";

    // Read: the grid is the card's, and the same change goes out with the
    // card's other values of the group.
    ASSERT_NO_FATAL_FAILURE(ReadAll(2, 16, "0.8000"));
    EXPECT_FALSE(ShownStale(Grid(2)));
    EXPECT_NE(Status(2), U("参数尚未从卡读出"));
    Grid(2).item(kSpTim, kColValue)->setText(QStringLiteral("10"));
    before = sim->Count();
    prompts->told.clear();
    SendCard(2);
    ASSERT_TRUE(StatusStarts(2, "校验")) << Status(2).toStdString();
    EXPECT_EQ(Writes(before), Strings{"02 70 40 1F 90 01 0A 03"});
    EXPECT_EQ(prompts->told, QStringList{});

    // A link that opens again: what was read before is not the card's any more.
    QTest::mouseClick(w->ui().Button[29], Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->parameterSets().AllRead(2); }, 3000));
    EXPECT_TRUE(ShownStale(Grid(2)));
}

// "已载入 …：N 个参数待发送" goes once nothing is pending any more.
TEST_F(SetWindow, TheLoadedLineGoesOnceNothingIsPending) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ReadAll(1, 16, "0.8000"));
    openPath = File("two.qnp");
    Write(openPath, "card = 1\n2-1 maxvol = 36\n2-2 maxcurr = 20\n");
    LoadCard(1);
    ASSERT_EQ(Status(1), U("已载入 two.qnp：2 个参数待发送；文件缺 17 个参数"));
    // 刷新全部 puts the card's values back in the cells: nothing is pending.
    QTest::mouseClick(w->ui().Button[4], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(1, kMaxVol) == U("24"); }, 5000));
    EXPECT_TRUE(Rows(1, CellMark::kPending).empty());
    EXPECT_EQ(Status(1), QString());
}

// A value outside the range its unit column states is loaded, and sent,
// only when the operator says so; No leaves the grid as it was.
TEST_F(SetWindow, AValueOutsideItsStatedRangeIsAskedOnLoadAndOnSend) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ReadAll(1, 16, "0.8000"));
    openPath = File("hot.qnp");
    Write(openPath, "card = 1\n2-1 maxvol = 150\n");
    const QString ask = U("额定电压 150 超出建议范围 V<120\n仍要载入吗？");
    prompts->answer = false;
    LoadCard(1);
    EXPECT_EQ(prompts->asked, QStringList{ask});
    EXPECT_EQ(Cell(1, kMaxVol), QStringLiteral("24"));
    EXPECT_EQ(Status(1), U("未载入 hot.qnp：有超出建议范围的值"));

    prompts->asked.clear();
    prompts->answer = true;
    LoadCard(1);
    EXPECT_EQ(prompts->asked, QStringList{ask});
    EXPECT_EQ(Cell(1, kMaxVol), QStringLiteral("150"));

    // The send asks again; No sends nothing and keeps the change pending.
    prompts->asked.clear();
    prompts->answer = false;
    std::size_t before = sim->Count();
    SendCard(1);
    EXPECT_EQ(prompts->asked, QStringList{U("额定电压 150 超出建议范围 V<120\n仍要发送吗？")});
    QTest::qWait(300);
    EXPECT_EQ(sim->Count(), before);
    EXPECT_EQ(Rows(1, CellMark::kPending), std::vector<int>{kMaxVol});
    EXPECT_EQ(w->catalogue().ByAddress(1, 2, 1)->value, "24");

    prompts->answer = true;
    before = sim->Count();
    SendCard(1);
    ASSERT_TRUE(StatusStarts(1, "校验")) << Status(1).toStdString();
    EXPECT_EQ(Writes(before), Strings{"01 42 03 96 0F 00 00 00"});
}
