// The log as the window feeds it, on a real SQLite file: rows stamped with
// their frame's arrival, written beside the window's thread in batches,
// every row kept under a flood, the journal within its bound at any rate,
// and files that are not this log's left exactly as they were.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "currentlog/current_log.h"
#include "support/raw_db.h"

using namespace qn;
using namespace qn::test;

namespace {

struct CurrentLogTest : testing::Test {
    QTemporaryDir dir;
    QString DbPath() const { return dir.filePath(QString::fromLatin1(kLogFileName)); }
    QByteArray ReadDb() const {
        QFile f(DbPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    // One decoding that completes a row: Iq, then the U-phase current.
    static std::vector<RecordUpdate> RowUpdates(const std::string& iu, std::int64_t arrivedMs) {
        RecordUpdate iq;
        iq.card = kLogCard;
        iq.group = kIqGroup;
        iq.subindex = kIqSubindex;
        iq.text = "1.25";
        iq.arrivedMs = arrivedMs;
        RecordUpdate u = iq;
        u.group = kIuGroup;
        u.subindex = kIuSubindex;
        u.text = iu;
        return {iq, u};
    }
};

QString Stamp(const QDateTime& t) {
    return QString::fromStdString(FormatLogTime(ToLocalTime(t)));
}

}  // namespace

// A row carries the time its frame arrived, not the time it was decoded or
// captured; without an arrival time, the log's clock.
TEST_F(CurrentLogTest, RowsCarryTheirFramesArrivalTime) {
    CurrentLog log(dir.path());
    const QDateTime clock(QDate(2030, 1, 2), QTime(3, 4, 5, 6));
    log.SetClock([&] { return clock; });
    ASSERT_TRUE(log.OpenLogDatabase()) << log.StatusText().toStdString();
    log.SetLogging(true);

    const QDateTime arrived = QDateTime::currentDateTime().addMSecs(-1000);
    log.Capture(RowUpdates("0.50", arrived.toMSecsSinceEpoch()));
    log.Capture(RowUpdates("0.75", 0));
    ASSERT_TRUE(log.Flush());
    EXPECT_EQ(RawDb(DbPath()).Rows("select IU, dtim from qncur order by ID"),
              (QStringList{U("0.50|") + Stamp(arrived), U("0.75|") + Stamp(clock)}));
    EXPECT_NE(Stamp(arrived), Stamp(QDateTime::currentDateTime())) << "a second apart";
}

// Bursts of rows from the window's thread, each within the bound of rows
// kept: every one goes into the file, in order, many to a commit; nothing is
// dropped and the status stays empty.
TEST_F(CurrentLogTest, BurstsOfRowsAreWrittenWholeInBatches) {
    CurrentLog log(dir.path());
    ASSERT_TRUE(log.OpenLogDatabase()) << log.StatusText().toStdString();
    log.SetLogging(true);
    constexpr int kBurst = CurrentLog::kMaxHeldRows / 2;
    constexpr int kRows = 4 * kBurst;
    for (int i = 0; i < kRows; ++i) {
        log.Capture(RowUpdates(std::to_string(i), 0));
        if (i % kBurst == kBurst - 1) {
            ASSERT_TRUE(log.Flush());
        }
    }
    EXPECT_LE(log.writerState().commits, kRows / 10) << "many rows to a commit";
    RawDb raw(DbPath());
    EXPECT_EQ(raw.One("select count(*) from qncur"), QString::number(kRows));
    EXPECT_EQ(raw.One("select count(*) from qncur where cast(IU as integer) = ID - 1"),
              QString::number(kRows))
        << "in the order captured";
    EXPECT_EQ(log.unwritten(), 0);
    EXPECT_EQ(log.writerState().committed, kRows);
    EXPECT_TRUE(log.StatusText().isEmpty()) << log.StatusText().toStdString();
    EXPECT_EQ(raw.One("pragma integrity_check"), QLatin1String("ok"));
    EXPECT_EQ(raw.One("pragma user_version"), QString::number(kLogFormat));
}

// Rows as fast as the window's thread can hand them over: the journal
// never passes its size limit, sampled all along beside the writer.
TEST_F(CurrentLogTest, TheJournalStaysWithinItsBoundUnderAnUnthrottledWriter) {
    LogDurability d;
    d.journalSizeLimit = 512 * 1024;
    CurrentLog log(dir.path(), nullptr, d);
    ASSERT_TRUE(log.OpenLogDatabase()) << log.StatusText().toStdString();
    log.SetLogging(true);
    std::atomic<bool> done{false};
    std::atomic<qint64> largest{0};
    const QString wal = DbPath() + QStringLiteral("-wal");
    std::thread sampler([&] {
        while (!done.load()) {
            const qint64 size = QFileInfo(wal).size();
            if (size > largest.load()) largest.store(size);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    constexpr int kRows = 60000;
    for (int i = 0; i < kRows; ++i) {
        log.Capture(RowUpdates(std::to_string(i), 0));
        // Never faster than the bound of rows kept: nothing is dropped.
        if (i % 5000 == 4999) log.Flush();
    }
    ASSERT_TRUE(log.Flush());
    done.store(true);
    sampler.join();
    EXPECT_EQ(log.unwritten(), 0);
    EXPECT_EQ(RawDb(DbPath()).One("select count(*) from qncur"), QString::number(kRows));
    EXPECT_GT(largest.load(), 0);
    EXPECT_LE(largest.load(), d.journalSizeLimit) << "largest journal " << largest.load();
}

// Files that are not this log's, or not of its format: refused with a
// message, and left byte for byte as they were (the journal mode too). A
// later format is still shown, read-only.
TEST_F(CurrentLogTest, ForeignAndLaterFilesAreRefusedAndLeftAsTheyWere) {
    struct Case {
        const char* name;
        std::vector<const char*> make;
        const char* status;
        CurrentLog::State state;
    };
    const Case cases[] = {
        {"another program's database",
         {"create table other (a integer primary key, b text)", "insert into other values(1,'x')",
          "pragma user_version=7"},
         "记录数据库不可用：数据库文件属于其他程序（没有表 qncur），未作任何改动",
         CurrentLog::State::kUnusable},
        {"a view named qncur",
         {"create table t (cardid, speed, IQ, IU, IV, dtim)",
          "create view qncur as select rowid as ID, * from t"},
         "记录数据库不可用：数据库中的表 qncur 不合用（qncur 不是表），未作任何改动",
         CurrentLog::State::kUnusable},
        {"a qncur with a column that must be filled",
         {"create table qncur (ID integer primary key autoincrement, cardid text, speed text, "
          "IQ text, IU text, IV text, dtim text, site text not null)"},
         "记录数据库不可用：数据库中的表 qncur 不合用（列 site 不能为空，本程序不填写它），"
         "未作任何改动",
         CurrentLog::State::kUnusable},
        {"a later format",
         {"create table qncur (ID integer primary key autoincrement, cardid text, speed text, "
          "IQ text, IU text, IV text, dtim text, extra text)",
          "create table qnmore (x)", "insert into qncur(cardid, speed) values('1', 'old')",
          "pragma user_version=2"},
         "记录数据库只能查看，不能记录电流：数据库文件由较新版本的程序建立（格式 "
         "2），本程序只能查看",
         CurrentLog::State::kReadOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* end : {"", "-wal", "-shm", "-journal"}) QFile::remove(DbPath() + end);
        {
            RawDb raw(DbPath());
            for (const char* sql : c.make) ASSERT_TRUE(raw.Exec(QString::fromUtf8(sql))) << sql;
        }
        const QByteArray before = ReadDb();
        {
            CurrentLog log(dir.path());
            log.OpenLogDatabase();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !log.checking(); }, 20000));
            EXPECT_EQ(log.state(), c.state);
            EXPECT_EQ(log.StatusText().toStdString(), std::string(c.status));
            log.SetLogging(true);
            log.Capture(RowUpdates("0.5", 0));
            EXPECT_EQ(log.unwritten(), 1);
            log.Flush();
        }
        EXPECT_EQ(ReadDb(), before) << "not a byte changed";
        EXPECT_EQ(RawDb(DbPath()).One("pragma journal_mode"), QLatin1String("delete"));
    }
}

// A new file and an empty one get the table and this program's format.
TEST_F(CurrentLogTest, ANewOrEmptyFileGetsTheTable) {
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "an empty file" : "no file");
        for (const char* end : {"", "-wal", "-shm"}) QFile::remove(DbPath() + end);
        if (empty) {
            QFile f(DbPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        LogStore store(DbPath());
        ASSERT_TRUE(store.Open()) << store.errorText().toStdString();
        ASSERT_TRUE(store.InsertRows({{"1", "2", "3", "4", "5", "t"}}));
        RawDb raw(DbPath());
        EXPECT_EQ(raw.One("select speed from qncur"), QLatin1String("2"));
        EXPECT_EQ(raw.One("pragma user_version"), QString::number(kLogFormat));
        EXPECT_EQ(raw.One("pragma journal_mode"), QLatin1String("wal"));
    }
}

// The window's log killed (SIGKILL) under a flood of 20,000 rows a second:
// every row its writer had committed is in the file, in order, and the
// file is sound.
TEST_F(CurrentLogTest, AKilledProgramKeepsEveryCommittedRow) {
    QProcess writer;
    writer.start(QStringLiteral(QNPMSM_LOG_WRITER), {dir.path(), QStringLiteral("flood")});
    ASSERT_TRUE(writer.waitForStarted(10000));
    QByteArray out;
    auto committed = [&out] {
        long last = 0;
        const QList<QByteArray> lines = out.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {  // whole lines only
            const QList<QByteArray> words = lines[i].split(' ');
            if (words.size() >= 2 && words[0] == "committed") last = words[1].toLong();
        }
        return last;
    };
    while (committed() < 3000) {
        ASSERT_TRUE(writer.waitForReadyRead(30000))
            << "writer: " << writer.readAllStandardError().toStdString();
        out += writer.readAllStandardOutput();
    }
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(10000));
    out += writer.readAllStandardOutput();
    const long last = committed();
    RawDb raw(DbPath());
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(raw.One("pragma integrity_check"), QLatin1String("ok"));
    const long rows = raw.One("select count(*) from qncur").toLong();
    EXPECT_GE(rows, last) << "every row counted as committed";
    // In the order handed over (a row dropped past the bound on a slow
    // machine leaves a gap, never a swap).
    EXPECT_EQ(raw.One("select count(*) from qncur a join qncur b on b.ID = a.ID + 1 "
                      "where cast(b.speed as integer) <= cast(a.speed as integer)"),
              QLatin1String("0"));
}

// Damage that only a write meets (the file was sound when the log opened
// it): the log latches as damaged at the first failed commit, gives up the
// row instead of keeping it for another try as after a lock, takes no more
// rows, and writes nothing more into the file. The damage is made under the
// running writer: the table's root page overwritten and the change counter
// moved on, so that the writer's connection reads the file afresh at its
// next commit (a rollback journal: the counter is what tells it).
TEST_F(CurrentLogTest, DamageMetByAWriteLatchesTheLogAsDamaged) {
    LogDurability rollback;
    rollback.journalMode = QStringLiteral("DELETE");
    CurrentLog log(dir.path(), nullptr, rollback);
    ASSERT_TRUE(log.OpenLogDatabase());
    log.SetLogging(true);
    log.Capture(RowUpdates("0.50", 0));
    ASSERT_TRUE(log.Flush());
    ASSERT_EQ(log.state(), CurrentLog::State::kWritable);

    ASSERT_NO_FATAL_FAILURE(DamageTheRows(DbPath()));
    const QByteArray damaged = ReadDb();

    log.Capture(RowUpdates("0.75", 0));  // taken: the writer meets the damage
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.writerState().failing || log.writerState().damaged; }, 20000));
    const RowWriter::State st = log.writerState();
    ASSERT_TRUE(st.damaged) << "a damaged file is no lock to wait out: " << st.error.toStdString();
    EXPECT_EQ(st.kept, 0) << "nothing kept for another try";
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.state() == CurrentLog::State::kDamaged; }, 20000))
        << log.StatusText().toStdString();
    EXPECT_TRUE(log.faulty());
    EXPECT_FALSE(log.usable());
    EXPECT_EQ(log.unwritten(), 1);
    log.Capture(RowUpdates("1.00", 0));
    EXPECT_EQ(log.unwritten(), 2) << "nothing more is taken";
    EXPECT_EQ(ReadDb(), damaged) << "nothing more was written into the damaged file";
}
