// Not a test: pictures of the log page for looking at it by eye.
//   log_page_shots <folder>
// Logs a run of a simulated motor (card 1 speeding up to 900 rpm, its live
// reports decoded into the window as the links deliver them, "保存电流"
// ticked), then saves the page: as shown, sorted by speed, after a row is
// deleted, after "删除全部", and with the log file held by another program.
// Works on any Qt platform (Xvfb or offscreen); the database and settings
// live in a temporary folder.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "app/mainu.h"
#include "currentlog/current_log.h"
#include "link/frames.h"
#include "sim/cards.h"
#include "support/loopback.h"
#include "support/recording_prompter.h"

namespace {

bool Save(QWidget& w, const QDir& out, const char* name) {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString file = out.filePath(QString::fromLatin1(name));
    if (!w.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

void Click(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: log_page_shots <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir folder;
    auto prompts = std::make_shared<qn::test::PromptLog>();
    prompts->answer = true;
    QFile ini(folder.filePath(QStringLiteral("qnpmsm.ini")));
    if (ini.open(QIODevice::WriteOnly)) ini.write(qn::test::NoLinkIni());
    ini.close();
    auto makeWindow = [&] {
        Tmainfrm::Options o;
        o.settingsPath = folder.filePath(QStringLiteral("qnpmsm.ini"));
        o.logFolder = folder.path();
        o.decimalSeparator = '.';
        o.prompter = std::make_unique<qn::test::RecordingPrompter>(prompts);
        return std::make_unique<Tmainfrm>(std::move(o));
    };
    auto w = makeWindow();
    w->show();

    // The simulated run: a report of every card each 100 ms of motor time.
    qn::sim::CardRack rack(4, 11);
    rack.Handle(qn::CommandFrame(1, qn::fc::kSetpoint, 0, 0x84, 0x03, 0));  // 900 rpm
    rack.Handle(qn::CommandFrame(1, qn::fc::kRunStop, qn::fc::kStart, 0, 0, 0));
    Click(w->ui().CheckBox[6]);
    for (int k = 0; k < 30; ++k) {
        rack.Step(qn::sim::kStepsPerSecond / 10);
        std::vector<std::uint8_t> bytes;
        for (int card = 1; card <= 4; ++card) {
            for (const auto& f :
                 rack.Handle(qn::CommandFrame(card, qn::fc::kRead, qn::kReadLive, 0, 0, 0))) {
                bytes.insert(bytes.end(), f.begin(), f.end());
            }
        }
        const auto updates = qn::DecodeFrames(w->catalogue(), bytes, '.');
        w->ApplyRecordUpdates(updates);
        for (const auto& u : updates) {
            w->currentLog().CaptureLogValue(u.card, u.group, u.subindex,
                                            QString::fromStdString(u.text));
        }
    }
    if (!Save(*w, out, "log0_live.png")) return 1;

    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[4]);
    if (!Save(*w, out, "log1_newest_first.png")) return 1;

    QHeaderView* h = w->ui().DBGrid1->horizontalHeader();
    const QPoint speedTitle(h->sectionViewportPosition(2) + 20, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, speedTitle);
    if (!Save(*w, out, "log2_sorted_by_speed_asc.png")) return 1;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, speedTitle);
    if (!Save(*w, out, "log3_sorted_by_speed_desc.png")) return 1;

    auto* nav = w->ui().DBNavigator1;
    Click(nav->findChild<QToolButton*>(QStringLiteral("nbNext")));
    Click(nav->findChild<QToolButton*>(QStringLiteral("nbNext")));
    Click(nav->findChild<QToolButton*>(QStringLiteral("nbDelete")));
    std::printf("asked: %s\n", qPrintable(prompts->asked.join(QLatin1Char('/'))));
    if (!Save(*w, out, "log4_row3_deleted.png")) return 1;

    Click(w->ui().Button[32]);
    if (!Save(*w, out, "log5_all_deleted.png")) return 1;
    w.reset();

    // Another program holds the file: the window starts all the same.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder");
        db.setDatabaseName(folder.filePath(QString::fromLatin1(qn::kLogFileName)));
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        q.exec(QStringLiteral("INSERT INTO qncur(cardid) VALUES('x')"));
        w = makeWindow();
        w->show();
        Click(w->ui().CheckBox[6]);
        w->currentLog().CaptureLogValue(1, 15, 1, QStringLiteral("1.00"));
        for (int i = 0; i < 3; ++i)
            w->currentLog().CaptureLogValue(1, 11, 2, QStringLiteral("0.50"));
        w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[4]);
        if (!Save(*w, out, "log6_locked_page.png")) return 1;
        w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[1]);
        if (!Save(*w, out, "log7_locked_live.png")) return 1;
        w.reset();
        q.exec(QStringLiteral("ROLLBACK"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    return 0;
}
