// What keeps a value the operator never meant from reaching a card, on the
// real window: a wheel over an unclicked control, Escape in a cell, live
// cells that take no typing, live values that grey with age, a set-point
// in another mode or the output switched on (asked first), and 全部停止
// reached by mouse while a box is open. Frames are read at qnpmsm-sim over
// loopback TCP.

// Mouse clicks go through the window system, as the operator's do: a modal
// window would keep them from the window beneath.
#define QTEST_QPA_MOUSE_HANDLING

#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/link_health_view.h"
#include "app/mainu.h"
#include "app/wheel_guard.h"
#include "catalogue/record_update.h"
#include "curves/curve_page.h"
#include "files/utf8.h"
#include "grids/grids_ui.h"
#include "grids/set_marks_ui.h"
#include "link/network_link.h"
#include "operator/dialogs_ui.h"
#include "paramset/parameter_sets.h"
#include "support/sim_peer.h"
#include "support/window_fixture.h"

void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace qn;
using namespace qn::test;
using Strings = std::vector<std::string>;

namespace {

constexpr int kMaxVol = 4;

// One notch of the wheel over the middle of `w`, as the window system
// delivers it (spontaneous: the application may give focus and pass it on).
void Wheel(QWidget* w, int delta) {
    const QPointF at = QRectF(w->rect()).center();
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::instance()->notify(w, &e);
}

// What a wheel could change of a control.
QString ValueOf(QWidget* w) {
    if (auto* c = qobject_cast<QComboBox*>(w)) return QString::number(c->currentIndex());
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
    if (auto* s = qobject_cast<QAbstractSlider*>(w)) return QString::number(s->value());
    return {};
}

struct SafetyWindow : WindowFixture {
    std::unique_ptr<SimPeer> sim;
    std::unique_ptr<Tmainfrm> w;

    void TearDown() override {
        if (w) w->close();
        w.reset();
    }

    // A window connected to the simulator; nothing refreshed automatically.
    // `boxes`: the real message boxes instead of the recording ones.
    void Open(bool boxes = false) {
        sim = std::make_unique<SimPeer>(QStringList{});
        ASSERT_TRUE(sim->up()) << "qnpmsm-sim did not start";
        WriteLoopbackIni(sim->port());
        if (boxes) {
            Tmainfrm::Options o;
            o.settingsPath = IniPath();
            o.decimalSeparator = '.';
            o.logFolder = dir.path();
            w = std::make_unique<Tmainfrm>(std::move(o));
        } else {
            w = MakeWindow();
        }
        for (int card = 1; card <= 4; ++card)
            w->ui().CheckBox[static_cast<std::size_t>(card)]->setChecked(false);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10000));
    }

    void ChooseMode(int mode) {
        w->ui().kzmscmb->setCurrentIndex(mode);
        emit w->ui().kzmscmb->activated(mode);
    }

    // Nothing more arrived at the simulator within `ms`.
    bool QuietFor(std::size_t from, int ms) {
        QTest::qWait(ms);
        return sim->Count() == from;
    }
};

}  // namespace

// ------------------------------------------------------------ the wheel

// Every drop-down list, spin box and slider of the window, the curve page's
// included: a notch over it while it is not focused changes nothing.
TEST_F(SafetyWindow, AWheelOverAControlNotClickedChangesNothing) {
    w = MakeWindow();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // The curve page makes its controls when first shown.
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[5]);
    QApplication::processEvents();
    std::vector<QWidget*> controls;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (WheelGuard::TakesWheel(c) && !qobject_cast<QScrollBar*>(c)) controls.push_back(c);
    }
    ASSERT_GE(controls.size(), 4u) << "the mode, output, refresh and port lists at least";
    for (QWidget* c : controls) {
        SCOPED_TRACE(c->objectName().toStdString() + " " + c->metaObject()->className());
        // On the control's own page, with the focus elsewhere.
        for (int p = 1; p <= 5; ++p) {
            QWidget* page = w->ui().TabSheet[static_cast<std::size_t>(p)];
            if (page->isAncestorOf(c)) w->ui().PageControl1->setCurrentWidget(page);
        }
        w->ui().qbtzbtn->setFocus();
        const QString before = ValueOf(c);
        for (int delta : {-120, -120, 120, -120}) Wheel(c, delta);
        EXPECT_EQ(ValueOf(c), before);
        EXPECT_FALSE(c->hasFocus()) << "the wheel gives no focus";
    }

    // Clicked first, the control takes the wheel as usual.
    QComboBox* mode = w->ui().kzmscmb;
    mode->setFocus();
    mode->setCurrentIndex(0);
    Wheel(mode, -120);
    EXPECT_EQ(mode->currentIndex(), 1);
}

// --------------------------------------------------- typing into the grids

TEST_F(SafetyWindow, LiveCellsAndTitleRowsTakeNoTyping) {
    w = MakeWindow();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    for (int card = 1; card <= 4; ++card) {
        SCOPED_TRACE(card);
        QTableWidget* live = w->LiveGrid(card);
        QTableWidget* params = w->ParameterGrid(card);
        for (QTableWidget* g : {live, params}) {
            for (int col = 0; col < g->columnCount(); ++col)
                EXPECT_FALSE(g->item(0, col)->flags() & Qt::ItemIsEditable) << "title " << col;
        }
        for (int row = 1; row < live->rowCount(); ++row)
            EXPECT_FALSE(live->item(row, kColValue)->flags() & Qt::ItemIsEditable) << row;
        EXPECT_TRUE(params->item(kMaxVol, kColValue)->flags() & Qt::ItemIsEditable);
    }
    // As the operator does it: 转速 of card 1 clicked, 1500 typed.
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[1]);
    QTableWidget* live = w->LiveGrid(1);
    live->setFocus();
    for (const auto& [row, col] : {std::pair{5, kColValue}, std::pair{0, kColValue}}) {
        const QString before = CellText(*live, row, col);
        live->setCurrentCell(row, col);
        QTest::keyClicks(live, QStringLiteral("1500"));
        QTest::keyClick(live, Qt::Key_Return);
        EXPECT_EQ(CellText(*live, row, col), before) << row;
        EXPECT_EQ(live->indexWidget(live->model()->index(row, col)), nullptr) << "no editor";
    }
}

TEST_F(SafetyWindow, EscapePutsTheCellBackAndLeavesNothingPending) {
    w = MakeWindow();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[2]);
    QTableWidget& g = *w->ParameterGrid(1);
    // A card never read: the cell shows the dash, and Escape puts it back.
    const QString before = CellText(g, kMaxVol, kColValue);
    g.setFocus();
    g.setCurrentCell(kMaxVol, kColValue);
    QTest::keyClicks(&g, QStringLiteral("4"));
    auto* editor = qobject_cast<QLineEdit*>(g.indexWidget(g.model()->index(kMaxVol, kColValue)));
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("8"));
    ASSERT_EQ(CellText(g, kMaxVol, kColValue), QStringLiteral("48")) << "each key is in the cell";
    ASSERT_EQ(ShownMark(g, kMaxVol), CellMark::kPending);
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();  // the editor closes from the event loop
    EXPECT_EQ(CellText(g, kMaxVol, kColValue), before);
    EXPECT_EQ(ShownMark(g, kMaxVol), CellMark::kNone);
    EXPECT_EQ(w->parameterSets().PendingCount(1), 0);
}

// ------------------------------------------------------- stale live values

// On a clock the test moves: a live value is grey once older than three
// refresh periods of its card, or 3 s when the card is not refreshed; a
// parameter reply refreshes nothing of it.
TEST(LiveValuesAge, GreyAfterThreePeriodsOrThreeSecondsOnAClockTheTestMoves) {
    struct Case {
        const char* name;
        std::int64_t period;  // 0: not refreshed
        std::int64_t age;
        bool parameterReplyAfter;  // a parameter frame at the end
        bool stale;
    };
    const Case cases[] = {
        {"not refreshed, 3.0 s", 0, 3000, false, false},
        {"not refreshed, 3.1 s", 0, 3100, false, true},
        {"not refreshed, a parameter reply refreshes nothing", 0, 3100, true, true},
        {"refreshed every 3.5 s, 10 s", 3500, 10000, false, false},
        {"refreshed every 3.5 s, 11 s", 3500, 11000, false, true},
        {"refreshed every 0.85 s, 2.6 s", 850, 2600, false, true},
    };
    Catalogue cat = Catalogue::Standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        std::array<QLabel*, 4> labels{};
        for (QLabel*& l : labels) l = new QLabel(&parent);
        std::int64_t now = 1000;
        std::vector<int> shown(5, -1);
        LinkHealthView view(
            labels, [&](int) { return c.period > 0; }, '.', [&] { return now; });
        view.SetLivePeriod([&](int) { return c.period; });
        view.SetShowStale(
            [&](int card, bool stale) { shown[static_cast<std::size_t>(card)] = stale; });
        view.Update();
        EXPECT_EQ(shown[2], 1) << "never heard: the program's defaults are grey";

        RecordUpdate speed;
        speed.card = 2;
        speed.group = 16;
        speed.subindex = 1;
        speed.record = cat.ByAddress(2, 16, 1);
        view.Heard({speed});
        view.Update();
        EXPECT_EQ(shown[2], 0);
        EXPECT_FALSE(view.LiveStale(2));

        now += c.age;
        if (c.parameterReplyAfter) {
            RecordUpdate maxvol = speed;
            maxvol.group = 2;
            maxvol.subindex = 1;
            maxvol.record = cat.ByAddress(2, 2, 1);
            view.Heard({maxvol});
        }
        view.Update();
        EXPECT_EQ(view.LiveStale(2), c.stale);
        EXPECT_EQ(shown[2], c.stale ? 1 : 0);
    }
}

// ----------------------------------------------------- asked before sending

TEST_F(SafetyWindow, ASetPointInAnotherModeThanTheCardsIsAskedFirst) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ChooseMode(0);
    w->ui().kzcsed->setText(QStringLiteral("100"));

    // Nothing reported yet: asked; No sends nothing.
    prompts->answer = false;
    std::size_t before = sim->Count();
    w->ui().Button[23]->click();
    ASSERT_EQ(prompts->asked.size(), 1);
    EXPECT_TRUE(prompts->asked[0].contains(U("卡1 的控制模式尚未读出")))
        << prompts->asked[0].toStdString();
    EXPECT_TRUE(QuietFor(before, 300));

    // The card reports its live values: mode 0.
    w->ui().Button[24]->click();
    ASSERT_TRUE(sim->WaitFor(before + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->linkHealth().LiveHeard(1); }, 3000));

    // The same mode: no question.
    prompts->asked.clear();
    before = sim->Count();
    w->ui().Button[23]->click();
    ASSERT_TRUE(sim->WaitFor(before + 1));
    EXPECT_EQ(sim->Hex(before).front(), "01 45 00 64 00 00 00 00");
    EXPECT_TRUE(prompts->asked.isEmpty());

    // Another mode, the value as the card will show it: No sends nothing, Yes sends.
    ChooseMode(6);
    w->ui().kzcsed->setText(QStringLiteral("+0100"));
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        prompts->asked.clear();
        prompts->answer = yes;
        before = sim->Count();
        w->ui().Button[23]->click();
        ASSERT_EQ(prompts->asked.size(), 1);
        EXPECT_EQ(prompts->asked[0], U("卡1 上次报告的控制模式是 0速度控制。\n"
                                       "要切换到 6设置圈数 并发送控制参数 100.00 RND 吗？"));
        if (yes) {
            ASSERT_TRUE(sim->WaitFor(before + 1));
            EXPECT_EQ(sim->Hex(before).front(), "01 45 06 E8 03 00 00 00");
        } else {
            EXPECT_TRUE(QuietFor(before, 300));
        }
    }
}

TEST_F(SafetyWindow, SwitchingTheOutputOnIsAskedFirst) {
    ASSERT_NO_FATAL_FAILURE(Open());
    w->ui().RadioButton[3]->setChecked(true);
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        w->ui().sucued->setCurrentIndex(1);
        prompts->asked.clear();
        prompts->answer = yes;
        const std::size_t before = sim->Count();
        w->ui().Button[30]->click();
        EXPECT_EQ(prompts->asked, QStringList{U("卡3：输出状态 1 将打开输出。确定发送吗？")});
        if (yes) {
            ASSERT_TRUE(sim->WaitFor(before + 1));
            EXPECT_EQ(sim->Hex(before).front(), "03 47 01 00 00 00 00 00");
        } else {
            EXPECT_TRUE(QuietFor(before, 300));
        }
    }
    // Off goes without a question.
    prompts->asked.clear();
    w->ui().sucued->setCurrentIndex(0);
    const std::size_t before = sim->Count();
    w->ui().Button[30]->click();
    ASSERT_TRUE(sim->WaitFor(before + 1));
    EXPECT_EQ(sim->Hex(before).front(), "03 47 00 00 00 00 00 00");
    EXPECT_TRUE(prompts->asked.isEmpty());
}

// ------------------------------------------------- no box before the stop

// The real boxes: a notice and a question stay open while 全部停止 is
// clicked with the mouse; every card's stop goes out.
TEST_F(SafetyWindow, WithABoxOpenTheStopButtonStillStopsEveryCard) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    auto openBoxes = [] {
        int n = 0;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(t) && t->isVisible()) ++n;
        return n;
    };
    struct Case {
        const char* name;
        int button;  // what raises the box
    };
    const Case cases[] = {
        {"没有数据修改！ (a notice)", 3},
        {"恢复默认 (a question)", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[2]);
        w->ui().Button[static_cast<std::size_t>(c.button)]->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return openBoxes() == 1; }, 3000));
        const std::size_t before = sim->Count();
        QTest::mouseClick(w->ui().qbtzbtn, Qt::LeftButton);
        ASSERT_TRUE(sim->WaitFor(before + 4)) << "only " << sim->Count() - before;
        Strings stops = sim->Hex(before);
        std::sort(stops.begin(), stops.end());
        EXPECT_EQ(stops, (Strings{"01 46 00 00 00 00 00 00", "02 46 00 00 00 00 00 00",
                                  "03 46 00 00 00 00 00 00", "04 46 00 00 00 00 00 00"}));
        EXPECT_EQ(openBoxes(), 1) << "the box is still there";
        // Closed unanswered: a question is No, and sends nothing.
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(t); box && box->isVisible()) box->reject();
        const std::size_t after = sim->Count();
        EXPECT_TRUE(QuietFor(after, 300));
    }
}

// The file dialogs leave 全部停止 as reachable as the boxes do: each one that
// the window opens, with the button clicked through the window system while
// it is open. A second click on the button that opened it opens no second
// dialog; cancelled, it sends and writes nothing.
TEST_F(SafetyWindow, WithAFileDialogOpenTheStopButtonStillStopsEveryCard) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    auto openDialogs = [] {
        std::vector<QFileDialog*> open;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(t); d && d->isVisible()) open.push_back(d);
        return open;
    };
    struct Case {
        const char* name;
        int page;
        std::function<QPushButton*()> button;
    };
    const Case cases[] = {
        {"保存参数", 2, [&] { return w->ui().bccsbtn[1]; }},
        {"载入参数", 2, [&] { return w->ui().zrcsbtn[1]; }},
        {"the log's 导出CSV", 4, [&] { return w->ui().dccsvbtn; }},
        {"the curves' 保存图片", 5, [&] { return w->curvePage().pictureButton; }},
        {"the curves' 导出CSV", 5, [&] { return w->curvePage().csvButton; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[static_cast<std::size_t>(c.page)]);
        QApplication::processEvents();
        QPushButton* button = c.button();
        ASSERT_TRUE(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return openDialogs().size() == 1; }, 3000));
        QFileDialog* dialog = openDialogs()[0];
        EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(openDialogs().size(), 1u) << "one dialog at a time";

        const std::size_t before = sim->Count();
        QTest::mouseClick(w->ui().qbtzbtn, Qt::LeftButton);
        ASSERT_TRUE(sim->WaitFor(before + 4)) << "only " << sim->Count() - before;
        Strings stops = sim->Hex(before);
        std::sort(stops.begin(), stops.end());
        EXPECT_EQ(stops, (Strings{"01 46 00 00 00 00 00 00", "02 46 00 00 00 00 00 00",
                                  "03 46 00 00 00 00 00 00", "04 46 00 00 00 00 00 00"}));
        ASSERT_EQ(openDialogs().size(), 1u) << "the dialog is still there";
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        openDialogs()[0]->reject();
        EXPECT_TRUE(QuietFor(sim->Count(), 300));
        EXPECT_TRUE(openDialogs().empty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files) << "nothing written";
    }
}

// The real save dialog, answered while the window goes on: the card is read
// and the file written once. Closing the window closes a dialog still open,
// unanswered.
TEST_F(SafetyWindow, ASaveChosenInTheRealDialogWritesOnceAndClosingTheWindowClosesTheDialog) {
    ASSERT_NO_FATAL_FAILURE(Open(true));
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[2]);
    auto openDialog = [&]() -> QFileDialog* { return OpenFileDialog(w.get()); };
    auto openBoxes = [] {
        std::vector<QMessageBox*> open;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(t); b && b->isVisible()) open.push_back(b);
        return open;
    };
    const QString path = dir.filePath(U("卡1.qnp"));
    // The operator types the path over the suggested name and clicks 保存.
    auto saveAs = [&] {
        QTest::mouseClick(w->ui().bccsbtn[1], Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return openDialog() != nullptr; }, 3000));
        auto* name = openDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(path);
        ASSERT_TRUE(QMetaObject::invokeMethod(openDialog(), "accept"));
    };
    auto saved = [&] {
        return QTest::qWaitFor([&] { return w->ui().csztxt[1]->text().startsWith(U("已保存")); },
                               10000);
    };
    ASSERT_NO_FATAL_FAILURE(saveAs());
    ASSERT_TRUE(saved()) << w->ui().csztxt[1]->text().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << w->ui().csztxt[1]->toolTip().toStdString();
    EXPECT_TRUE(file.readAll().contains("maxcurr"));
    file.close();
    EXPECT_EQ(QDir(dir.path()).entryList({U("*.qnp")}, QDir::Files), QStringList{U("卡1.qnp")});

    // Saved again over it: asked in a box that blocks nothing; No keeps the
    // file, Yes replaces it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept\n");
    file.close();
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        w->ui().csztxt[1]->clear();
        ASSERT_NO_FATAL_FAILURE(saveAs());
        ASSERT_TRUE(QTest::qWaitFor([&] { return openBoxes().size() == 1; }, 3000));
        QMessageBox* box = openBoxes()[0];
        EXPECT_TRUE(box->text().contains(U("已存在"))) << box->text().toStdString();
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        if (yes) {
            ASSERT_TRUE(saved());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().contains("maxcurr"));
        } else {
            QTest::qWait(300);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("kept\n"));
        }
        file.close();
    }

    QTest::mouseClick(w->ui().bccsbtn[1], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openDialog() != nullptr; }, 3000));
    QPointer<QFileDialog> left = openDialog();
    w->close();
    EXPECT_TRUE(left.isNull() || !left->isVisible());
    QTest::qWait(50);
    w.reset();
    EXPECT_TRUE(left.isNull());
}

// ------------------------------------------- a status text while it is true

// "全部停止：… 未能送达" stands until every card it names had a stop go out.
TEST_F(SafetyWindow, AStopThatDidNotReachEveryCardIsSaidUntilEachCardIsStopped) {
    ASSERT_NO_FATAL_FAILURE(Open());
    w->ui().Button[29]->click();  // 断开连接
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->networkLink()->isOpen(); }, 3000));
    QTest::mouseClick(w->ui().qbtzbtn, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->ui().zttxt->text().contains(U("未能送达")); }, 5000))
        << w->ui().zttxt->text().toStdString();

    w->ui().Button[28]->click();  // 连接设备
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 10000));
    const int stops[] = {6, 10, 14, 18};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        const std::size_t before = sim->Count();
        w->ui().Button[static_cast<std::size_t>(stops[i])]->click();
        ASSERT_TRUE(sim->WaitFor(before + 1));
        QTest::qWait(150);  // the outcome comes after the frame's 80 ms
        EXPECT_EQ(w->ui().zttxt->text().contains(U("未能送达")), i < 3);
    }
}
