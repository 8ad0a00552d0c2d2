// The current log when its file misbehaves, on real SQLite files: locked at
// start, locked or full during the run, damaged, in a read-only place, and
// the journal after a flood. What the operator reads in the status, what is
// written and what is not.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "app/mainu.h"
#include "currentlog/current_log.h"
#include "support/file_size_limit.h"
#include "support/loopback.h"
#include "support/raw_db.h"
#include "support/recording_prompter.h"

using namespace qn;
using namespace qn::test;

namespace {

const char* const kTable =
    "create table qncur (ID integer primary key autoincrement, cardid text, speed text, "
    "IQ text, IU text, IV text, dtim text)";

struct LogFaults : testing::Test {
    QTemporaryDir dir;
    QString DbPath() const { return dir.filePath(QString::fromLatin1(kLogFileName)); }

    QByteArray ReadDb() const {
        QFile f(DbPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A log of `rows` rows as this program makes it (WAL), closed cleanly;
    // row n has the speed text "n".
    void MakeLog(int rows) const {
        LogStore s(DbPath());
        ASSERT_TRUE(s.Open()) << s.errorText().toStdString();
        std::vector<LogRowText> all;
        for (int i = 1; i <= rows; ++i) {
            const QString t = QString::number(i);
            all.push_back({QStringLiteral("1"), t, t, t, t, t});
        }
        ASSERT_TRUE(s.InsertRows(all)) << s.errorText().toStdString();
    }
    // Random bytes over part of the file, the same every run.
    void Damage(double where, int bytes) const {
        QFile f(DbPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        std::mt19937 random(17);
        QByteArray noise(bytes, '\0');
        for (char& b : noise) b = static_cast<char>(random());
        ASSERT_TRUE(f.seek(static_cast<qint64>(static_cast<double>(f.size()) * where)));
        ASSERT_EQ(f.write(noise), bytes);
    }
    static bool WaitChecked(const CurrentLog& log) {
        return QTest::qWaitFor([&] { return !log.checking(); }, 20000);
    }
    static bool Row(CurrentLog& log, const char* speed) {
        return log.InsertCurrentRecord(QStringLiteral("1"), QString::fromLatin1(speed),
                                       QStringLiteral("1.00"), QStringLiteral("0.50"),
                                       QStringLiteral("-0.50"));
    }
    QStringList Speeds() const {
        return RawDb(DbPath()).Rows("select speed from qncur order by ID");
    }
};

}  // namespace

// A rollback-journal file held by another program when the log opens: the
// log tries again by itself, at the next row and at most once a second;
// the rows that come meanwhile are kept, and written in their order with
// the next one once the lock is gone.
TEST_F(LogFaults, ALogLockedAtStartOpensByItselfAtTheNextRow) {
    {
        RawDb raw(DbPath());
        ASSERT_TRUE(raw.Exec(kTable));
        ASSERT_TRUE(raw.Exec("insert into qncur(cardid, speed) values('1', 'old')"));
        ASSERT_EQ(raw.One("pragma journal_mode"), QLatin1String("delete"));
    }
    auto locker = std::make_unique<RawDb>(DbPath());
    ASSERT_TRUE(locker->Exec("begin exclusive"));

    CurrentLog log(dir.path());
    log.OpenLogDatabase();
    ASSERT_TRUE(WaitChecked(log));
    EXPECT_EQ(log.state(), CurrentLog::State::kUnusable);
    EXPECT_TRUE(log.StatusText().startsWith(U("记录数据库不可用：数据库文件被其他程序锁定")))
        << log.StatusText().toStdString();

    // A burst of rows while it is locked: each is kept, and the file is not
    // tried again for every one of them.
    QElapsedTimer burst;
    burst.start();
    int checksStarted = 0;
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(Row(log, std::to_string(i).c_str()));
        if (log.checking()) {
            ++checksStarted;
            ASSERT_TRUE(WaitChecked(log));
        }
    }
    EXPECT_LE(checksStarted, 1 + burst.elapsed() / CurrentLog::kRetryMs);
    EXPECT_EQ(log.unwritten(), 0);
    EXPECT_TRUE(log.faulty());
    EXPECT_TRUE(log.StatusText().contains(U("已暂存 200 行，可写入时补写")))
        << log.StatusText().toStdString();

    locker->Exec("commit");
    locker.reset();
    QTest::qWait(CurrentLog::kRetryMs + 100);
    Row(log, "next");  // no click, no reopening by hand
    ASSERT_TRUE(WaitChecked(log));
    EXPECT_EQ(log.state(), CurrentLog::State::kWritable);
    ASSERT_TRUE(log.Flush());
    QStringList want{"old"};
    for (int i = 0; i < 200; ++i) want << QString::number(i);
    want << "next";
    EXPECT_EQ(Speeds(), want);
    // The 200, and the one that came while the file was checked again.
    EXPECT_EQ(log.StatusText(), U("已恢复写入记录，中断期间暂存的 201 行已补写"));
    EXPECT_FALSE(log.faulty());
}

// A lock taken, or the disk filling up, while the log runs: the rows are
// kept in memory and the status says why and how many; once it clears they
// are written, in their order, and the status says so. Past the bound, rows
// are dropped and counted.
TEST_F(LogFaults, RowsDuringALockOrAFullDiskAreKeptAndWrittenOnceItClears) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>(LogFaults&)> hold;  // held while it lives
        const char* failure;
    };
    const Case cases[] = {
        {"another program's lock",
         [](LogFaults& t) -> std::shared_ptr<void> {
             auto other = std::make_shared<RawDb>(t.DbPath());
             EXPECT_TRUE(other->Exec("begin exclusive"));
             return std::shared_ptr<void>(other.get(), [other](void*) { other->Exec("commit"); });
         },
         "写入记录失败：数据库文件被其他程序锁定"},
        {"a full disk (a file size limit)",
         [](LogFaults&) -> std::shared_ptr<void> {
             auto limit = std::make_shared<FileSizeLimit>(0);
             EXPECT_TRUE(limit->ok());
             return limit;
         },
         "写入记录失败："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(DbPath());
        QFile::remove(DbPath() + "-wal");
        QFile::remove(DbPath() + "-shm");
        CurrentLog log(dir.path());
        ASSERT_TRUE(log.OpenLogDatabase()) << log.StatusText().toStdString();
        ASSERT_TRUE(Row(log, "1"));
        ASSERT_TRUE(log.Flush());
        {
            const std::shared_ptr<void> held = c.hold(*this);
            EXPECT_TRUE(Row(log, "2"));
            EXPECT_TRUE(Row(log, "3"));
            EXPECT_FALSE(log.Flush(300)) << "nothing can be written now";
            ASSERT_TRUE(QTest::qWaitFor([&] { return log.faulty(); }, 20000));
            EXPECT_TRUE(log.StatusText().startsWith(U(c.failure)))
                << log.StatusText().toStdString();
            EXPECT_TRUE(log.StatusText().endsWith(U("已暂存 2 行，可写入时补写")))
                << log.StatusText().toStdString();
            EXPECT_EQ(log.unwritten(), 0);
        }
        ASSERT_TRUE(log.Flush());
        EXPECT_TRUE(Row(log, "4"));
        ASSERT_TRUE(log.Flush());
        EXPECT_EQ(log.StatusText(), U("已恢复写入记录，中断期间暂存的 2 行已补写"));
        EXPECT_FALSE(log.faulty());
        EXPECT_EQ(Speeds(), (QStringList{"1", "2", "3", "4"}));
    }
}

// The rows kept during a break are bounded: past the bound each row is
// dropped and counted, and the status says so; the kept ones go in later.
TEST_F(LogFaults, RowsPastTheBoundAreDroppedAndCounted) {
    CurrentLog log(dir.path());
    ASSERT_TRUE(log.OpenLogDatabase()) << log.StatusText().toStdString();
    auto other = std::make_unique<RawDb>(DbPath());
    ASSERT_TRUE(other->Exec("begin exclusive"));
    const int extra = 25;
    for (int i = 0; i < CurrentLog::kMaxHeldRows + extra; ++i) Row(log, "kept");
    EXPECT_EQ(log.unwritten(), extra);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.writerState().failing; }, 20000));
    log.Flush(0);
    EXPECT_TRUE(log.StatusText().contains(U("已暂存 %1 行").arg(CurrentLog::kMaxHeldRows)))
        << log.StatusText().toStdString();
    EXPECT_TRUE(log.StatusText().endsWith(U("本次运行共有 %1 行未写入").arg(extra)))
        << log.StatusText().toStdString();
    ASSERT_TRUE(other->Exec("commit"));
    other.reset();
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(RawDb(DbPath()).One("select count(*) from qncur"),
              QString::number(CurrentLog::kMaxHeldRows));
    EXPECT_EQ(log.StatusText(), U("已恢复写入记录，中断期间有 %1 行未写入").arg(extra));
}

// Rows that come while an existing file is checked wait in memory and go
// in after the check, in their order.
TEST_F(LogFaults, RowsDueWhileTheFileIsCheckedAreWrittenAfterIt) {
    MakeLog(5);
    CurrentLog log(dir.path());
    EXPECT_FALSE(log.OpenLogDatabase());
    EXPECT_TRUE(log.checking());
    EXPECT_EQ(log.state(), CurrentLog::State::kChecking);
    EXPECT_EQ(log.StatusText(), U("正在检查记录数据库……"));
    EXPECT_FALSE(log.faulty());
    EXPECT_TRUE(Row(log, "a"));
    EXPECT_TRUE(Row(log, "b"));
    ASSERT_TRUE(WaitChecked(log));
    EXPECT_TRUE(log.usable());
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(Speeds(), (QStringList{"1", "2", "3", "4", "5", "a", "b"}));
    EXPECT_EQ(log.unwritten(), 0);
    EXPECT_TRUE(log.StatusText().isEmpty());
}

// 4 KB of noise at 40 % of a log: found before any row goes in, reported,
// never written into (not even its journal mode), and the rows that can
// still be read are shown.
TEST_F(LogFaults, ADamagedFileIsFoundBeforeAnyRowAndOnlyRead) {
    MakeLog(3000);
    Damage(0.4, 4096);
    const QByteArray before = ReadDb();

    CurrentLog log(dir.path());
    log.OpenLogDatabase();
    EXPECT_TRUE(Row(log, "held"));  // waits for the check
    ASSERT_TRUE(WaitChecked(log));
    EXPECT_EQ(log.state(), CurrentLog::State::kDamaged);
    EXPECT_TRUE(log.StatusText().startsWith(U("记录数据库已损坏，不再写入记录（")))
        << log.StatusText().toStdString();
    EXPECT_FALSE(log.StatusText().contains(QLatin1Char('\n'))) << "the first problem, one line";
    EXPECT_FALSE(log.StatusText().contains(QLatin1String("*** in database")));
    EXPECT_TRUE(log.faulty());
    EXPECT_EQ(log.unwritten(), 1) << "the held row is not written into it";
    EXPECT_FALSE(Row(log, "later"));
    EXPECT_EQ(log.unwritten(), 2);

    log.ShowData();
    ASSERT_TRUE(WaitChecked(log));  // checked once more: the file may have been mended
    LogTableModel& rows = log.table();
    ASSERT_TRUE(rows.isOpen());
    EXPECT_GT(rows.rowCount(), 1000);
    EXPECT_LT(rows.rowCount(), 3000);
    qint64 previous = std::numeric_limits<qint64>::max();
    for (int r = 0; r < rows.rowCount(); ++r) {
        const LogRecord& rec = rows.record(r);
        ASSERT_LT(rec.id, previous) << "newest first";
        previous = rec.id;
        ASSERT_EQ(rec.text[kLogSpeed], QString::number(rec.id)) << "each row as it was written";
    }
    EXPECT_EQ(rows.record(0).id, 3000) << "the rows after the damage are read too";
    EXPECT_EQ(rows.record(rows.rowCount() - 1).id, 1);
    EXPECT_TRUE(log.StatusText().contains(
        U("有损坏的记录无法读出，只显示能读出的 %1 行").arg(rows.rowCount())))
        << log.StatusText().toStdString();

    // What can be read can be exported; nothing can be deleted or edited.
    const auto csv = log.CsvFile();
    ASSERT_TRUE(std::holds_alternative<QByteArray>(csv));
    EXPECT_EQ(std::get<QByteArray>(csv).count("\r\n"), rows.rowCount() + 1);
    log.DeleteAll();
    EXPECT_EQ(rows.rowCount() > 0, true);
    EXPECT_FALSE(rows.flags(rows.index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_EQ(ReadDb(), before) << "the damaged file is left exactly as it was";
}

// Damage that only a write meets (the check at start found the file sound):
// the log is marked damaged at once, says so, and nothing more is written
// into the file, rather than its rows being kept and tried again as after a
// lock. The file is damaged under the running writer: the table's root page
// is overwritten and the change counter moved on, so the writer's
// connection reads the page afresh at its next commit.
TEST_F(LogFaults, DamageFoundByAWriteMarksTheLogDamagedAndWritesNothingMore) {
    LogDurability rollback;
    rollback.journalMode = QStringLiteral("DELETE");  // the counter tells the writer
    CurrentLog log(dir.path(), nullptr, rollback);
    ASSERT_TRUE(log.OpenLogDatabase());
    ASSERT_TRUE(Row(log, "1"));
    ASSERT_TRUE(log.Flush());
    ASSERT_EQ(log.state(), CurrentLog::State::kWritable);
    ASSERT_EQ(Speeds(), QStringList{"1"});

    ASSERT_NO_FATAL_FAILURE(DamageTheRows(DbPath()));
    const QByteArray damaged = ReadDb();

    EXPECT_TRUE(Row(log, "2")) << "taken for the writer, which meets the damage";
    EXPECT_FALSE(log.Flush()) << "the row did not go in";
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.state() == CurrentLog::State::kDamaged; }, 20000))
        << log.StatusText().toStdString();
    EXPECT_TRUE(log.writerState().damaged);
    EXPECT_TRUE(log.StatusText().startsWith(U("记录数据库已损坏，不再写入记录（")))
        << log.StatusText().toStdString();
    EXPECT_TRUE(log.faulty());
    EXPECT_FALSE(log.usable());
    EXPECT_EQ(log.unwritten(), 1);
    EXPECT_FALSE(Row(log, "3")) << "nothing more is taken";
    EXPECT_EQ(log.unwritten(), 2);
    EXPECT_TRUE(log.StatusText().contains(U("本次运行共有 2 行未写入")))
        << log.StatusText().toStdString();
    EXPECT_EQ(ReadDb(), damaged) << "nothing more was written into the damaged file";
}

// A log in a place marked read-only: its rows are shown, the status says
// that nothing can be logged there, and nothing is written there at all.
TEST_F(LogFaults, AReadOnlyPlaceShowsItsRowsAndLogsNothing) {
    struct Case {
        const char* name;
        bool folder;       // else the file is marked read-only
        bool leftJournal;  // the writer was killed: its last rows are in the journal
        const char* why;
    };
    const Case cases[] = {
        {"a read-only folder", true, false, "所在文件夹只读"},
        {"a read-only file", false, false, "数据库文件只读"},
        {"a read-only folder, rows still in the journal", true, true, "所在文件夹只读"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir top;
        const QString folder = top.filePath(QStringLiteral("log"));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString db = QDir(folder).filePath(QString::fromLatin1(kLogFileName));
        {
            LogStore s(c.leftJournal ? DbPath() : db);
            ASSERT_TRUE(s.Open());
            for (const char* t : {"1", "2", "3", "4"})
                ASSERT_TRUE(s.InsertCurrentRecord("1", t, t, t, t, t));
            // The files as a killed writer leaves them: the rows in the journal.
            for (const char* end : {"", "-wal", "-shm"}) {
                if (c.leftJournal) {
                    ASSERT_TRUE(QFile::copy(DbPath() + end, db + end));
                }
            }
        }
        if (c.leftJournal) {
            ASSERT_GT(QFileInfo(db + "-wal").size(), 0);
        }
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        const QString marked = c.folder ? folder : db;
        const QFileDevice::Permissions was = QFile::permissions(marked);
        ASSERT_TRUE(QFile::setPermissions(
            marked, c.folder ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                             : QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        {
            CurrentLog log(folder);
            log.OpenLogDatabase();
            ASSERT_TRUE(WaitChecked(log));
            EXPECT_EQ(log.state(), CurrentLog::State::kReadOnly);
            EXPECT_EQ(log.StatusText(), U("记录数据库只能查看，不能记录电流：") + U(c.why));
            EXPECT_TRUE(log.faulty());
            log.EnterPage();
            ASSERT_EQ(log.table().rowCount(), 4);
            EXPECT_EQ(log.table().record(0).text[kLogSpeed], QLatin1String("4"));
            EXPECT_FALSE(Row(log, "5"));
            EXPECT_TRUE(log.StatusText().endsWith(U("本次运行共有 1 行未写入")));
        }
        QFile::setPermissions(marked, was);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), filesBefore);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
}

// After a flood of rows, once a checkpoint has copied all of the journal,
// the journal file is cut back to its size limit instead of keeping the
// size the flood gave it.
TEST_F(LogFaults, TheJournalIsCutBackToItsLimitAfterAFlood) {
    LogDurability d;
    d.journalSizeLimit = 256 * 1024;
    // One row per commit, 30,000 of them: a flush to disk each would take
    // minutes, and the journal's size is what is tested here.
    d.synchronous = QStringLiteral("NORMAL");
    LogStore store(DbPath(), d);
    ASSERT_TRUE(store.Open());
    const QString wal = DbPath() + QStringLiteral("-wal");
    qint64 largest = 0;
    for (int i = 0; i < 30000; ++i) {
        const QString t = QString::number(i);
        ASSERT_TRUE(store.InsertCurrentRecord("1", t, t, t, t, t));
        if (i % 500 == 0) largest = std::max(largest, QFileInfo(wal).size());
    }
    largest = std::max(largest, QFileInfo(wal).size());
    ASSERT_GT(largest, d.journalSizeLimit) << "the flood outgrew the limit";
    // Quiet rows after the flood: the copies complete and the journal starts
    // afresh, cut to its limit.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            store.InsertCurrentRecord("1", "quiet", "", "", "", "");
            QTest::qWait(50);
            return QFileInfo(wal).size() <= d.journalSizeLimit;
        },
        20000))
        << QFileInfo(wal).size();
    EXPECT_EQ(RawDb(DbPath()).One("pragma integrity_check"), QLatin1String("ok"));
}

// The window: a damaged log is reported on the log page's status line and
// on "保存电流" as soon as the check is done, before anyone visits the page,
// and rows logged with the box ticked never go into it.
TEST_F(LogFaults, TheWindowReportsADamagedLogBeforeThePageIsVisited) {
    MakeLog(3000);
    Damage(0.4, 4096);
    const QByteArray before = ReadDb();
    QFile ini(dir.filePath(QStringLiteral("qnpmsm.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(NoLinkIni());
    ini.close();
    auto prompts = std::make_shared<PromptLog>();
    Tmainfrm::Options o;
    o.settingsPath = ini.fileName();
    o.decimalSeparator = '.';
    o.prompter = std::make_unique<RecordingPrompter>(prompts);
    o.logFolder = dir.path();
    Tmainfrm w(std::move(o));
    w.show();
    ASSERT_TRUE(WaitChecked(w.currentLog()));
    QApplication::processEvents();
    EXPECT_EQ(w.ui().PageControl1->currentWidget(), w.ui().TabSheet[1])
        << "the log page was not visited";
    EXPECT_TRUE(w.ui().jltstxt->text().startsWith(U("记录数据库已损坏，不再写入记录（")))
        << w.ui().jltstxt->text().toStdString();
    EXPECT_EQ(w.ui().CheckBox[6]->toolTip(), w.ui().jltstxt->text());
    EXPECT_EQ(w.ui().CheckBox[6]->palette().color(QPalette::WindowText), QColor(0xC0, 0, 0));

    QTest::mouseClick(w.ui().CheckBox[6], Qt::LeftButton);
    for (int i = 0; i < 3; ++i) {
        w.currentLog().CaptureLogValue(1, 15, 1, U("1.25"));
        w.currentLog().CaptureLogValue(1, 11, 2, U("0.50"));
    }
    EXPECT_TRUE(w.ui().jltstxt->text().contains(U("本次运行共有 3 行未写入")));
    EXPECT_TRUE(prompts->told.isEmpty());
    EXPECT_EQ(ReadDb(), before);

    // The page shows what can be read.
    w.ui().PageControl1->setCurrentWidget(w.ui().TabSheet[4]);
    QApplication::processEvents();
    EXPECT_GT(w.currentLog().table().rowCount(), 1000);
}
