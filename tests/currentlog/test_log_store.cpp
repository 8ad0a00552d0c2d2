// The log database on a real SQLite file: made when missing, rows kept as
// given, failures that leave the file alone, and rows that survive the
// program being killed.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "currentlog/log_store.h"
#include "support/raw_db.h"

using namespace qn;
using namespace qn::test;

namespace {

struct LogFile : testing::Test {
    QTemporaryDir dir;
    QString Path() const { return dir.filePath(QString::fromLatin1(kLogFileName)); }

    QByteArray ReadFile() const {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteFile(const QByteArray& bytes) const {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A file with `rows` rows, made and closed by a store.
    void MakeLog(int rows) const {
        LogStore s(Path());
        ASSERT_TRUE(s.Open()) << s.errorText().toStdString();
        for (int i = 1; i <= rows; ++i) {
            const QString t = QString::number(i);
            ASSERT_TRUE(s.InsertCurrentRecord(QStringLiteral("1"), t, t, t, t, t));
        }
    }
};

}  // namespace

TEST_F(LogFile, AMissingFileIsMadeWithItsTableAndRowsComeBackNewestFirst) {
    ASSERT_FALSE(QFile::exists(Path()));
    LogStore store(Path());
    ASSERT_TRUE(store.Open()) << store.errorText().toStdString();
    EXPECT_TRUE(QFile::exists(Path()));
    EXPECT_EQ(QFileInfo(Path()).fileName(), QLatin1String("qnpmsmadmindb")) << "no extension";

    ASSERT_TRUE(store.InsertCurrentRecord("1", "100", "1.1", "0.1", "-0.1", "t1"));
    ASSERT_TRUE(store.InsertCurrentRecord("1", "200", "1.2", "0.2", "-0.2", "t2"));
    ASSERT_TRUE(store.InsertCurrentRecord("1", "300", "1.3", "0.3", "-0.3", "t3"));
    const auto rows = store.SelectNewestFirst();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].id, 3);
    EXPECT_EQ((*rows)[0].text[kLogSpeed], QLatin1String("300"));
    EXPECT_EQ((*rows)[2].id, 1);
    EXPECT_EQ((*rows)[2].text[kLogDtim], QLatin1String("t1"));

    RawDb raw(Path());
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(raw.Rows("select name, type, pk from pragma_table_info('qncur') order by cid"),
              (QStringList{"ID|INTEGER|1", "cardid|VARCHAR(16)|0", "speed|VARCHAR(16)|0",
                           "IQ|VARCHAR(16)|0", "IU|VARCHAR(16)|0", "IV|VARCHAR(16)|0",
                           "dtim|VARCHAR(64)|0"}));
    // IDs are never reused, even after the newest row is deleted.
    ASSERT_TRUE(store.DeleteRow(3));
    ASSERT_TRUE(store.InsertCurrentRecord("1", "400", "", "", "", "t4"));
    EXPECT_EQ(raw.One("select max(ID) from qncur"), QLatin1String("4"));
}

TEST_F(LogFile, AnExistingLogKeepsItsRowsAndATableOfAnotherMakeIsUsedAsItIs) {
    MakeLog(2);
    {
        LogStore store(Path());
        ASSERT_TRUE(store.Open());
        const auto rows = store.SelectNewestFirst();
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->size(), 2u);
    }
    // A table made by another tool: other case, plain text columns.
    ASSERT_TRUE(QFile::remove(Path()));
    {
        RawDb raw(Path());
        ASSERT_TRUE(
            raw.Exec("create table QNCUR (id integer primary key autoincrement, "
                     "CARDID text, SPEED text, iq text, iu text, iv text, DTIM text)"));
        ASSERT_TRUE(
            raw.Exec("insert into QNCUR(CARDID,SPEED,iq,iu,iv,DTIM) "
                     "values('1','5','6','7','8','old')"));
    }
    LogStore store(Path());
    ASSERT_TRUE(store.Open()) << store.errorText().toStdString();
    ASSERT_TRUE(store.InsertCurrentRecord("1", "9", "10", "11", "12", "new"));
    const auto rows = store.SelectNewestFirst();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].text[kLogDtim], QLatin1String("new"));
    EXPECT_EQ((*rows)[1].text[kLogIv], QLatin1String("8"));
}

// What comes from a card or the operator is a value, never SQL: it is stored
// and read back byte for byte, and the table is untouched.
TEST_F(LogFile, TextsAreStoredVerbatimWhateverTheyLookLike) {
    const char* const texts[] = {
        "1'); drop table qncur;--", "' or '1'='1", ":iq", "\"quoted\" ; --", "故障 12.5A", "",
        "0123456789abcdef",         "%_\\",
    };
    LogStore store(Path());
    ASSERT_TRUE(store.Open());
    ASSERT_TRUE(store.InsertCurrentRecord("1", "before", "", "", "", ""));
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const QString s = U(t);
        ASSERT_TRUE(store.InsertCurrentRecord(s, s, s, s, s, s)) << store.errorText().toStdString();
    }
    RawDb raw(Path());
    EXPECT_EQ(raw.One("select count(*) from qncur"), QString::number(1 + std::size(texts)));
    const QStringList stored =
        raw.Rows("select cardid, speed, IQ, IU, IV, dtim from qncur where ID > 1 order by ID");
    ASSERT_EQ(stored.size(), static_cast<qsizetype>(std::size(texts)));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const QString s = U(texts[i]);
        EXPECT_EQ(stored[static_cast<qsizetype>(i)], QStringList(6, s).join(QLatin1Char('|')));
    }
    // An empty text is an empty text, not a missing one.
    EXPECT_EQ(raw.One("select typeof(IQ) || typeof(dtim) from qncur where ID = 1"),
              QLatin1String("texttext"));
}

TEST_F(LogFile, EditsAndDeletesReachTheFile) {
    MakeLog(3);
    LogStore store(Path());
    ASSERT_TRUE(store.Open());
    LogRecord r;
    r.id = 2;
    r.text = {"1", "x'); delete from qncur;--", "b", "c", "d", "e"};
    ASSERT_TRUE(store.UpdateRow(r));
    ASSERT_TRUE(store.DeleteRow(1));
    RawDb raw(Path());
    EXPECT_EQ(raw.Rows("select ID, speed, IQ, dtim from qncur order by ID"),
              (QStringList{"2|x'); delete from qncur;--|b|e", "3|3|3|3"}));
    ASSERT_TRUE(store.DeleteAll());
    EXPECT_EQ(raw.One("select count(*) from qncur"), QLatin1String("0"));
}

// Files that cannot serve as the log: the store says why in Chinese, and the
// file is left exactly as it was.
TEST_F(LogFile, ALockedDamagedOrForeignFileIsReportedAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(LogFile&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"not a database",
         [](LogFile& f) {
             f.WriteFile(QByteArray("this is a text file, not a log\n").repeated(200));
         },
         "数据库文件已损坏或不是数据库"},
        {"a database whose first pages were overwritten",
         [](LogFile& f) {
             f.MakeLog(50);
             QByteArray bytes = f.ReadFile();
             ASSERT_GT(bytes.size(), 4096);
             for (qsizetype i = 100; i < 4096 + 512; ++i) bytes[i] = static_cast<char>(i * 7);
             f.WriteFile(bytes);
         },
         "数据库文件已损坏或不是数据库"},
        {"a table qncur without the log's columns",
         [](LogFile& f) {
             RawDb raw(f.Path());
             ASSERT_TRUE(raw.Exec("create table qncur (ID integer primary key, name text)"));
         },
         "数据库中的表 qncur 不合用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path());
        c.make(*this);
        const QByteArray before = ReadFile();
        {
            LogStore store(Path());
            EXPECT_FALSE(store.Open());
            EXPECT_FALSE(store.isOpen());
            EXPECT_TRUE(store.errorText().startsWith(U(c.reason)))
                << store.errorText().toStdString();
            EXPECT_FALSE(store.InsertCurrentRecord("1", "1", "1", "1", "1", "1"));
            EXPECT_FALSE(store.SelectNewestFirst());
        }
        EXPECT_EQ(ReadFile(), before) << "the file is not touched";
    }
}

TEST_F(LogFile, AnotherProgramsLockIsReportedAndTheFileIsUsedOnceItIsGone) {
    // A file in the usual journal mode, held under an exclusive lock: nothing
    // can be read or written until the other program lets go.
    {
        RawDb raw(Path());
        ASSERT_TRUE(
            raw.Exec("create table qncur (ID integer primary key autoincrement, "
                     "cardid text, speed text, IQ text, IU text, IV text, dtim text)"));
    }
    RawDb other(Path());
    ASSERT_TRUE(other.Exec("begin exclusive"));
    LogStore store(Path());
    EXPECT_FALSE(store.Open());
    EXPECT_TRUE(store.errorText().startsWith(U("数据库文件被其他程序锁定")))
        << store.errorText().toStdString();
    ASSERT_TRUE(other.Exec("commit"));
    EXPECT_TRUE(store.Open()) << "usable once the lock is gone";

    // Open, then another writer holds the file: the row fails and says why.
    ASSERT_TRUE(other.Exec("begin exclusive"));
    EXPECT_FALSE(store.InsertCurrentRecord("1", "1", "1", "1", "1", "1"));
    EXPECT_TRUE(store.errorText().startsWith(U("数据库文件被其他程序锁定")))
        << store.errorText().toStdString();
    ASSERT_TRUE(other.Exec("commit"));
    EXPECT_TRUE(store.InsertCurrentRecord("1", "2", "2", "2", "2", "2"));
}

// The journal is copied back into the file beside the inserts: with rows
// coming no faster than it is copied, it is used again from its start and
// does not grow, and the file stays sound.
TEST_F(LogFile, TheJournalIsCheckpointedBesideTheInsertsAndDoesNotGrow) {
    LogStore store(Path());
    ASSERT_TRUE(store.Open());
    const QString wal = Path() + QStringLiteral("-wal");
    qint64 afterFirst = 0;
    for (int burst = 0; burst < 6; ++burst) {
        SCOPED_TRACE(burst);
        const int before = store.checkpoints();
        for (int i = 0; i < store.durability().checkpointEveryRows; ++i) {
            ASSERT_TRUE(store.InsertCurrentRecord("1", QString::number(i), "1.25", "0.75", "-0.50",
                                                  "2024-03-05 14:07:09-042 "));
        }
        QElapsedTimer waited;
        waited.start();
        while (store.checkpoints() == before && waited.elapsed() < 10000) QThread::msleep(5);
        ASSERT_GT(store.checkpoints(), before);
        if (burst == 0) afterFirst = QFileInfo(wal).size();
    }
    EXPECT_GT(afterFirst, 0);
    EXPECT_LE(QFileInfo(wal).size(), afterFirst * 3 / 2)
        << "the journal starts again instead of growing";
    RawDb raw(Path());
    EXPECT_EQ(raw.One("pragma integrity_check"), QLatin1String("ok"));
    EXPECT_EQ(raw.One("select count(*) from qncur"),
              QString::number(6 * store.durability().checkpointEveryRows));
}

TEST_F(LogFile, AFolderThatDoesNotExistIsReported) {
    LogStore store(dir.filePath(QStringLiteral("no/such/folder/qnpmsmadmindb")));
    EXPECT_FALSE(store.Open());
    EXPECT_TRUE(store.errorText().startsWith(U("无法打开数据库文件")))
        << store.errorText().toStdString();
}

// A writer killed (SIGKILL) right after its inserts returned: every row it
// was told had been written is in the file, and the file is sound.
TEST_F(LogFile, AKilledWriterLeavesEveryReportedRowAndASoundFile) {
    struct Case {
        const char* rows;  // a count, or "forever": killed while writing
        int waitFor;       // rows reported before the kill
    };
    // 1000 rows pass several checkpoints made beside the writer.
    const Case cases[] = {{"1", 1}, {"200", 200}, {"forever", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        QTemporaryDir folder;
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QStringLiteral(QNPMSM_LOG_WRITER),
                     {folder.path(), QString::fromLatin1(c.rows)});
        ASSERT_TRUE(writer.waitForStarted(10000));
        QByteArray out;
        auto reported = [&out] {
            const QList<QByteArray> lines = out.split('\n');
            long last = 0;
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {  // whole lines only
                bool ok = false;
                const long n = lines[i].toLong(&ok);
                if (ok) last = n;
            }
            return last;
        };
        const bool counted = std::strcmp(c.rows, "forever") != 0;
        while (counted ? !out.contains("done\n") : reported() < c.waitFor) {
            ASSERT_TRUE(writer.waitForReadyRead(30000))
                << "writer: " << writer.readAllStandardError().toStdString();
            out += writer.readAllStandardOutput();
        }
        writer.kill();  // SIGKILL: no handler, no clean-up, no close
        ASSERT_TRUE(writer.waitForFinished(10000));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
        out += writer.readAllStandardOutput();
        const long last = reported();
        ASSERT_GE(last, c.waitFor);

        RawDb raw(folder.filePath(QString::fromLatin1(kLogFileName)));
        ASSERT_TRUE(raw.ok());
        EXPECT_EQ(raw.One("pragma integrity_check"), QLatin1String("ok"));
        const long rows = raw.One("select count(*) from qncur").toLong();
        // One more row may have been committed before its number was printed.
        EXPECT_GE(rows, last);
        EXPECT_LE(rows, last + 1);
        EXPECT_EQ(raw.One("select count(*) from qncur where speed = cast(ID as text)"),
                  QString::number(rows))
            << "each row as written";
    }
}
