// Not a test: a session as an engineer runs it, for looking at the results
// by eye. curve_shots <folder> starts qnpmsm-sim and the window connected to
// it, sends card 2 the set-point 800 rpm from the motor panel, starts cards 1
// and 2 with their "启动电机" buttons, refreshes both, shows the curve page
// with both cards ticked, and after a while uses "保存图片" and "导出CSV"
// (the save dialog answered with paths in <folder>): chart.png, curves.csv,
// and window.png, a picture of the whole window; card 1 is logged meanwhile
// and the log page's "导出CSV" writes log.csv. Then it trips card 2 by
// setting its rated voltage far above the bus (a "发送修改" of 额定电压) and
// saves the live page: faults.png. Runs offscreen unless told otherwise.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/mainu.h"
#include "app/qnapplication.h"
#include "curves/curve_page.h"
#include "files/utf8.h"
#include "support/recording_prompter.h"
#include "support/sim_process.h"

namespace {

using qn::U;

bool Save(QWidget& w, const QString& path) {
    if (w.grab().save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qn::QnApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: curve_shots <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    qn::test::SimProcess sim;
    if (!sim.Start({})) {
        std::fprintf(stderr, "qnpmsm-sim did not start\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("qnpmsm.ini"));
    {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(
            QStringLiteral("[ipset]\nsvrip=127.0.0.1\nsvrprt=%1\n[conselect]\nusecom=0\nuseip=1\n")
                .arg(sim.tcpPort)
                .toUtf8());
    }
    auto log = std::make_shared<qn::test::PromptLog>();
    Tmainfrm::Options o;
    o.settingsPath = ini;
    o.decimalSeparator = '.';
    o.prompter = std::make_unique<qn::test::RecordingPrompter>(log);
    o.logFolder = dir.path();
    o.choosePath = qn::AnswerAtOnce([&](const QString&, const QString& name, const QString&) {
        if (name.startsWith(U("电流记录"))) return out.filePath(QStringLiteral("log.csv"));
        return out.filePath(name.endsWith(QStringLiteral(".png")) ? QStringLiteral("chart.png")
                                                                  : QStringLiteral("curves.csv"));
    });
    Tmainfrm w(std::move(o));
    w.show();
    w.resize(1139, 761);  // the design's size, whatever the offscreen screen
    if (!QTest::qWaitFor([&] { return w.ui().iptstxt->text() == U("网络已经连接"); }, 10000)) {
        std::fprintf(stderr, "the window did not connect\n");
        return 1;
    }

    // Card 2 at 800 rpm: chosen in the panel, sent, then started.
    w.ui().RadioButton[2]->click();
    w.ui().kzcsed->setText(QStringLiteral("800"));
    w.ui().Button[23]->click();
    w.ui().CheckBox[2]->setChecked(true);
    w.ui().Button[5]->click();    // card 1: its stored 1500 rpm
    w.ui().Button[9]->click();    // card 2
    w.ui().CheckBox[6]->click();  // "保存电流": card 1's values into the log
    qn::CurvePage& page = w.curvePage();
    page.Build();  // its controls before its first showing
    page.cardBox[2]->setChecked(true);
    page.SetWindowSeconds(10);
    w.ui().PageControl1->setCurrentWidget(w.ui().TabSheet[5]);
    QTest::qWait(9000);

    page.SavePicture();
    page.ExportCsv();
    if (!QFile::exists(out.filePath("chart.png")) || !QFile::exists(out.filePath("curves.csv")) ||
        !Save(w, out.filePath("window.png")))
        return 1;
    // The log page's "导出CSV", sorted by 转速 as the operator left it.
    w.ui().PageControl1->setCurrentWidget(w.ui().TabSheet[4]);
    emit w.ui().DBGrid1->horizontalHeader()->sectionClicked(2);
    w.ui().dccsvbtn->click();

    // Card 2 trips: a rated voltage of 48 V puts the 24 V bus far below
    // three quarters of it. Sent from its parameter grid as the operator would.
    w.ui().PageControl1->setCurrentWidget(w.ui().TabSheet[2]);
    QTableWidget* params = w.ParameterGrid(2);
    params->item(4, 2)->setText(QStringLiteral("48"));
    w.ui().Button[20]->click();
    w.ui().Button[9]->click();  // started again: the fault shows at once
    w.ui().PageControl1->setCurrentWidget(w.ui().TabSheet[1]);
    QTest::qWait(4000);
    if (!Save(w, out.filePath("faults.png"))) return 1;

    for (const QString& m : log->told) std::printf("message: %s\n", m.toUtf8().constData());
    std::printf("%s\n", qPrintable(out.path()));
    return 0;
}
