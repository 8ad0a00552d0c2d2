// The log as the command line reads it, on real SQLite files: rows newest
// first in one read, the newest alone for a tail, a damaged file read past
// its damage and named by the window's check, and another program's write
// lock waited out or reported, never read around.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <random>
#include <thread>

#include "currentlog/log_reader.h"
#include "currentlog/log_store.h"
#include "support/raw_db.h"

using namespace qn;
using namespace qn::test;

namespace {

struct LogReaderTest : testing::Test {
    QTemporaryDir dir;
    QString Path() const { return dir.filePath(QStringLiteral("log.db")); }

    // `rows` rows in one transaction; row n has the speed text "n".
    void Make(int rows, const char* journal) const {
        RawDb db(Path());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db.Exec(QStringLiteral("PRAGMA journal_mode=%1").arg(journal)));
        ASSERT_TRUE(db.Exec(QStringLiteral(
            "create table qncur (ID integer primary key autoincrement, cardid varchar(16), "
            "speed varchar(16), IQ varchar(16), IU varchar(16), IV varchar(16), dtim "
            "varchar(64))")));
        ASSERT_TRUE(db.Exec(QStringLiteral("begin")));
        for (int i = 1; i <= rows; ++i)
            ASSERT_TRUE(db.Exec(QStringLiteral("insert into qncur(cardid,speed,IQ,IU,IV,dtim) "
                                               "values('1','%1','0.5','1.0','-1.0','2026-01-01')")
                                    .arg(i)));
        ASSERT_TRUE(db.Exec(QStringLiteral("commit")));
    }
    std::vector<qint64> Ids(LogReader& r, std::size_t stopAfter = SIZE_MAX) const {
        std::vector<qint64> ids;
        r.NewestFirst([&](const LogRecord& row) {
            EXPECT_EQ(row.text[kLogSpeed], QString::number(row.id)) << "the row's own texts";
            ids.push_back(row.id);
            return ids.size() < stopAfter;
        });
        return ids;
    }
};

}  // namespace

TEST_F(LogReaderTest, EveryRowNewestFirstAndATailOfTheNewestOnly) {
    Make(1000, "WAL");
    LogReader r(Path());
    ASSERT_EQ(r.Open(1000), LogReader::Status::kOk) << r.errorText().toStdString();
    const std::vector<qint64> all = Ids(r);
    ASSERT_EQ(all.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(all.rbegin(), all.rend())) << "newest first";
    EXPECT_EQ(all.front(), 1000);
    EXPECT_EQ(Ids(r, 3), (std::vector<qint64>{1000, 999, 998}));
    EXPECT_FALSE(r.partial());
    EXPECT_EQ(r.Check().result, LogCheck::Result::kSound);
}

TEST_F(LogReaderTest, AMissingFileOrAForeignOneIsSaidSo) {
    EXPECT_EQ(LogReader(Path()).Open(100), LogReader::Status::kMissing);
    {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    LogReader r(Path());
    EXPECT_EQ(r.Open(100), LogReader::Status::kFailed);
    EXPECT_TRUE(r.errorText().contains(QStringLiteral("已损坏或不是数据库")))
        << r.errorText().toStdString();
}

// 64 random bytes in the middle of a 5,000-row log: the check names the
// damage, and the read goes on past it to the oldest rows.
TEST_F(LogReaderTest, ADamagedLogIsReadPastItsDamageAndTheCheckSaysSo) {
    Make(5000, "DELETE");
    {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        std::mt19937 random(17);
        QByteArray noise(64, '\0');
        for (char& b : noise) b = static_cast<char>(random());
        ASSERT_TRUE(f.seek(f.size() / 2));
        ASSERT_EQ(f.write(noise), 64);
    }
    LogReader r(Path());
    ASSERT_EQ(r.Open(1000), LogReader::Status::kOk) << r.errorText().toStdString();
    std::vector<qint64> ids;
    r.NewestFirst([&](const LogRecord& row) {
        ids.push_back(row.id);
        return true;
    });
    const LogCheck check = r.Check();
    EXPECT_EQ(check.result, LogCheck::Result::kDamaged);
    ASSERT_FALSE(check.problems.isEmpty());
    EXPECT_TRUE(
        LogReader::DamagedText(check.problems[0]).startsWith(QStringLiteral("记录数据库已损坏")));
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 5000) << "rows above the damage";
    EXPECT_EQ(ids.back(), 1) << "and below it";
    if (ids.size() < 5000) {
        EXPECT_TRUE(r.partial()) << "rows left out are said to be";
    }
}

// A writer mid-transaction on a rollback-journal log: with only its reserved
// lock the reader sees the committed rows; with its exclusive lock (pages of
// the transaction may already be in the file) the reader waits, says so, and
// reads once the writer rolls back, never seeing a row that was rolled back.
TEST_F(LogReaderTest, AWritersLockIsWaitedOutAndUncommittedRowsAreNeverRead) {
    Make(100, "DELETE");
    RawDb writer(Path());
    ASSERT_TRUE(writer.ok());
    const QString rolledBack = QStringLiteral(
        "insert into qncur(cardid,speed,IQ,IU,IV,dtim) "
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
        "select '9','rolled back','','','','' from n");
    ASSERT_TRUE(writer.Exec(QStringLiteral("begin immediate")));
    ASSERT_TRUE(writer.Exec(rolledBack.arg(85)));
    {
        LogReader r(Path());
        ASSERT_EQ(r.Open(1000), LogReader::Status::kOk) << r.errorText().toStdString();
        EXPECT_EQ(Ids(r).size(), 100u) << "a reserved lock: the committed rows only";
    }
    ASSERT_TRUE(writer.Exec(QStringLiteral("rollback")));
    // An exclusive lock, with the transaction's pages spilled into the file.
    ASSERT_TRUE(writer.Exec(QStringLiteral("PRAGMA cache_size=10")));
    ASSERT_TRUE(writer.Exec(QStringLiteral("begin exclusive")));
    ASSERT_TRUE(writer.Exec(rolledBack.arg(5000)));
    {
        // Held past the bound: locked, said at once, nothing read.
        LogReader r(Path());
        bool waited = false;
        EXPECT_EQ(r.Open(300, [&] { waited = true; }), LogReader::Status::kLocked);
        EXPECT_TRUE(waited);
        EXPECT_TRUE(r.errorText().contains(QStringLiteral("锁定"))) << r.errorText().toStdString();
    }
    {
        // A stop asked for (a signal) ends the wait long before its bound.
        LogReader r(Path());
        int asked = 0;
        r.SetStop([&] { return ++asked > 3; });
        EXPECT_EQ(r.Open(600000), LogReader::Status::kLocked);
        EXPECT_EQ(asked, 4);
    }
    {
        // Released during the wait: the read goes on, without the rolled-back rows.
        std::atomic<bool> waiting{false};
        std::vector<qint64> ids;
        LogReader::Status status = LogReader::Status::kFailed;
        std::thread reader([&] {
            LogReader r(Path());
            status = r.Open(20000, [&] { waiting = true; });
            if (status == LogReader::Status::kOk) {
                r.NewestFirst([&](const LogRecord& row) {
                    EXPECT_NE(row.text[kLogCardid], QStringLiteral("9")) << "a rolled-back row";
                    ids.push_back(row.id);
                    return true;
                });
            }
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!waiting && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(waiting);
        EXPECT_TRUE(writer.Exec(QStringLiteral("rollback")));
        reader.join();
        EXPECT_EQ(status, LogReader::Status::kOk);
        EXPECT_EQ(ids.size(), 100u);
    }
}

// The window's own writer (WAL) still holding the log open.
TEST_F(LogReaderTest, TheWindowsOpenWalLogIsRead) {
    LogStore store(Path());
    ASSERT_TRUE(store.Open()) << store.errorText().toStdString();
    for (int i = 1; i <= 3; ++i) {
        const QString t = QString::number(i);
        ASSERT_TRUE(store.InsertCurrentRecord("1", t, t, t, t, t));
    }
    LogReader r(Path());
    ASSERT_EQ(r.Open(1000), LogReader::Status::kOk) << r.errorText().toStdString();
    EXPECT_EQ(Ids(r), (std::vector<qint64>{3, 2, 1}));
}
