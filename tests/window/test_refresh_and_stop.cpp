// The window against qnpmsm-sim with nothing waiting on the stack: the
// refresh and the log go on under a modal box or a file dialog, thousands
// of clicks leave the stack flat and a stop still goes first, the fast
// refresh asks as soon as a card's reply is in (over TCP and a pty at two
// rates), the refresh never opens a box, and "全部停止" / F12 reach every
// card from every page.

#include <gtest/gtest.h>
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/mainu.h"
#include "commands/live_refresh.h"
#include "currentlog/current_log.h"
#include "currentlog/log_store.h"
#include "link/frames.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "support/raw_db.h"
#include "support/sim_peer.h"
#include "support/window_fixture.h"

using namespace qn;
using namespace qn::test;

namespace {

// The simulator's clock: it logs each frame in CLOCK_MONOTONIC ms.
qint64 MonotonicMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

const char* const kAsk1 = "01 88 08 00 00 00 00 00";
const char* const kAsk3 = "03 88 08 00 00 00 00 00";
const std::vector<std::string> kAllStops = {"01 46 00 00 00 00 00 00", "02 46 00 00 00 00 00 00",
                                            "03 46 00 00 00 00 00 00", "04 46 00 00 00 00 00 00"};

struct Steps : WindowFixture {
    std::unique_ptr<SimPeer> sim;
    std::unique_ptr<Tmainfrm> w;

    void TearDown() override {
        if (w) w->close();
        w.reset();
    }

    // The window connected to a fresh simulator: over TCP, or over its pty
    // at `baud` (its replies paced as the line carries them). No card
    // ticked unless told.
    void Open(int baud = 0, QStringList simArgs = {}) {
        if (baud > 0) simArgs << QStringLiteral("--pty") << QStringLiteral("--adapter");
        sim = std::make_unique<SimPeer>(simArgs);
        ASSERT_TRUE(sim->up()) << "qnpmsm-sim did not start";
        if (baud > 0) {
            WriteIni(QStringLiteral("[comset]\ncomname=%1\ncombaud=%2\n[ipset]\nsvrip=127.0.0.1\n"
                                    "svrprt=%3\n[conselect]\nusecom=1\nuseip=0\n")
                         .arg(sim->ptyPath())
                         .arg(baud)
                         .arg(sim->port())
                         .toUtf8());
        } else {
            WriteLoopbackIni(sim->port());
        }
        w = MakeWindow();
        w->ui().CheckBox[1]->setChecked(false);
        w->show();
        if (baud > 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return w->serialLink()->isOpen(); }, 10000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10000));
        }
        // The open or connect action has ended (it saves the settings last).
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadIni().contains("[comset]"); }, 5000));
    }

    void ChooseFast() {
        w->ui().sxfscmb->setCurrentIndex(1);
        emit w->ui().sxfscmb->activated(1);
        ASSERT_EQ(w->liveRefresh().mode(), LiveRefresh::Mode::kFast);
    }

    std::vector<HexFrame> Logged(const std::string& hex, std::size_t from = 0) const {
        std::vector<HexFrame> out;
        const auto frames = sim->Frames();
        for (std::size_t i = from; i < frames.size(); ++i)
            if (frames[i].hex == hex) out.push_back(frames[i]);
        return out;
    }

    int LogRows() {
        RawDb raw(dir.filePath(QString::fromLatin1(kLogFileName)));
        return static_cast<int>(raw.Rows("select ID from qncur").size());
    }

    // Runs `dialog` modal (Qt's own nested loop) for `ms`, then closes it.
    static void RunModalFor(QDialog& dialog, int ms) {
        QTimer::singleShot(ms, &dialog, &QDialog::reject);
        dialog.exec();
    }
    // The same for at least `ms` and until `done` holds (at most a minute):
    // a loaded machine gets there later, not never.
    static void RunModalUntil(QDialog& dialog, int ms, const std::function<bool()>& done) {
        QElapsedTimer open;
        open.start();
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &dialog, [&] {
            if ((open.elapsed() >= ms && done()) || open.elapsed() >= 60000) dialog.reject();
        });
        look.start(100);
        dialog.exec();
    }
};

}  // namespace

// ------------------------------------------------- dialogs stop nothing

TEST_F(Steps, AModalBoxOrTheFileDialogOpenForTenSecondsStopsNeitherRefreshNorLog) {
    ASSERT_NO_FATAL_FAILURE(Open());
    w->ui().CheckBox[1]->setChecked(true);
    w->ui().CheckBox[3]->setChecked(true);
    QTest::mouseClick(w->ui().CheckBox[6], Qt::LeftButton);  // "保存电流"
    ASSERT_TRUE(w->ui().CheckBox[6]->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return LogRows() >= 1; }, 10000));

    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const Case cases[] = {
        {"a message box",
         [&]() -> std::unique_ptr<QDialog> {
             return std::make_unique<QMessageBox>(QMessageBox::Information, U("提示"),
                                                  U("数据修改命令已发送！"), QMessageBox::Ok,
                                                  w.get());
         }},
        {"the file dialog",
         [&]() -> std::unique_ptr<QDialog> {
             auto d = std::make_unique<QFileDialog>(w.get(), U("导出CSV"), dir.path());
             d->setOption(QFileDialog::DontUseNativeDialog);
             d->setAcceptMode(QFileDialog::AcceptSave);
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QDialog> dialog = c.make();
        const std::size_t from = sim->Count();
        const int rows = LogRows();
        bool closed = false;
        QTimer::singleShot(0, w.get(), [&] {
            RunModalUntil(*dialog, 10000,
                          [&] { return sim->Count() >= from + 9 && LogRows() - rows >= 4; });
            closed = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 90000));
        const auto frames = sim->Frames();
        std::vector<HexFrame> asked(frames.begin() + static_cast<std::ptrdiff_t>(from),
                                    frames.end());
        // The standard rhythm: request, 80 ms, 750 ms, the next card; 50 ms
        // after the round: about twelve requests in ten seconds.
        EXPECT_GE(asked.size(), 9u) << "requests went on under the dialog";
        for (std::size_t i = 1; i < asked.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NE(asked[i].hex, asked[i - 1].hex) << "cards 1 and 3 in turn";
            EXPECT_TRUE(asked[i].hex == kAsk1 || asked[i].hex == kAsk3) << asked[i].hex;
            EXPECT_GE(asked[i].ms - asked[i - 1].ms, kRefreshGapAtLeastMs);
        }
        EXPECT_GE(LogRows() - rows, 4) << "the log took card 1's replies meanwhile";
    }
    EXPECT_TRUE(prompts->told.isEmpty());
}

// ------------------------------------------ thousands of clicks, a stop

TEST_F(Steps, ThousandsOfClicksLeaveTheStackFlatAndAStopStillGoesFirst) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Where each click's handler stands on the stack: with a wait nested in
    // every click, each one would stand deeper than the last.
    std::uintptr_t lowest = UINTPTR_MAX;
    std::uintptr_t highest = 0;
    int clicks = 0;
    QObject::connect(w->ui().Button[24], &QPushButton::clicked, w.get(), [&] {
        volatile char here = 0;
        const auto at = reinterpret_cast<std::uintptr_t>(&here);
        lowest = std::min(lowest, at);
        highest = std::max(highest, at);
        ++clicks;
    });
    qint64 stopClickedAt = 0;
    QObject::connect(w->ui().Button[6], &QPushButton::clicked, w.get(),
                     [&] { stopClickedAt = MonotonicMs(); });
    // What the transmitter wrote, and when (the simulator's clock is the same).
    std::vector<std::pair<qint64, QByteArray>> written;
    QObject::connect(&w->transmitter(), &Transmitter::frameWritten, w.get(),
                     [&](const QByteArray& f) { written.emplace_back(MonotonicMs(), f); });

    const std::size_t from = sim->Count();
    QTest::mouseClick(w->ui().Button[24], Qt::LeftButton);  // "刷新实时" of card 1 goes out
    constexpr int kClicks = 3000;
    for (int i = 0; i < kClicks; ++i) {
        QMetaObject::invokeMethod(w->ui().Button[24], "click", Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(w->ui().Button[6], "click", Qt::QueuedConnection);  // "停止电机"
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks == kClicks + 1 && stopClickedAt > 0; }, 30000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Logged("01 46 00 00 00 00 00 00", from).empty(); }, 5000));
    QTest::qWait(500);

    EXPECT_LT(highest - lowest, 4096u) << "the stack stayed where it was";
    // The first frame written after the stop's click is the stop: nothing
    // the clicks queued went ahead of it.
    const auto next = std::find_if(written.begin(), written.end(),
                                   [&](const auto& e) { return e.first >= stopClickedAt; });
    ASSERT_NE(next, written.end());
    EXPECT_EQ(next->second, QByteArray("\x01\x46\x00\x00\x00\x00\x00\x00", 8));
    // Thousands of clicks on one request: a handful of frames, not a
    // delay line of them.
    const auto asked = Logged(kAsk1, from);
    EXPECT_LE(asked.size(), 4u);
    const auto stop = Logged("01 46 00 00 00 00 00 00", from);
    ASSERT_EQ(stop.size(), 1u);
    std::printf(
        "%d clicks in %lld ms; %zu requests; the stop at the card %lld ms after its click\n",
        kClicks + 1, static_cast<long long>(stopClickedAt - written.front().first), asked.size(),
        static_cast<long long>(stop[0].ms - stopClickedAt));
    EXPECT_LT(stop[0].ms - stopClickedAt, 1000) << "no delay line in front of it";
    EXPECT_TRUE(prompts->told.isEmpty());

    // The program runs on: once the queue is empty, card 2's request goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->transmitter().pending() == 0; }, 10000));
    const std::size_t after = sim->Count();
    QTest::mouseClick(w->ui().Button[25], Qt::LeftButton);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !Logged("02 88 08 00 00 00 00 00", after).empty(); }, 5000));
}

// ------------------------------------------------------ fast refresh

// The next request as soon as the card's eight live frames are in, never
// sooner than 100 ms after the last one, and the log takes every reply.
TEST_F(Steps, TheFastRefreshAsksAgainOnceTheRepliesAreIn) {
    struct Case {
        const char* name;
        int baud;      // 0: TCP
        int minGapMs;  // the floor, or the reply's time on the line
    };
    const Case cases[] = {
        {"TCP", 0, 95},
        {"pty at 115200", 115200, 95},
        // Eight adapter records of 16.7 ms each on a 9600 line: the eighth
        // leaves 117 ms after the first.
        {"pty at 9600", 9600, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Open(c.baud));
        ChooseFast();
        // Every reply of card 1 that should make a log row, as the link
        // hands it on: its U-phase current once an Iq came since logging on.
        bool logging = false;
        bool iqSeen = false;
        int replies = 0;
        qn::Link* link = c.baud > 0 ? static_cast<qn::Link*>(w->serialLink())
                                    : static_cast<qn::Link*>(w->networkLink());
        QObject::connect(link, &qn::Link::framesReceived, w.get(), [&](const QByteArray& b) {
            for (qsizetype i = 0; logging && i + 8 <= b.size(); i += 8) {
                if (b[i] != 1) continue;
                if (static_cast<quint8>(b[i + 1]) == 0x8F) iqSeen = true;
                if (static_cast<quint8>(b[i + 1]) == 0x8B && iqSeen) ++replies;
            }
        });
        QTest::qWait(1700);  // the serial open's read-all holds the refresh 1.5 s
        const int rows = LogRows();
        QTest::mouseClick(w->ui().CheckBox[6], Qt::LeftButton);
        logging = true;
        const std::size_t from = sim->Count();
        w->ui().CheckBox[1]->setChecked(true);
        // Twelve requests, however long a loaded machine takes for them.
        constexpr std::size_t kRequests = 12;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Logged(kAsk1, from).size() >= kRequests; }, 60000));
        w->ui().CheckBox[1]->setChecked(false);
        // The last request's replies, once it has gone out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->transmitter().pending() == 0; }, 10000));
        (void)QTest::qWaitFor(
            [&] { return replies + 1 >= static_cast<int>(Logged(kAsk1, from).size()); }, 10000);
        QTest::mouseClick(w->ui().CheckBox[6], Qt::LeftButton);
        logging = false;
        ASSERT_TRUE(w->currentLog().Flush());

        const auto asked = Logged(kAsk1, from);
        ASSERT_GE(asked.size(), kRequests);
        // The standard way waits more than 750 ms after every request, so
        // its requests are never closer than that on average, whatever the
        // machine's load; the fast one goes on once the replies are in.
        const qint64 whole = asked.back().ms - asked.front().ms;
        std::printf("%s, fast: %zu requests of card 1 in %lld ms\n", c.name, asked.size(),
                    static_cast<long long>(whole));
        EXPECT_LT(whole / static_cast<qint64>(asked.size() - 1), LiveRefresh::kAfterRequestMs)
            << "asked no faster than the standard way";
        // Over the whole run, not gap by gap: the simulator stamps a frame when
        // it reads it, so one read late on a loaded machine shortens the next
        // gap; a refresh that does not wait for the replies is short on every
        // gap.
        ASSERT_GE(asked.size(), 2u);
        const qint64 span = asked.back().ms - asked.front().ms;
        EXPECT_GE(span / static_cast<qint64>(asked.size() - 1), c.minGapMs)
            << asked.size() << " requests in " << span << " ms";
        EXPECT_EQ(LogRows() - rows, replies) << "a row for every reply";
        EXPECT_GE(replies, static_cast<int>(asked.size()) - 2);
        EXPECT_TRUE(prompts->told.isEmpty());
        TearDown();
        sim.reset();
    }
}

TEST_F(Steps, TheFastRefreshTakesTheTickedCardsInTurnAndStandardComesBack) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(w->ui().sxfscmb->currentText(), U("标准")) << "standard at every start";
    ChooseFast();
    w->ui().CheckBox[1]->setChecked(true);
    w->ui().CheckBox[3]->setChecked(true);
    QTest::qWait(300);
    std::size_t from = sim->Count();
    ASSERT_TRUE(sim->WaitFor(from + 9, 60000));
    std::vector<HexFrame> asked;
    for (const HexFrame& f : sim->Frames()) asked.push_back(f);
    asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(from));
    ASSERT_GE(asked.size(), 8u);
    for (std::size_t i = 1; i < asked.size(); ++i)
        EXPECT_NE(asked[i].hex, asked[i - 1].hex) << "cards 1 and 3 in turn, " << i;
    // The pace over the whole run: the simulator stamps a frame when it reads
    // it, so one late read shortens the next gap on a loaded machine.
    const qint64 span = asked.back().ms - asked.front().ms;
    EXPECT_GE(span / static_cast<qint64>(asked.size() - 1), 95)
        << asked.size() << " requests in " << span << " ms";

    w->ui().sxfscmb->setCurrentIndex(0);
    emit w->ui().sxfscmb->activated(0);
    QTest::qWait(1000);  // the wait under way ends
    from = sim->Count();
    ASSERT_TRUE(sim->WaitFor(from + 4, 60000));
    const auto frames = sim->Frames();
    for (std::size_t i = from + 1; i < frames.size(); ++i) {
        EXPECT_GE(frames[i].ms - frames[i - 1].ms, kRefreshGapAtLeastMs)
            << "the standard rhythm again, " << i;
    }
}

// A card that does not answer holds the fast way no longer than the
// standard one: its request is followed by the 750 ms wait.
TEST_F(Steps, TheFastRefreshWaitsOutACardThatDoesNotAnswer) {
    ASSERT_NO_FATAL_FAILURE(Open(0, {QStringLiteral("--cards"), QStringLiteral("1")}));
    ChooseFast();
    w->ui().CheckBox[1]->setChecked(true);
    w->ui().CheckBox[2]->setChecked(true);  // no card 2 behind this gateway
    QTest::qWait(300);
    const std::size_t from = sim->Count();
    ASSERT_TRUE(sim->WaitFor(from + 5, 60000));
    const auto frames = sim->Frames();
    ASSERT_GE(frames.size(), from + 5);
    // Each wait after the silent card on its own (its margin covers a late
    // read); the fast gaps after card 1's replies over the whole run, as above.
    qint64 fastSpan = 0;
    int fastGaps = 0;
    for (std::size_t i = from + 1; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(frames[i].hex, frames[i - 1].hex) << "cards 1 and 2 in turn";
        const qint64 gap = frames[i].ms - frames[i - 1].ms;
        if (frames[i - 1].hex == "02 88 08 00 00 00 00 00") {
            EXPECT_GE(gap, kRefreshGapAtLeastMs);
        } else {
            fastSpan += gap;
            ++fastGaps;
        }
    }
    ASSERT_GT(fastGaps, 0);
    EXPECT_GE(fastSpan / fastGaps, 95);
}

// --------------------------------------------- no box from the refresh

TEST_F(Steps, ARefreshRequestThatCannotGoOutSaysSoInTheStatusLineNotInABox) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The pacer busy for 400 ms, a round's request queued behind it, and the
    // link gone before its turn.
    SendList busy;
    for (int i = 0; i < 5; ++i) busy.Set(std::to_string(i), CommandFrame(2, 0x88, 8, 0, 0, 0));
    int busyOutcomes = 0;
    w->transmitter().Send(busy, w.get(), [&](Transmitter::Result) { ++busyOutcomes; });
    w->ui().CheckBox[1]->setChecked(true);
    w->liveRefresh().Tick();                                // as Timer1 ticks
    QTest::mouseClick(w->ui().Button[29], Qt::LeftButton);  // "断开连接"
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->ui().zttxt->text().contains(U("自动刷新")); }, 3000))
        << w->ui().zttxt->text().toStdString();
    EXPECT_TRUE(w->ui().zttxt->text().contains(U("卡1"))) << w->ui().zttxt->text().toStdString();
    EXPECT_EQ(w->ui().zttxt->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    QTest::qWait(2000);
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("|")).toStdString();
    EXPECT_EQ(busyOutcomes, 1);

    // Connected again, the next request clears it.
    QTest::mouseClick(w->ui().Button[28], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->ui().zttxt->text().isEmpty(); }, 5000))
        << w->ui().zttxt->text().toStdString();
}

TEST_F(Steps, TheGatewayDroppingDuringAFourCardRefreshOpensNoBox) {
    ASSERT_NO_FATAL_FAILURE(Open());
    for (int n = 1; n <= 4; ++n) w->ui().CheckBox[static_cast<std::size_t>(n)]->setChecked(true);
    ASSERT_TRUE(sim->WaitFor(sim->Count() + 3, 5000));
    sim.reset();  // the gateway goes
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->networkLink()->isOpen(); }, 3000));
    // The line under the pages says why the values stand still, once the
    // round has done what it had left to do.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->ui().zttxt->text().contains(U("自动刷新已停止：链路断开")); }, 20000))
        << w->ui().zttxt->text().toStdString();
    QTest::qWait(1000);  // a box would come now, if at all
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("|")).toStdString();
    EXPECT_EQ(w->ui().zttxt->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
}

// --------------------------------------------------------- 全部停止

TEST_F(Steps, AllStopAndF12ReachEveryCardFromEveryPageWithoutABox) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(w->ui().qbtzbtn->toolTip().contains(QStringLiteral("F12")));
    for (int page = 0; page < w->ui().PageControl1->count(); ++page) {
        SCOPED_TRACE(w->ui().PageControl1->tabText(page).toStdString());
        w->ui().PageControl1->setCurrentIndex(page);
        QTest::qWait(20);
        std::size_t from = sim->Count();
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
        QTest::keyClick(focus, Qt::Key_F12);
        ASSERT_TRUE(sim->WaitFor(from + 4, 3000));
        EXPECT_EQ(sim->Hex(from), kAllStops);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w->ui().zttxt->text().contains(U("全部停止")); }, 2000));
        EXPECT_TRUE(w->ui().zttxt->text().contains(U("停止命令已发往卡1、卡2、卡3、卡4")))
            << w->ui().zttxt->text().toStdString();
        w->ui().zttxt->clear();

        from = sim->Count();
        QTest::mouseClick(w->ui().qbtzbtn, Qt::LeftButton);
        ASSERT_TRUE(sim->WaitFor(from + 4, 3000));
        EXPECT_EQ(sim->Hex(from), kAllStops);
        QTest::qWait(100);
    }
    EXPECT_TRUE(prompts->told.isEmpty());
    EXPECT_TRUE(prompts->asked.isEmpty());
}

TEST_F(Steps, F12StopsEveryCardWhileAModalBoxIsOpen) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QMessageBox box(QMessageBox::Information, U("提示"), U("数据修改命令已发送！"), QMessageBox::Ok,
                    w.get());
    const std::size_t from = sim->Count();
    bool closed = false;
    QTimer::singleShot(0, w.get(), [&] {
        QTimer::singleShot(200, &box, [&] { QTest::keyClick(&box, Qt::Key_F12); });
        RunModalFor(box, 2000);
        closed = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    ASSERT_TRUE(sim->WaitFor(from + 4, 3000));
    EXPECT_EQ(sim->Hex(from), kAllStops);
}

// With a paced queue and links that may be down: the stop goes on every
// link that is up, whichever is selected; what no link took is named.
TEST_F(Steps, AllStopGoesOnEveryOpenLinkAndNamesTheCardsItCouldNotReach) {
    ASSERT_NO_FATAL_FAILURE(Open());
    {
        SCOPED_TRACE("the serial port selected but closed; the gateway up");
        w->ui().useiprad->setChecked(false);
        w->ui().useckrad->setChecked(true);
        const std::size_t from = sim->Count();
        QTest::mouseClick(w->ui().qbtzbtn, Qt::LeftButton);
        ASSERT_TRUE(sim->WaitFor(from + 4, 3000));
        EXPECT_EQ(sim->Hex(from), kAllStops);
        EXPECT_FALSE(w->serialLink()->isOpen()) << "nothing was opened";
    }
    {
        SCOPED_TRACE("no link up");
        QTest::mouseClick(w->ui().Button[29], Qt::LeftButton);
        w->ui().zttxt->clear();
        const std::size_t from = sim->Count();
        QTest::mouseClick(w->ui().qbtzbtn, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->ui().zttxt->text().isEmpty(); }, 3000));
        EXPECT_TRUE(w->ui().zttxt->text().contains(U("卡1、卡2、卡3、卡4 未能送达")))
            << w->ui().zttxt->text().toStdString();
        EXPECT_EQ(w->ui().zttxt->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
        QTest::qWait(300);
        EXPECT_EQ(sim->Count(), from) << "nothing sent later either";
        EXPECT_FALSE(w->networkLink()->isOpen()) << "nothing connected";
    }
    EXPECT_TRUE(prompts->told.isEmpty());
}

// A start clicked while other frames wait, then a stop of the same card:
// the start never goes after the stop, and the status line says so.
TEST_F(Steps, AStartOvertakenByAStopIsDroppedAndTheStatusLineSaysSo) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::size_t from = sim->Count();
    QTest::mouseClick(w->ui().Button[25], Qt::LeftButton);  // the pacer is busy for 80 ms
    QTest::mouseClick(w->ui().Button[13], Qt::LeftButton);  // start card 3: waits
    QTest::mouseClick(w->ui().Button[14], Qt::LeftButton);  // stop card 3: goes ahead
    ASSERT_TRUE(sim->WaitFor(from + 2, 3000));
    QTest::qWait(400);
    EXPECT_EQ(sim->Hex(from),
              (std::vector<std::string>{"02 88 08 00 00 00 00 00", "03 46 00 00 00 00 00 00"}));
    EXPECT_TRUE(w->ui().zttxt->text().contains(U("卡3 的启动命令未发出")))
        << w->ui().zttxt->text().toStdString();
    EXPECT_TRUE(prompts->told.isEmpty());
}
