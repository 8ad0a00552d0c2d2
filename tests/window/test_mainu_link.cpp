// The window's device link against qnpmsm-sim and small peers of the
// test's own: which link opens at start, the open, connect and disconnect
// actions with their status texts, messages and saved settings, replies in
// the grids whichever way they arrive, a peer that goes away, and a window
// closed in the middle of a wait. Every address is 127.0.0.1.

#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "app/qnapplication.h"
#include "files/utf8.h"
#include "grids/grids_ui.h"
#include "link/frame_decoder.h"
#include "link/frames.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "paramset/parameter_sets.h"
#include "support/loopback.h"
#include "support/pty.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

using namespace qn;
using namespace qn::test;
using namespace std::chrono_literals;

namespace {

void Click(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
}

QnApplication& App() {
    return *static_cast<QnApplication*>(QApplication::instance());
}

// A command through the window's transmitter, and its outcome once it came.
Transmitter::Result SendNow(Tmainfrm& w, std::uint8_t card, std::uint8_t code, std::uint8_t b2) {
    QObject owner;
    std::optional<Transmitter::Result> r;
    w.transmitter().Command(card, code, b2, 0, 0, 0, &owner,
                            [&](Transmitter::Result got) { r = got; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.has_value(); }, 10000)) << "no outcome";
    return r.value_or(Transmitter::Result::kAbandoned);
}

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QByteArray Ini(const QString& comname, quint16 port, bool usecom, bool useip) {
    return QStringLiteral(
               "[comset]\ncomname=%1\ncombaud=115200\n[ipset]\nsvrip=127.0.0.1\nsvrprt=%2\n"
               "[conselect]\nusecom=%3\nuseip=%4\n")
        .arg(comname)
        .arg(port)
        .arg(usecom ? 1 : 0)
        .arg(useip ? 1 : 0)
        .toUtf8();
}

// A gateway of the test's own on 127.0.0.1.
struct Gateway {
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QList<QPointer<QTcpSocket>> all;
    Gateway() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                peer = s;
                all << s;
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
};

struct WindowLink : WindowFixture {
    std::unique_ptr<Tmainfrm> w;

    // The window as the program starts it: settings, then the first showing.
    void Start(const QByteArray& ini) {
        WriteIni(ini);
        w = MakeWindow();
        w->ui().CheckBox[1]->setChecked(false);  // no automatic refresh: only what a test sends
        w->show();
        QTest::qWait(20);  // the first showing runs from the event loop
    }
    QString Cell(int card, int group, int subindex, int col = kColValue) {
        const TQNvarobj* rec = w->catalogue().ByAddress(card, group, subindex);
        QTableWidget* grid = rec->kind == kLive ? w->LiveGrid(card) : w->ParameterGrid(card);
        return CellText(*grid, rec->row, col);
    }
    // Sets the display text of every live cell of `card` to "-", so that
    // what a reply writes shows.
    void MarkLiveCells(int card) {
        QTableWidget* g = w->LiveGrid(card);
        for (int row = 1; row < g->rowCount(); ++row) g->item(row, kColValue)->setText("-");
    }
    int MarkedLiveCells(int card) {
        QTableWidget* g = w->LiveGrid(card);
        int n = 0;
        for (int row = 1; row < g->rowCount(); ++row) n += g->item(row, kColValue)->text() == "-";
        return n;
    }
};

}  // namespace

// ------------------------------------------------------- first showing ---

TEST_F(WindowLink, TheFirstShowingOpensTheSelectedLinkOnly) {
    struct Case {
        const char* name;
        bool usecom, useip;
        const char* serialStatus;
        const char* networkStatus;
    };
    const Case cases[] = {
        {"neither", false, false, "串口未打开", "设备未连接"},
        {"serial only", true, false, "串口打开", "设备未连接"},
        {"network only", false, true, "串口未打开", "网络已经连接"},
        {"both: the serial port only", true, true, "串口打开", "设备未连接"},
    };
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Ini(sim.ptyPath, sim.tcpPort, c.usecom, c.useip));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return w->ui().cktstxt->text() == U(c.serialStatus) &&
                       w->ui().iptstxt->text() == U(c.networkStatus);
            },
            3000));
        QTest::qWait(100);
        EXPECT_EQ(w->ui().cktstxt->text(), U(c.serialStatus));
        EXPECT_EQ(w->ui().iptstxt->text(), U(c.networkStatus));
        EXPECT_EQ(w->serialLink()->isOpen(), c.usecom);
        EXPECT_EQ(w->networkLink()->isOpen(), c.useip && !c.usecom);
        EXPECT_TRUE(prompts->told.isEmpty());
        EXPECT_EQ(w->ui().PageControl1->currentWidget(), w->ui().TabSheet[1]);
        w.reset();
    }
}

// ----------------------------------------------------------- serial ---

TEST_F(WindowLink, OpeningThePortSelectsItAndSavesTheSelection) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Start(Ini(QStringLiteral("COM9"), 2000, false, false));
    w->ui().useiprad->setChecked(true);
    w->ui().ckcmb->setEditText(pty.path);
    w->ui().ckbtlcmb->setEditText(QStringLiteral("9600"));
    Click(w->ui().Button[1]);
    EXPECT_TRUE(w->serialLink()->isOpen());
    EXPECT_EQ(w->serialLink()->baudRate(), 9600);
    EXPECT_EQ(w->ui().cktstxt->text(), U("串口打开"));
    EXPECT_TRUE(w->ui().useckrad->isChecked());
    EXPECT_FALSE(w->ui().useiprad->isChecked());
    // Saved after the selection: the next start opens the serial port.
    const QString ini = QString::fromUtf8(ReadIni());
    EXPECT_TRUE(ini.contains(QStringLiteral("comname=") + pty.path)) << qPrintable(ini);
    EXPECT_TRUE(ini.contains(QStringLiteral("usecom=1"))) << qPrintable(ini);
    EXPECT_TRUE(ini.contains(QStringLiteral("useip=0"))) << qPrintable(ini);
    EXPECT_TRUE(prompts->told.isEmpty());

    Click(w->ui().Button[2]);
    EXPECT_FALSE(w->serialLink()->isOpen());
    EXPECT_EQ(w->ui().cktstxt->text(), U("串口未打开"));
}

TEST_F(WindowLink, APortThatCannotOpenSaysSoAndChangesNothingElse) {
    const QByteArray ini = Ini(QStringLiteral("/dev/qnpmsm-no-such-port"), 2000, false, true);
    // No gateway there: connecting is not what this test is about.
    Start(Ini(QStringLiteral("/dev/qnpmsm-no-such-port"), 2000, false, false));
    WriteIni(ini);
    w->ui().useckrad->setChecked(false);
    w->ui().useiprad->setChecked(true);
    w->ui().cktstxt->setText(QStringLiteral("marker"));
    Click(w->ui().Button[1]);
    // Which port, and why.
    EXPECT_EQ(prompts->told,
              QStringList{U("无法打开串口 /dev/qnpmsm-no-such-port：设备不存在（No such file or "
                            "directory）")});
    EXPECT_EQ(w->ui().cktstxt->text(), QStringLiteral("marker"));
    EXPECT_FALSE(w->ui().useckrad->isChecked());
    EXPECT_TRUE(w->ui().useiprad->isChecked());
    EXPECT_EQ(ReadIni(), ini);
}

TEST_F(WindowLink, TheStatusFollowsThePortAlsoWhenTheTransmitterOpensIt) {
    Pty pty;
    Start(Ini(pty.path, 2000, false, false));
    w->ui().ckcmb->setEditText(pty.path);
    Click(w->ui().Button[1]);  // the name and rate to use
    Click(w->ui().Button[2]);
    ASSERT_EQ(w->ui().cktstxt->text(), U("串口未打开"));
    EXPECT_EQ(SendNow(*w, 1, 0x88, 8), Transmitter::Result::kSent);
    EXPECT_EQ(w->ui().cktstxt->text(), U("串口打开"));
    // The open read all parameters of card 1 before the port was closed.
    EXPECT_EQ(pty.Read(16, 1000ms), QByteArray("\x01\x88\x64\x00\x00\x00\x00\x00"
                                               "\x01\x88\x08\x00\x00\x00\x00\x00",
                                               16));
}

TEST_F(WindowLink, TheSimulatorKilledClosesThePortAtOnceWithoutAWord) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty"}));
    Start(Ini(sim.ptyPath, 2000, true, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->serialLink()->isOpen(); }, 3000));
    sim.Kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->serialLink()->isOpen(); }, 2000));
    EXPECT_EQ(w->ui().cktstxt->text(), U("串口未打开"));
    // No box, but the status line says which port went and why.
    EXPECT_TRUE(w->ui().zttxt->text().contains(U("串口 ") + sim.ptyPath + U(" 已断开：设备已断开")))
        << w->ui().zttxt->text().toStdString();
    const double cpu0 = CpuSeconds();
    QTest::qWait(1000);
    EXPECT_LT(CpuSeconds() - cpu0, 0.5) << "no error loop";
    EXPECT_TRUE(prompts->told.isEmpty());
    // The window works on: a command now fails quietly (the caller words it).
    // Not on the dead line's name: another test's pseudo-terminal may have
    // taken its number meanwhile.
    EXPECT_FALSE(w->serialLink()->open(QStringLiteral("/dev/qnpmsm-no-such-port"), 115200));
    EXPECT_EQ(SendNow(*w, 1, 0x88, 8), Transmitter::Result::kFailed);
    EXPECT_TRUE(prompts->told.isEmpty());
}

TEST_F(WindowLink, AnErrorThatReachesTheRuleClosesTheRealPort) {
    Pty pty;
    Start(Ini(pty.path, 2000, true, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->serialLink()->isOpen(); }, 2000));
    App().SetExceptionRule([this](QObject* sender, const std::exception* e) {
        w->ApplicationEvents1Exception(sender, e);
    });
    QObject::connect(w->ui().Button[5], &QPushButton::clicked, w.get(),
                     [] { throw std::runtime_error("slot failed"); });
    Click(w->ui().Button[5]);
    App().SetExceptionRule({});
    EXPECT_FALSE(w->serialLink()->isOpen());
    EXPECT_EQ(w->ui().cktstxt->text(), U("串口未打开"));
    EXPECT_TRUE(prompts->told.isEmpty());
}

// A command that fails because the network cannot be reached leaves the
// open serial port alone: only a failure of the port itself closes it.
TEST_F(WindowLink, ANetworkThatFailsNeverClosesTheSerialPort) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Start(Ini(pty.path, ClosedPort(), false, false));
    w->ui().ckcmb->setEditText(pty.path);
    Click(w->ui().Button[1]);
    ASSERT_TRUE(w->serialLink()->isOpen());
    (void)pty.Read(16, 500ms);  // the open's read of card 1
    // The operator selects the network too, whose gateway is not there: a
    // command waits for both and fails on the network.
    Click(w->ui().useiprad);
    ASSERT_TRUE(w->ui().useckrad->isChecked());
    ASSERT_TRUE(w->ui().useiprad->isChecked());
    EXPECT_EQ(SendNow(*w, 1, 0x88, 8), Transmitter::Result::kFailed);
    EXPECT_TRUE(w->serialLink()->isOpen()) << "the port did not fail";
    EXPECT_EQ(w->ui().cktstxt->text(), U("串口打开"));
    EXPECT_TRUE(pty.Read(8, 100ms).isEmpty()) << "nothing went to the port";
}

// ----------------------------------------------------------- network ---

TEST_F(WindowLink, ConnectingSelectsTheNetworkAndSavesWhereTo) {
    Gateway gw;
    Start(Ini(QStringLiteral("COM9"), gw.port(), true, false));
    prompts->told.clear();  // COM9 does not open here
    w->ui().svrprt->setText(QString::number(gw.port()));
    Click(w->ui().Button[28]);
    // The connect runs on while the window works: the selection follows
    // its outcome.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->ui().useckrad->isChecked(); }, 5000));
    EXPECT_EQ(w->ui().iptstxt->text(), U("网络已经连接"));
    EXPECT_FALSE(w->ui().useckrad->isChecked());
    EXPECT_TRUE(w->ui().useiprad->isChecked());
    const QString ini = QString::fromUtf8(ReadIni());
    EXPECT_TRUE(ini.contains(QStringLiteral("usecom=0"))) << qPrintable(ini);
    EXPECT_TRUE(ini.contains(QStringLiteral("useip=1"))) << qPrintable(ini);
    EXPECT_TRUE(ini.contains(QStringLiteral("svrip=127.0.0.1"))) << qPrintable(ini);
    EXPECT_TRUE(ini.contains(QStringLiteral("svrprt=%1").arg(gw.port()))) << qPrintable(ini);
    EXPECT_TRUE(prompts->told.isEmpty());

    Click(w->ui().Button[29]);
    EXPECT_EQ(w->ui().iptstxt->text(), U("设备未连接"));
    EXPECT_FALSE(w->networkLink()->isOpen());
    Click(w->ui().Button[29]);  // nothing to disconnect: no failure, no word
    EXPECT_EQ(w->ui().iptstxt->text(), U("设备未连接"));
    EXPECT_TRUE(prompts->told.isEmpty());
}

TEST_F(WindowLink, AConnectThatFailsSaysSoAndChangesNothingElse) {
    struct Case {
        const char* name;
        QString port;
        const char* why;  // after the address and port
    };
    const Case cases[] = {
        {"a port that is no number", QStringLiteral("abc"), "端口应为 1 到 65535 的整数"},
        {"nothing listens", QString::number(ClosedPort()), "连接被拒绝（Connection refused）"},
        {"port 0", QStringLiteral("0"), "端口应为 1 到 65535 的整数"},
        {"beyond 65535", QStringLiteral("65536"), "端口应为 1 到 65535 的整数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray ini = Ini(QStringLiteral("COM9"), 1, false, false);
        Start(ini);
        w->ui().useckrad->setChecked(true);
        w->ui().svrprt->setText(c.port);
        w->ui().iptstxt->setText(QStringLiteral("marker"));
        prompts->told.clear();
        Click(w->ui().Button[28]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts->told.isEmpty(); }, 10000));
        QTest::qWait(50);
        EXPECT_EQ(prompts->told,
                  QStringList{U("无法连接网关 127.0.0.1:%1：%2").arg(c.port, U(c.why))});
        // A failure of the link itself also stays on the status line, in red.
        if (std::string_view(c.name) == "nothing listens") {
            EXPECT_TRUE(w->ui().zttxt->text().contains(prompts->told.value(0)))
                << w->ui().zttxt->text().toStdString();
        }
        EXPECT_EQ(w->ui().iptstxt->text(), QStringLiteral("marker"));
        EXPECT_TRUE(w->ui().useckrad->isChecked());
        EXPECT_FALSE(w->ui().useiprad->isChecked());
        EXPECT_EQ(ReadIni(), ini);
        w.reset();
    }
}

TEST_F(WindowLink, TheGatewayClosingShowsNotConnectedWithoutAWord) {
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "closes after a frame");
        SimProcess sim;
        ASSERT_TRUE(sim.Start(kill ? QStringList{} : QStringList{"--close-after", "1"}));
        Start(Ini(QStringLiteral("COM9"), sim.tcpPort, false, true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->networkLink()->isOpen(); }, 3000));
        ASSERT_EQ(w->ui().iptstxt->text(), U("网络已经连接"));
        if (kill) {
            sim.Kill();
        } else {
            EXPECT_EQ(SendNow(*w, 1, 0x88, 8), Transmitter::Result::kSent);
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("设备未连接"); }, 3000));
        EXPECT_TRUE(prompts->told.isEmpty());
        // No box, but the status line says which gateway went.
        EXPECT_TRUE(w->ui().zttxt->text().contains(
            U("网关 127.0.0.1:%1 已断开：网关关闭了连接").arg(sim.tcpPort)))
            << w->ui().zttxt->text().toStdString();
        w.reset();
    }
}

TEST_F(WindowLink, ConnectingWhileConnectedDropsTheOldConnectionQuietly) {
    Gateway gw;
    Start(Ini(QStringLiteral("COM9"), gw.port(), false, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->networkLink()->isOpen(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.all.size() == 1; }, 2000));
    Click(w->ui().Button[28]);
    EXPECT_EQ(w->ui().iptstxt->text(), U("设备未连接")) << "the old connection is gone at once";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->ui().iptstxt->text() == U("网络已经连接"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gw.all.size() == 2; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !gw.all[0] || gw.all[0]->state() == QAbstractSocket::UnconnectedState; },
        2000));
    EXPECT_TRUE(prompts->told.isEmpty());
    EXPECT_FALSE(w->ui().zttxt->text().contains(U("已断开"))) << "the old one was no drop";
    // Only the old connection was dropped quietly: the new one going away
    // is a drop again, and says so.
    gw.all[1]->close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return w->ui().zttxt->text().contains(
                U("网关 127.0.0.1:%1 已断开：网关关闭了连接").arg(gw.port()));
        },
        3000))
        << w->ui().zttxt->text().toStdString();
    EXPECT_EQ(w->ui().iptstxt->text(), U("设备未连接"));
    EXPECT_TRUE(prompts->told.isEmpty());
}

// ------------------------------------------------ replies in the grids ---

// A connection that a command opened by itself is read too, and the
// status says it is up.
TEST_F(WindowLink, RepliesAreDecodedOnAConnectionTheTransmitterOpened) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({}));
    Start(Ini(QStringLiteral("COM9"), sim.tcpPort, false, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->networkLink()->isOpen(); }, 3000));
    Click(w->ui().Button[29]);
    ASSERT_EQ(w->ui().iptstxt->text(), U("设备未连接"));
    MarkLiveCells(1);
    EXPECT_EQ(SendNow(*w, 1, 0x88, 8), Transmitter::Result::kSent);
    EXPECT_EQ(w->ui().iptstxt->text(), U("网络已经连接"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MarkedLiveCells(1) == 0; }, 3000))
        << MarkedLiveCells(1) << " cells not written";
    EXPECT_EQ(Cell(1, 11, 0, kColUnit), QStringLiteral("V"));
}

// Every way the simulator can shape its replies ends in the same grid.
TEST_F(WindowLink, LiveRepliesFillTheGridHoweverTheyArrive) {
    struct Case {
        const char* name;
        QStringList args;
        bool serial;
    };
    const Case cases[] = {
        {"network, frames split by the gateway", {"--split-at", "5"}, false},
        {"network, split mid-reply", {"--split-at", "29", "--split-gap", "50"}, false},
        {"serial, plain", {"--pty"}, true},
        {"serial, adapter records", {"--pty", "--adapter"}, true},
        {"serial, adapter records merged", {"--pty", "--adapter", "--frame-gap", "0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim;
        ASSERT_TRUE(sim.Start(c.args));
        Start(
            Ini(c.serial ? sim.ptyPath : QStringLiteral("COM9"), sim.tcpPort, c.serial, !c.serial));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return c.serial ? w->serialLink()->isOpen() : w->networkLink()->isOpen(); },
            3000));
        for (int card = 1; card <= 4; ++card) MarkLiveCells(card);
        EXPECT_EQ(SendNow(*w, 3, 0x88, 8), Transmitter::Result::kSent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return MarkedLiveCells(3) == 0; }, 3000))
            << MarkedLiveCells(3) << " cells not written";
        EXPECT_EQ(Cell(3, 11, 0, kColUnit), QStringLiteral("V"));
        EXPECT_EQ(MarkedLiveCells(1), w->LiveGrid(1)->rowCount() - 1) << "card 1 did not answer";
        EXPECT_TRUE(prompts->told.isEmpty());
        w.reset();
    }
}

// Noise on the line never puts a wrong value in a cell; the next clean
// reply is shown.
TEST_F(WindowLink, NoiseBeforeAReplyShowsNothingWrongAndTheNextReplyShows) {
    const QByteArray report("\x02\x8B\x60\x09\xC4\x09\xFB\xFF", 8);  // 24.00 V, 25.00 A, -0.05 A
    // Frames carry no checksum: noise that happens to look like a card and
    // a report code cannot be told from a frame. This noise does not.
    const QByteArray shifted = QByteArray("\x55\x13\x07", 3) + report;
    for (const bool serial : {true, false}) {
        SCOPED_TRACE(serial ? "serial" : "network");
        Pty pty;
        Gateway gw;
        Start(Ini(serial ? pty.path : QStringLiteral("COM9"), gw.port(), serial, !serial));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return serial ? w->serialLink()->isOpen() : gw.peer != nullptr; }, 3000));
        auto write = [&](const QByteArray& b) {
            if (serial) {
                ASSERT_TRUE(pty.Write(b));
            } else {
                gw.peer->write(b);
                gw.peer->flush();
            }
        };
        MarkLiveCells(2);
        write(shifted + QByteArray("\x02\x8B", 2));
        QTest::qWait(100);
        EXPECT_EQ(MarkedLiveCells(2), w->LiveGrid(2)->rowCount() - 1) << "nothing was written";
        write(report);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Cell(2, 11, 0) == QStringLiteral("24.00"); }, 2000));
        EXPECT_EQ(Cell(2, 11, 1), QStringLiteral("25.00"));
        EXPECT_EQ(Cell(2, 11, 2), QStringLiteral("-0.05"));
        w.reset();
    }
}

// ------------------------------------------- closing during a wait ---

// The window closed while frames are queued or a connect runs: the
// program's loop ends at once, and what was still due to come back to the
// closed window puts up no box, neither before it is destroyed nor after.
TEST_F(WindowLink, ClosingTheWindowWhileFramesAreQueuedEndsTheProgramCleanly) {
    HangingListener hang;
    Gateway gw;
    struct Case {
        const char* name;
        std::function<void(Tmainfrm&)> start;
    };
    const Case cases[] = {
        {"during the pacing of a transmission",
         [&](Tmainfrm& w) {
             // The pacer busy for 800 ms, then a change of card 1's
             // parameters: its "数据修改命令已发送！" would come after the close.
             SendList l;
             for (int i = 0; i < 10; ++i)
                 l.Set(std::to_string(i), CommandFrame(1, 0x88, 8, 0, 0, 0));
             w.transmitter().Send(l, &w, [](Transmitter::Result) {});
             // Card 1 reports every parameter group: its groups may be written.
             QByteArray reports;
             for (const int group : kParameterGroups) {
                 const char frame[8] = {1, static_cast<char>(fc::kReport + group), 0, 0, 0, 0, 0,
                                        0};
                 reports.append(frame, 8);
             }
             w.decoder().Decode(reports);
             QApplication::processEvents();
             ASSERT_TRUE(w.parameterSets().AllRead(1));
             w.ParameterGrid(1)->item(4, kColValue)->setText(QStringLiteral("48"));
             Click(w.ui().Button[3]);
         }},
        {"during a connect that gets no answer", [&](Tmainfrm& w) { Click(w.ui().Button[28]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Ini(QStringLiteral("COM9"), gw.port(), false, true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->networkLink()->isOpen(); }, 3000));
        w->ui().svrprt->setText(QString::number(hang.port));
        prompts->told.clear();
        QTimer::singleShot(0, w.get(), [&] {
            c.start(*w);
            QTimer::singleShot(150, w.get(), [&] { w->close(); });
        });
        QElapsedTimer clock;
        clock.start();
        QApplication::exec();
        EXPECT_LT(clock.elapsed(), 5000) << "nothing ran on";
        EXPECT_FALSE(w->isVisible());
        QTest::qWait(1500);  // the closed window's outcomes fall due
        w.reset();
        QTest::qWait(200);
        EXPECT_TRUE(prompts->told.isEmpty()) << "no box on the way out";
    }
}
