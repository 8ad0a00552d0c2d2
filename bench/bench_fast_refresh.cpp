// Samples per second per card with the automatic refresh, "快速" against
// "标准", one card and four cards ticked, over loopback TCP and over the
// simulator's pty at 115200 and at 9600 (its replies as adapter records,
// paced as the line carries them), with the processor time of the program.
//
//   bench_fast_refresh [seconds]     (default 20 per run)
//
// Runs the real window (offscreen unless QT_QPA_PLATFORM says otherwise)
// against qnpmsm-sim. A sample is a card's whole live reply (its eight
// frames, counted by the last one, code 0x90) as the link hands it on.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/mainu.h"
#include "app/qnapplication.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "load_support.h"

using namespace qn::bench;

namespace {

struct Run {
    const char* link;
    int baud;  // 0: TCP
    int cards;
    bool fast;
};

// qnpmsm-sim on a free loopback port, with a pty when asked; false when it
// did not come up.
bool StartSim(QProcess& sim, bool pty, quint16& port, QString& ptyPath) {
    sim.setProgram(QStringLiteral(QNPMSM_SIM));
    QStringList args = {QStringLiteral("--tcp"), QStringLiteral("0")};
    if (pty) args << QStringLiteral("--pty") << QStringLiteral("--adapter");
    sim.setArguments(args);
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    QByteArray ready;
    while (!ready.contains('\n') && sim.waitForReadyRead(10000)) ready += sim.readAll();
    const QString line = QString::fromUtf8(ready);
    const auto tcp = QRegularExpression(QStringLiteral("tcp=127\\.0\\.0\\.1:(\\d+)")).match(line);
    const auto p = QRegularExpression(QStringLiteral("pty=(\\S+)")).match(line);
    if (!tcp.hasMatch() || (pty && !p.hasMatch())) return false;
    port = static_cast<quint16>(tcp.captured(1).toUInt());
    if (pty) ptyPath = p.captured(1);
    return true;
}

void Measure(const Run& r, int seconds) {
    QProcess sim;
    quint16 port = 0;
    QString pty;
    if (!StartSim(sim, r.baud > 0, port, pty)) {
        std::fprintf(stderr, "qnpmsm-sim did not come up\n");
        return;
    }
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("qnpmsm.ini"));
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QStringLiteral("[comset]\ncomname=%1\ncombaud=%2\n[ipset]\nsvrip=127.0.0.1\n"
                           "svrprt=%3\n[conselect]\nusecom=%4\nuseip=%5\n")
                .arg(pty)
                .arg(r.baud > 0 ? r.baud : 115200)
                .arg(port)
                .arg(r.baud > 0 ? 1 : 0)
                .arg(r.baud > 0 ? 0 : 1)
                .toUtf8());
    f.close();

    Tmainfrm::Options o;
    o.settingsPath = ini;
    o.decimalSeparator = '.';
    o.prompter = std::make_unique<PrintingPrompter>();
    o.logFolder = dir.path();
    Tmainfrm w(std::move(o));
    w.ui().CheckBox[1]->setChecked(false);
    w.show();
    qn::Link* link = r.baud > 0 ? static_cast<qn::Link*>(w.serialLink())
                                : static_cast<qn::Link*>(w.networkLink());
    if (!QTest::qWaitFor([&] { return link->isOpen(); }, 10000)) {
        std::fprintf(stderr, "the window did not open its link\n");
        return;
    }
    QTest::qWait(1700);  // the serial open's read of all parameters holds the refresh
    if (r.fast) {
        w.ui().sxfscmb->setCurrentIndex(1);
        emit w.ui().sxfscmb->activated(1);
    }
    std::array<int, 4> samples{};
    QObject::connect(link, &qn::Link::framesReceived, &w, [&](const QByteArray& b) {
        for (qsizetype i = 0; i + 8 <= b.size(); i += 8) {
            const int card = b[i];
            if (card >= 1 && card <= 4 && static_cast<quint8>(b[i + 1]) == 0x90)
                ++samples[card - 1];
        }
    });
    for (int n = 1; n <= r.cards; ++n)
        w.ui().CheckBox[static_cast<std::size_t>(n)]->setChecked(true);
    QTest::qWait(2000);  // settled

    samples = {};
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    QTest::qWait(seconds * 1000);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    int total = 0;
    for (int n = 0; n < r.cards; ++n) total += samples[static_cast<std::size_t>(n)];
    std::printf(
        "%-4s %-12s %d card%s: %5.2f samples/s per card (%d in %.1f s); processor "
        "%.2f %% of one core\n",
        r.fast ? "fast" : "std", r.link, r.cards, r.cards > 1 ? "s" : " ", total / wall / r.cards,
        total, wall, 100.0 * cpu / wall);
    std::fflush(stdout);
    w.close();
    sim.terminate();
    sim.waitForFinished(5000);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qn::QnApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: bench_fast_refresh [seconds]\n");
        return 2;
    }
    const Run runs[] = {
        {"TCP", 0, 1, true},
        {"TCP", 0, 4, true},
        {"pty 115200", 115200, 1, true},
        {"pty 115200", 115200, 4, true},
        {"pty 9600", 9600, 1, true},
        {"pty 9600", 9600, 4, true},
        {"TCP", 0, 1, false},
        {"TCP", 0, 4, false},
    };
    for (const Run& r : runs) Measure(r, seconds);
    return 0;
}
