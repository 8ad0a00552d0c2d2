// The log page of a real window, offscreen, on a real database file in a
// temporary folder: rows newest first with their record numbers, the sort by
// a title, the navigator, edits written when the row is left, the two
// buttons, and what the operator sees when the log cannot be written.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/mainu.h"
#include "app/qnapplication.h"
#include "currentlog/current_log.h"
#include "currentlog/log_page_ui.h"
#include "grids/grids_ui.h"
#include "link/frames.h"
#include "sim/cards.h"
#include "support/loopback.h"
#include "support/raw_db.h"
#include "support/recording_prompter.h"

using namespace qn;
using namespace qn::test;

namespace {

QnApplication& App() {
    return *static_cast<QnApplication*>(QApplication::instance());
}

struct LogPage : testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<PromptLog> prompts = std::make_shared<PromptLog>();
    std::unique_ptr<Tmainfrm> w;

    QString DbPath() const { return dir.filePath(QString::fromLatin1(kLogFileName)); }

    std::unique_ptr<Tmainfrm> MakeWindow(QString logFolder = {}) {
        // No link at start: these windows have no card behind them.
        QFile ini(dir.filePath(QStringLiteral("qnpmsm.ini")));
        if (!ini.exists() && ini.open(QIODevice::WriteOnly)) {
            ini.write(NoLinkIni());
            ini.close();
        }
        Tmainfrm::Options o;
        o.settingsPath = ini.fileName();
        o.decimalSeparator = '.';
        o.prompter = std::make_unique<RecordingPrompter>(prompts);
        o.logFolder = logFolder.isEmpty() ? dir.path() : logFolder;
        return std::make_unique<Tmainfrm>(std::move(o));
    }
    void Open() {
        w = MakeWindow();
        w->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        App().SetExceptionRule({});
        w.reset();
    }

    LogTableModel& Model() const { return w->currentLog().table(); }
    QTableView& Grid() const { return *w->ui().DBGrid1; }

    // Rows straight into the log, oldest first: speed, IQ, IU and IV texts.
    void Insert(const QStringList& speeds, const QStringList& iqs = {}) {
        for (qsizetype i = 0; i < speeds.size(); ++i) {
            const QString iq = i < iqs.size() ? iqs[i] : QStringLiteral("1.00");
            ASSERT_TRUE(w->currentLog().InsertCurrentRecord("1", speeds[i], iq,
                                                            QStringLiteral("0.5%1").arg(i),
                                                            QStringLiteral("-0.5%1").arg(i)));
        }
    }
    void EnterPage() {
        w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[4]);
        QApplication::processEvents();
    }

    // The texts of one grid column, top to bottom, as the grid shows them.
    QStringList Column(int column) const {
        QStringList out;
        for (int r = 0; r < Model().rowCount(); ++r) {
            out << Model().index(r, column).data(Qt::DisplayRole).toString();
        }
        return out;
    }
    QStringList Speeds() const { return Column(2); }
    QStringList Recnos() const { return Column(0); }

    void ClickTitle(int column) {
        QHeaderView* h = Grid().horizontalHeader();
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                        h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
    QToolButton* Nav(const char* name) const {
        return w->ui().DBNavigator1->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    void Click(QAbstractButton* b) const { QTest::mouseClick(b, Qt::LeftButton); }
    int CurrentRow() const { return Grid().currentIndex().row(); }

    // Feeds card 1's four logged values, in the order a card reports them.
    void Report(const char* speed, const char* iq, const char* iv, const char* iu) {
        w->currentLog().CaptureLogValue(1, 16, 1, U(speed));
        w->currentLog().CaptureLogValue(1, 15, 1, U(iq));
        w->currentLog().CaptureLogValue(1, 12, 0, U(iv));
        w->currentLog().CaptureLogValue(1, 11, 2, U(iu));
    }
    void TickSaveCurrents(bool on) {
        if (w->ui().CheckBox[6]->isChecked() != on) Click(w->ui().CheckBox[6]);
    }
};

}  // namespace

TEST_F(LogPage, RowsShowNewestFirstWithTheirRecordNumbersAndTheirTime) {
    Open();
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9, 42));
    w->currentLog().SetClock([at] { return at; });
    TickSaveCurrents(true);
    Report("100", "1.00", "-0.10", "0.10");
    Report("200", "2.00", "-0.20", "0.20");
    Report("300", "3.00", "-0.30", "0.30");
    EXPECT_TRUE(Recnos().isEmpty()) << "closed until the page is entered";

    EnterPage();
    EXPECT_EQ(Recnos(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Speeds(), (QStringList{"300", "200", "100"}));
    EXPECT_EQ(Column(1), (QStringList{"1", "1", "1"}));
    EXPECT_EQ(Column(3), (QStringList{"3.00", "2.00", "1.00"}));
    EXPECT_EQ(Column(4), (QStringList{"0.30", "0.20", "0.10"}));
    EXPECT_EQ(Column(5), (QStringList{"-0.30", "-0.20", "-0.10"}));
    EXPECT_EQ(Column(6), QStringList(3, U("2024-03-05 14:07:09-042 ")));
    EXPECT_EQ(CurrentRow(), 0) << "the newest row is current";
    QStringList titles;
    for (int c = 0; c < 7; ++c) titles << Model().headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles,
              (QStringList{U("序号"), U("卡编号"), U("转速"), "IQ", "IU", "IV", U("时间")}));

    // Rows written while the page is open wait for "显示数据"; entering the
    // page again does not fetch them.
    Report("400", "4.00", "-0.40", "0.40");
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[1]);
    EnterPage();
    EXPECT_EQ(Speeds().size(), 3);
    Click(w->ui().Button[31]);
    EXPECT_EQ(Speeds(), (QStringList{"400", "300", "200", "100"}));
    EXPECT_EQ(Recnos(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_TRUE(prompts->asked.isEmpty());
    EXPECT_TRUE(prompts->told.isEmpty());
}

// A click on a title sorts the rows already shown by that column's text,
// ascending first, then toggling; "序号" does nothing.
TEST_F(LogPage, TitleClicksSortTheShownRowsByTextAndToggle) {
    struct Case {
        const char* name;
        std::vector<int> clicks;
        QStringList speeds;
        const char* sort;
    };
    // Inserted oldest first: speeds 100, 20, 3, 1000, 20 with IQ a..e.
    const Case cases[] = {
        {"no click: newest first", {}, {"20", "1000", "3", "20", "100"}, ""},
        {"转速 once: text order, ties newest first",
         {2},
         {"100", "1000", "20", "20", "3"},
         "speed ASC"},
        {"转速 twice: descending", {2, 2}, {"3", "20", "20", "1000", "100"}, "speed DESC"},
        {"转速 three times: ascending again",
         {2, 2, 2},
         {"100", "1000", "20", "20", "3"},
         "speed ASC"},
        {"序号 alone: nothing", {0}, {"20", "1000", "3", "20", "100"}, ""},
        {"序号 after 转速: the sort stays",
         {2, 2, 0},
         {"3", "20", "20", "1000", "100"},
         "speed DESC"},
        {"another column starts ascending", {2, 3}, {"100", "20", "3", "1000", "20"}, "IQ ASC"},
        {"IQ descending", {3, 3}, {"20", "1000", "3", "20", "100"}, "IQ DESC"},
    };
    Open();
    Insert({"100", "20", "3", "1000", "20"}, {"a", "b", "c", "d", "e"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(w->ui().Button[31]);  // fresh rows, no sort
        EnterPage();
        // A row only in the file: a sort that fetched again would show it.
        RawDb raw(DbPath());
        ASSERT_TRUE(raw.Exec("insert into qncur(cardid,speed) values('9','999')"));
        for (int col : c.clicks) ClickTitle(col);
        EXPECT_EQ(Speeds(), c.speeds);
        EXPECT_EQ(Model().sortText(), QLatin1String(c.sort));
        EXPECT_EQ(Recnos(), (QStringList{"1", "2", "3", "4", "5"})) << "places in the shown order";
        ASSERT_TRUE(raw.Exec("delete from qncur where cardid = '9'"));
    }
}

TEST_F(LogPage, DeleteAllEmptiesTheTableAtOnceWithoutAsking) {
    Open();
    Insert({"1", "2", "3"});
    EnterPage();
    ASSERT_EQ(Model().rowCount(), 3);
    Click(w->ui().Button[32]);
    EXPECT_EQ(Model().rowCount(), 0);
    EXPECT_TRUE(Model().isOpen());
    EXPECT_EQ(RawDb(DbPath()).One("select count(*) from qncur"), QLatin1String("0"));
    EXPECT_TRUE(prompts->asked.isEmpty());
    // Logging goes on into the emptied table.
    Insert({"4"});
    Click(w->ui().Button[31]);
    EXPECT_EQ(Speeds(), QStringList{"4"});
}

TEST_F(LogPage, TheNavigatorMovesAndDeletesTheCurrentRowOnlyWhenTheOperatorSaysYes) {
    Open();
    Insert({"1", "2", "3", "4", "5"});
    EnterPage();
    struct Move {
        const char* button;
        int row;
    };
    const Move moves[] = {{"nbLast", 4},  {"nbPrior", 3}, {"nbPrior", 2},
                          {"nbFirst", 0}, {"nbNext", 1},  {"nbNext", 2}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.button);
        Click(Nav(m.button));
        EXPECT_EQ(CurrentRow(), m.row);
    }
    // On row 2 (speed "3"): No keeps it.
    prompts->answer = false;
    Click(Nav("nbDelete"));
    EXPECT_EQ(prompts->asked, QStringList{U(kAskDeleteLogRow)});
    EXPECT_EQ(Speeds(), (QStringList{"5", "4", "3", "2", "1"}));
    RawDb raw(DbPath());
    EXPECT_EQ(raw.One("select count(*) from qncur"), QLatin1String("5"));

    prompts->answer = true;
    Click(Nav("nbDelete"));
    EXPECT_EQ(prompts->asked.size(), 2);
    EXPECT_EQ(Speeds(), (QStringList{"5", "4", "2", "1"}));
    EXPECT_EQ(Recnos(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(raw.Rows("select speed from qncur order by ID"), (QStringList{"1", "2", "4", "5"}));
    EXPECT_EQ(CurrentRow(), 2) << "the next row takes its place";

    // On the last row the buttons that go further are off.
    Click(Nav("nbLast"));
    EXPECT_FALSE(Nav("nbNext")->isEnabled());
    EXPECT_FALSE(Nav("nbLast")->isEnabled());
    EXPECT_TRUE(Nav("nbFirst")->isEnabled());
}

TEST_F(LogPage, ADeleteAskedAboutOneRowNeverDeletesAnother) {
    Open();
    Insert({"1", "2", "3"});
    EnterPage();
    Click(Nav("nbNext"));  // row 1: speed "2"
    // While the question is open the rows are fetched again and re-sorted.
    prompts->answer = true;
    prompts->duringBox = [this] {
        Click(w->ui().Button[31]);
        ClickTitle(2);
        ClickTitle(2);  // speeds 3, 2, 1 -> descending by text: the same rows
        Click(Nav("nbLast"));
    };
    Click(Nav("nbDelete"));
    EXPECT_EQ(RawDb(DbPath()).Rows("select speed from qncur order by ID"), (QStringList{"1", "3"}));
}

// A changed cell is written to the file when its row is left, and only then;
// the record number takes no editing.
TEST_F(LogPage, AnEditedCellIsStoredWhenTheRowIsLeft) {
    struct Case {
        const char* name;
        std::function<void(LogPage&)> leave;
    };
    const Case cases[] = {
        {"next button", [](LogPage& t) { t.Click(t.Nav("nbNext")); }},
        {"click on another row",
         [](LogPage& t) {
             const QRect r = t.Grid().visualRect(t.Model().index(2, 3));
             QTest::mouseClick(t.Grid().viewport(), Qt::LeftButton, {}, r.center());
         }},
        {"显示数据", [](LogPage& t) { t.Click(t.w->ui().Button[31]); }},
    };
    Open();
    Insert({"1", "2", "3"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(w->ui().Button[31]);
        EnterPage();
        const QModelIndex cell = Model().index(0, 2);  // speed of the newest row
        const qint64 id = Model().record(0).id;
        Grid().setCurrentIndex(cell);
        Grid().edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(Grid().indexWidget(cell));
        ASSERT_TRUE(editor);
        editor->selectAll();
        const QString typed = QStringLiteral("1'); drop table qncur;--  and more");
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();        // the editor hands its text over in a queued call
        const QString kept = typed.left(16);  // the column holds 16 characters
        EXPECT_EQ(Model().index(0, 2).data().toString(), kept);

        RawDb raw(DbPath());
        const QString sql = QStringLiteral("select speed from qncur where ID = %1").arg(id);
        EXPECT_EQ(raw.One(sql), QLatin1String("3")) << "not before the row is left";
        c.leave(*this);
        EXPECT_EQ(raw.One(sql), kept) << w->ui().jltstxt->text().toStdString();
        EXPECT_EQ(raw.One("select count(*) from qncur"), QLatin1String("3"));
        ASSERT_TRUE(raw.Exec(QStringLiteral("update qncur set speed = '3' where ID = %1").arg(id)));
    }

    // The record number: no editor opens, whatever asks for one.
    Click(w->ui().Button[31]);
    const QModelIndex recno = Model().index(1, 0);
    Grid().setCurrentIndex(recno);
    Grid().edit(recno);
    EXPECT_EQ(Grid().indexWidget(recno), nullptr);
    EXPECT_FALSE(Model().setData(recno, 7, Qt::EditRole));
    EXPECT_EQ(Recnos(), (QStringList{"1", "2", "3"}));
}

TEST_F(LogPage, AMissingFileIsMadeAtStartAndLoggingWritesIntoIt) {
    ASSERT_FALSE(QFile::exists(DbPath()));
    Open();
    EXPECT_TRUE(QFile::exists(DbPath()));
    EXPECT_TRUE(w->currentLog().usable());
    EXPECT_TRUE(w->ui().jltstxt->text().isEmpty());
    EXPECT_TRUE(w->ui().CheckBox[6]->toolTip().isEmpty());
    TickSaveCurrents(true);
    Report("1500", "1.25", "-0.50", "0.75");
    ASSERT_TRUE(w->currentLog().Flush());
    EXPECT_EQ(RawDb(DbPath()).Rows("select cardid, speed, IQ, IU, IV from qncur"),
              QStringList{"1|1500|1.25|0.75|-0.50"});
    // Unticked: nothing more.
    TickSaveCurrents(false);
    Report("1500", "1.25", "-0.50", "0.75");
    ASSERT_TRUE(w->currentLog().Flush());
    EXPECT_EQ(RawDb(DbPath()).One("select count(*) from qncur"), QLatin1String("1"));
    EXPECT_TRUE(prompts->told.isEmpty());
}

// A log that cannot be written says so on its page and on "保存电流", the
// window runs on, and entering the page opens nothing and never reaches the
// error rule (which would close the serial port).
TEST_F(LogPage, AnUnusableDatabaseIsShownAndTheWindowRunsOn) {
    struct Case {
        const char* name;
        std::function<void(LogPage&)> make;  // the file before the window starts
        QString folder;                      // empty: the test's folder
        const char* reason;
    };
    std::unique_ptr<RawDb> locker;
    const Case cases[] = {
        {"held under an exclusive lock",
         [&locker](LogPage& t) {
             {
                 RawDb raw(t.DbPath());
                 ASSERT_TRUE(
                     raw.Exec("create table qncur (ID integer primary key autoincrement, "
                              "cardid text, speed text, IQ text, IU text, IV text, "
                              "dtim text)"));
             }
             locker = std::make_unique<RawDb>(t.DbPath());
             ASSERT_TRUE(locker->Exec("begin exclusive"));
         },
         {},
         "数据库文件被其他程序锁定"},
        {"not a database",
         [](LogPage& t) {
             QFile f(t.DbPath());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray("garbage, not a log\n").repeated(100));
         },
         {},
         "数据库文件已损坏或不是数据库"},
        {"a folder that cannot hold it", [](LogPage&) {}, "/proc/no-such-folder",
         "无法打开数据库文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(DbPath());
        c.make(*this);
        QFile file(DbPath());
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();

        prompts->told.clear();
        w = MakeWindow(c.folder);
        w->show();
        App().SetExceptionRule(
            [this](QObject* s, const std::exception* e) { w->ApplicationEvents1Exception(s, e); });
        w->ui().cktstxt->setText(QStringLiteral("marker"));
        // An existing file is checked beside the window's thread first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->currentLog().checking(); }, 10000));
        QApplication::processEvents();
        EXPECT_TRUE(prompts->told.isEmpty()) << "no box at start";
        EXPECT_FALSE(w->currentLog().usable());
        const QString status = w->ui().jltstxt->text();
        EXPECT_TRUE(status.startsWith(U("记录数据库不可用：") + U(c.reason)))
            << status.toStdString();
        EXPECT_EQ(w->ui().CheckBox[6]->toolTip(), status);
        EXPECT_EQ(w->ui().CheckBox[6]->palette().color(QPalette::WindowText), QColor(0xC0, 0, 0));

        // Logging on: every row due is kept while a lock may pass, counted
        // as not written otherwise; none asks anything. (A row may start a
        // new try of the file, whose outcome comes from the event loop.)
        TickSaveCurrents(true);
        Report("1", "1.0", "0.1", "0.2");
        Report("2", "2.0", "0.3", "0.4");
        const QString said = locker ? U("已暂存 2 行，可写入时补写") : U("本次运行共有 2 行未写入");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !w->currentLog().checking() && w->ui().jltstxt->text().contains(said); },
            20000))
            << w->ui().jltstxt->text().toStdString();
        EXPECT_FALSE(w->currentLog().usable());
        EXPECT_EQ(w->ui().CheckBox[6]->toolTip(), w->ui().jltstxt->text());

        // The page, its context menu and its buttons open nothing and reach no rule.
        EnterPage();
        emit w->ui().TabSheet[4]->customContextMenuRequested(QPoint(10, 10));
        Click(w->ui().Button[31]);
        Click(w->ui().Button[32]);
        ClickTitle(2);
        QApplication::processEvents();
        EXPECT_FALSE(Model().isOpen());
        EXPECT_EQ(Model().rowCount(), 0);
        EXPECT_EQ(w->ui().cktstxt->text(), QLatin1String("marker"))
            << "the error rule was not reached";
        EXPECT_TRUE(prompts->told.isEmpty());
        EXPECT_TRUE(prompts->asked.isEmpty());
        if (!before.isEmpty()) {
            QFile after(DbPath());
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_EQ(after.readAll(), before) << "the file is left as it was";
        }

        if (locker) {
            // The lock goes: "显示数据" opens the log, and the kept rows go in
            // before the next.
            ASSERT_TRUE(locker->Exec("commit"));
            locker.reset();
            Click(w->ui().Button[31]);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w->currentLog().checking(); }, 10000));
            EXPECT_TRUE(w->currentLog().usable());
            EXPECT_TRUE(Model().isOpen());
            EXPECT_EQ(w->ui().jltstxt->text(), U("已恢复写入记录，中断期间暂存的 2 行已补写"));
            Report("3", "3.0", "0.5", "0.6");
            Click(w->ui().Button[31]);
            EXPECT_EQ(Speeds(), (QStringList{"3", "2", "1"}));
        }
        App().SetExceptionRule({});
        w.reset();
    }
}

TEST_F(LogPage, RowsDuringALockAreKeptShownAndWrittenOnceItClears) {
    Open();
    TickSaveCurrents(true);
    Report("1", "1.0", "0.1", "0.2");
    ASSERT_TRUE(w->currentLog().Flush());
    ASSERT_TRUE(w->ui().jltstxt->text().isEmpty());
    {
        RawDb other(DbPath());
        ASSERT_TRUE(other.Exec("begin exclusive"));
        Report("2", "2.0", "0.3", "0.4");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->ui().jltstxt->text().isEmpty(); }, 20000));
        const QString status = w->ui().jltstxt->text();
        EXPECT_EQ(status, U("写入记录失败：数据库文件被其他程序锁定（database is locked）；"
                            "已暂存 1 行，可写入时补写"))
            << status.toStdString();
        EXPECT_EQ(w->ui().CheckBox[6]->toolTip(), status);
        EXPECT_TRUE(prompts->told.isEmpty()) << "no box per row";
        ASSERT_TRUE(other.Exec("commit"));
    }
    Report("3", "3.0", "0.5", "0.6");
    ASSERT_TRUE(w->currentLog().Flush());
    EXPECT_EQ(RawDb(DbPath()).Rows("select speed from qncur order by ID"),
              (QStringList{"1", "2", "3"}));
    // Writing goes on and says so; no longer red.
    EXPECT_EQ(w->ui().jltstxt->text(), U("已恢复写入记录，中断期间暂存的 1 行已补写"));
    EXPECT_NE(w->ui().CheckBox[6]->palette().color(QPalette::WindowText), QColor(0xC0, 0, 0));
}

// Frames as the simulated cards send them, decoded by the program's decoder
// into the window's grids, with "保存电流" ticked: each report of card 1
// after the first makes one row, carrying the texts the grid showed.
TEST_F(LogPage, RowsFromDecodedFramesOfTheSimulatedCardsCarryTheGridsTexts) {
    Open();
    TickSaveCurrents(true);
    sim::CardRack rack(4, 7);
    auto handle = [&rack](const DeviceFrame& f) { return rack.Handle(f); };
    handle(CommandFrame(1, fc::kSetpoint, 0, 0x58, 0x02, 0));  // speed mode, 600 rpm
    handle(CommandFrame(1, fc::kRunStop, fc::kStart, 0, 0, 0));

    auto cell = [this](int group, int subindex) {
        const TQNvarobj* r = w->catalogue().ByAddress(1, group, subindex);
        return CellText(*w->LiveGrid(1), r->row, kColValue);
    };
    struct Shown {
        QString speed, iq, iu, iv;
    };
    std::vector<Shown> shown;
    const int reports = 12;
    for (int k = 0; k < reports; ++k) {
        rack.Step(sim::kStepsPerSecond / 10);
        std::vector<std::uint8_t> bytes;
        for (int card = 1; card <= 4; ++card) {
            for (const DeviceFrame& f : handle(CommandFrame(card, fc::kRead, kReadLive, 0, 0, 0))) {
                bytes.insert(bytes.end(), f.begin(), f.end());
            }
        }
        const std::vector<RecordUpdate> updates = DecodeFrames(w->catalogue(), bytes, '.');
        ASSERT_FALSE(updates.empty());
        w->ApplyRecordUpdates(updates);
        for (const RecordUpdate& u : updates) {
            w->currentLog().CaptureLogValue(u.card, u.group, u.subindex,
                                            QString::fromStdString(u.text));
        }
        shown.push_back({cell(16, 1), cell(15, 1), cell(11, 2), cell(12, 0)});
    }

    ASSERT_TRUE(w->currentLog().Flush());
    RawDb raw(DbPath());
    const QStringList rows = raw.Rows("select cardid, speed, IQ, IU, IV from qncur order by ID");
    ASSERT_EQ(rows.size(), reports - 1) << "the first report's 11 came before its 15";
    for (int k = 1; k < reports; ++k) {
        SCOPED_TRACE(k);
        // Group 11 comes before 12, 15 and 16 in a report: its row carries
        // the U-phase text just received and the others of the report before.
        const Shown& now = shown[static_cast<std::size_t>(k)];
        const Shown& before = shown[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(
            rows[k - 1],
            QStringList({"1", before.speed, before.iq, now.iu, before.iv}).join(QLatin1Char('|')));
    }
    EXPECT_NE(shown.back().speed, QLatin1String("0")) << "the motor turned";
    EnterPage();
    EXPECT_EQ(Model().rowCount(), reports - 1);
    EXPECT_EQ(Speeds().first(), shown[reports - 2].speed);
    const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d-\\d{3} $"));
    for (const QString& t : Column(6)) EXPECT_TRUE(stamp.match(t).hasMatch()) << t.toStdString();
}
