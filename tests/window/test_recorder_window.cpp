// The flight recorder in the window, against qnpmsm-sim: 保存快照 and F11
// beside 全部停止, the snapshot a fault saves by itself, a link that drops
// under a refresh (and one the operator closes, which is no drop), and
// 开始录制 / 停止录制. Snapshots keep 300 ms after their trigger here, not
// 10 s, so that no test waits that long.

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/mainu.h"
#include "files/utf8.h"
#include "link/recorder.h"
#include "link/recording.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

using namespace qn;
using namespace qn::test;

namespace {

// Members are destroyed in reverse order, so the window goes before the simulator it is connected
// to. TearDown normally closes and frees it earlier still.
struct RecorderWindow : WindowFixture {
    SimProcess sim;
    std::unique_ptr<Tmainfrm> w;

    // Brings a test to a connected window with card 1 ticked. It returns void because gtest's
    // ASSERT macros can only leave a function that returns nothing.
    void Open(QStringList simArgs) {
        ASSERT_TRUE(sim.Start(simArgs << QStringLiteral("--noise") << QStringLiteral("0")));
        // The ini needs the port of the running simulator, so it is written after Start and before
        // the window that gets its path.
        WriteLoopbackIni(sim.tcpPort);
        Tmainfrm::Options o;
        o.settingsPath = IniPath();
        o.decimalSeparator = '.';
        o.prompter = std::make_unique<RecordingPrompter>(prompts);
        o.logFolder = dir.path();
        o.snapshotFollowMs = 300;
        w = std::make_unique<Tmainfrm>(std::move(o));
        w->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10'000));
        ASSERT_TRUE(w->ui().CheckBox[1]->isChecked());
    }
    void TearDown() override {
        // The pointer is still null when Open failed before making the window.
        if (w) w->close();
        w.reset();
    }
    QPushButton* Button(const char* name) const {
        return w->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Sorted by name, and empty while the folder does not exist, so a test can count files without
    // first checking for it.
    QStringList Snapshots() const {
        return QDir(dir.filePath(QStringLiteral("snapshots"))).entryList(QDir::Files, QDir::Name);
    }
    QString Status() const { return w->ui().zttxt->text(); }
};

TEST_F(RecorderWindow, TheButtonsStandBesideTheStopAndF11SavesToo) {
    Open({});
    QPushButton* snap = Button("bckzbtn");
    QPushButton* record = Button("kslzbtn");
    ASSERT_TRUE(snap && record);
    EXPECT_EQ(snap->text(), U("保存快照"));
    EXPECT_EQ(record->text(), U("开始录制"));
    auto* row = qobject_cast<QBoxLayout*>(w->ui().qbtzbtn->parentWidget()->layout());
    ASSERT_TRUE(row);
    // indexOf gives -1 for a widget outside the row, so a snapshot button placed elsewhere fails
    // here too: with the stop at 0, 1 is expected.
    EXPECT_EQ(row->indexOf(snap), row->indexOf(w->ui().qbtzbtn) + 1);
    EXPECT_TRUE(snap->isVisible());

    // Some frames of the refresh first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->recorder().ring().size() > 10; }, 10'000));
    QTest::mouseClick(snap, Qt::LeftButton);
    EXPECT_TRUE(Status().contains(U("快照"))) << Status().toStdString();
    // Saved on a thread of its own: the status line says so once the file is whole.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().contains(U("快照已保存")); }, 10'000));
    ASSERT_EQ(Snapshots().size(), 1) << Snapshots().join(' ').toStdString();
    EXPECT_TRUE(Status().contains(Snapshots()[0])) << "the status line says where it went";
    // The name ends in the card and the cause. The card is 0 here and for a dropped link, and 1
    // when card 1 faults.
    EXPECT_TRUE(Snapshots()[0].endsWith(QStringLiteral("_card0_operator.csv")));
    const RecordingRead first =
        ReadRecordingFile(dir.filePath(QStringLiteral("snapshots/") + Snapshots()[0]));
    ASSERT_TRUE(first.recording) << first.error.toStdString();
    EXPECT_GT(first.recording->frames.size(), 10u);
    EXPECT_EQ(first.recording->header.link, QStringLiteral("tcp 127.0.0.1:%1").arg(sim.tcpPort));
    EXPECT_EQ(first.recording->header.cards, QStringLiteral("1"));

    // The status line still reports the first save, so waiting for its text alone would succeed at
    // once. Requiring a change as well makes the wait end on the second file.
    const QString before = Status();
    w->activateWindow();
    QTest::keyClick(w.get(), Qt::Key_F11);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Status() != before && Status().contains(U("快照已保存")); }, 10'000));
    EXPECT_EQ(Snapshots().size(), 2) << Snapshots().join(' ').toStdString();
}

TEST_F(RecorderWindow, ACardsFaultSavesASnapshotByItself) {
    Open({QStringLiteral("--fault-card"), QStringLiteral("1"), QStringLiteral("--fault-after"),
          QStringLiteral("0.5")});
    // Lets the ring fill before the start, so the snapshot has frames from before the trigger.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->recorder().ring().size() > 10; }, 10'000));
    QTest::mouseClick(w->ui().Button[5], Qt::LeftButton);  // 启动电机 of card 1
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().contains(U("快照已保存")); }, 20'000));
    ASSERT_EQ(Snapshots().size(), 1) << Snapshots().join(' ').toStdString();
    EXPECT_TRUE(Snapshots()[0].endsWith(QStringLiteral("_card1_fault.csv")));
    const RecordingRead r =
        ReadRecordingFile(dir.filePath(QStringLiteral("snapshots/") + Snapshots()[0]));
    ASSERT_TRUE(r.recording) << r.error.toStdString();
    bool started = false;
    // Looks for a sent frame that opens with 01 46 FF. Received frames with the same bytes do not
    // count, and one match keeps the flag true for the rest of the loop.
    for (const RecordedFrame& f : r.recording->frames) {
        started = started || (f.dir == FrameDir::kSent && f.bytes[0] == 1 && f.bytes[1] == 0x46 &&
                              f.bytes[2] == 0xFF);
    }
    EXPECT_TRUE(started) << "the start that came before the fault is in it";
}

TEST_F(RecorderWindow, ALinkThatDropsUnderTheRefreshSavesOneTheOperatorsCloseDoesNot) {
    Open({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->recorder().ring().size() > 4; }, 10'000));
    QTest::mouseClick(w->ui().Button[29], Qt::LeftButton);  // 断开连接
    // Asks for pending snapshots rather than files, because a file would appear only after the 300
    // ms follow time. The count of one at the end also shows that this disconnect saved nothing.
    EXPECT_EQ(w->recorder().pendingSnapshots(), 0) << "the operator's own disconnect";
    QTest::mouseClick(w->ui().Button[28], Qt::LeftButton);  // 连接设备
    // The link has to be up again before the kill, or there would be no connection to drop.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10'000));
    sim.Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().contains(U("快照已保存")); }, 10'000));
    ASSERT_EQ(Snapshots().size(), 1) << Snapshots().join(' ').toStdString();
    EXPECT_TRUE(Snapshots()[0].endsWith(QStringLiteral("_card0_link-drop.csv")));
}

TEST_F(RecorderWindow, RecordingTogglesAndEndsInAWholeFile) {
    Open({});
    QPushButton* record = Button("kslzbtn");
    ASSERT_TRUE(record);
    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_EQ(record->text(), U("停止录制"));
    EXPECT_TRUE(Status().contains(U("正在录制"))) << Status().toStdString();
    // Taken while recording runs, since the same path is read again after the stop.
    const QString path = w->recorder().recordingPath();
    // Reads the file while it is still being written. A read that fails or finds 10 frames or
    // fewer just leads to another try, so this passes only if frames reach the disk before the
    // stop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const RecordingRead r = ReadRecordingFile(path);
            return r.recording && r.recording->frames.size() > 10;
        },
        10'000));
    // Unlike a snapshot, the stop gets no wait: the label, the status and the file are checked as
    // soon as the click returns, so the file must be complete by then.
    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_EQ(record->text(), U("开始录制"));
    EXPECT_TRUE(Status().contains(U("录制已保存"))) << Status().toStdString();
    const RecordingRead r = ReadRecordingFile(path);
    ASSERT_TRUE(r.recording) << r.error.toStdString();
    // Being readable is not enough, as the loop above could already read the unfinished file. This
    // flag tells a recording that was properly ended from one cut short.
    EXPECT_TRUE(r.recording->finished);
    EXPECT_EQ(r.recording->header.cause, QStringLiteral("recording"));
}

}  // namespace
