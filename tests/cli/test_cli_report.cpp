// qnpmsm-cli report against qnpmsm-sim over loopback TCP: the PDF (drawn by
// qnpmsm-report beside it) read back with pdftotext holds what `params`
// reads from the same card; a card that does not answer, a place that
// cannot be written and a missing --out leave no file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "files/utf8.h"
#include "support/pdf_text.h"
#include "support/sim_process.h"

using namespace qn::test;

namespace {

// Runs the real command line program against a simulated card and checks the PDF report it leaves,
// or that it leaves none. Cli starts one run and collects its exit code and output; the CliReport
// fixture owns the temporary folder and the simulator. Start has to come before Tcp, which builds
// the link option from the simulator's port. The first test compares the PDF's text with a params
// run on the same card, and the second goes through the failures by exit code, message and the
// files left behind.
struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun Cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(QNPMSM_CLI), args);
    CliRun r;
    if (!p.waitForFinished(30000)) {
        // A hung run is killed and waited for, so it does not outlive the call; the code stays -1
        // and the error says why.
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("(did not end within 30 s)");
        return r;
    }
    // An exit code means something only after a normal end, so a crash is reported as -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

using qn::test::PdfText;

struct CliReport : testing::Test {
    QTemporaryDir dir;
    SimProcess sim;
    void Start(QStringList args = {}) {
        // ASSERT leaves only this function, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(sim.Start(args << QStringLiteral("--noise") << QStringLiteral("0")));
    }
    QStringList Tcp() const {
        return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort)};
    }
};

}  // namespace

TEST_F(CliReport, TheReportHoldsWhatTheCardReportsWithTheDetailsGiven) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString pdf = dir.filePath(qn::U("卡1报告.pdf"));
    const CliRun r = Cli(Tcp() << QStringLiteral("report") << QStringLiteral("1")
                               << QStringLiteral("--out") << pdf << QStringLiteral("--operator")
                               << qn::U("李工") << QStringLiteral("--site=一号线")
                               << QStringLiteral("--notes") << qn::U("出厂检验"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(pdf)) << r.out.toStdString();
    const CliRun params = Cli(Tcp() << QStringLiteral("params") << QStringLiteral("1"));
    ASSERT_EQ(params.code, 0) << params.err.toStdString();

    const QString text = PdfText(pdf);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int rows = 0;
    // params: key, name, caption, value, unit.
    for (const QString& line : params.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Keeps only parameter rows: their first cell is a key with a hyphen, such as 2-0,
        // followed by at least name, caption and value.
        if (cells.size() < 4 || !cells[0].contains(QLatin1Char('-'))) continue;
        ++rows;
        // The blank at the end closes the value, so a 5 in params is not satisfied by a 50 in the
        // report.
        const QString want = cells[2] + QLatin1Char(' ') + cells[3] + QLatin1Char(' ');
        bool found = false;
        for (const QString& l : lines) found = found || l.trimmed().startsWith(want);
        EXPECT_TRUE(found) << want.toStdString();
    }
    // Without this count, a params run that printed no rows would pass the loop above.
    EXPECT_EQ(rows, 21);
    for (const char* s : {"卡1 调试报告", "李工", "一号线", "出厂检验", "卡1 · ", "第 1 页"})
        EXPECT_TRUE(text.contains(qn::U(s))) << s;
    EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort)));
    EXPECT_EQ(text.count(qn::U("已读出")), 21) << "nothing was written in this run";
    EXPECT_FALSE(text.contains(qn::U("已校验")));
    EXPECT_TRUE(text.contains(qn::U("本次运行没有曲线")));
    EXPECT_FALSE(text.contains(qn::U("本次未收到"))) << "every live value was read just now";
}

TEST_F(CliReport, NoReportWithoutTheCardsValuesOrAPlaceToWriteIt) {
    // Only card 1 is simulated, so card 2 gives the case of a card that does not answer.
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--cards"), QStringLiteral("1")}));
    struct Case {
        const char* what;
        QStringList args;  // after the link
        QString out;       // where the file would be
        int code;
        const char* says;
    };
    // The parent folders are missing as well, and the program has to report that instead of
    // creating them.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/r.pdf"));
    const Case cases[] = {
        {"a card that does not answer",
         {"report", "2", "--out", dir.filePath("r2.pdf")},
         dir.filePath("r2.pdf"),
         5,
         "没有生成报告"},
        {"a folder that is not there",
         {"report", "1", "--out", missing},
         missing,
         4,
         "qnpmsm-cli: 报告未生成：文件夹不存在（"},
        {"no --out", {"report", "1"}, {}, 2, "缺少 --out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = Cli(Tcp() + c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(qn::U(c.says))) << r.err.toStdString();
        // The case without --out names no file, so there is no path to look for.
        if (!c.out.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.out));
        }
    }
    // Hidden files are listed too, so a temporary file with a leading dot would also be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{})
        << "no file and no temporary file left";
}
