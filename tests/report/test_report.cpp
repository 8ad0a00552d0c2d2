// The report's contents and pages without a window: values made into rows
// (marks, origins, ages), the ledger of faults and drops, the PDF read back
// with poppler's pdftotext and pdffonts, and a write that fails.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/record_update.h"
#include "curves/curve_store.h"
#include "curves/curve_variables.h"
#include "report/report.h"
#include "report/report_pdf.h"
#include "support/read_only_folder.h"

using namespace qn;

namespace {

// The Chinese texts are UTF-8 literals and have to be decoded as such before they can be compared
// with the report's strings.
QString U8(const char* s) {
    return QString::fromUtf8(s);
}

// A tool's standard output; the test fails when it does not run.
QString Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // The wait also returns false when the program never started, so a missing tool ends here as
    // well as one that takes over a minute. The failure is recorded without stopping the test,
    // since a function that returns a value cannot use ASSERT; the caller gets an empty string.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed (poppler-utils installed?): "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of the PDF, in reading order, one space for every run of blanks.
QString PdfText(const QString& path) {
    // The layout option keeps the cells of a table row on one line, and "-" sends the text to
    // standard output. Only blanks and tabs are squeezed: the line breaks must survive, because
    // Line and RowText split on them.
    QString t = Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, "-"});
    return t.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
}

// The line of the text that starts with the caption (a row of the table).
QString Line(const QString& text, const QString& caption) {
    // The blank after the caption keeps a longer caption with the same beginning from matching.
    // The first match wins, and no match gives an empty string, which fails the caller's
    // comparison.
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (l.trimmed().startsWith(caption + QLatin1Char(' '))) return l.trimmed();
    return {};
}

// The lines of a table row that starts with `caption`, up to the row of `next`.
QString RowText(const QString& text, const QString& caption, const QString& next) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList row;
    for (const QString& l : lines) {
        const QString t = l.trimmed();
        // Skips everything before the row that starts with the caption. Once that row is in, lines
        // are collected until the next caption; if that one never comes, the rest of the text is
        // taken.
        if (row.isEmpty() && !t.startsWith(caption + QLatin1Char(' '))) continue;
        if (!row.isEmpty() && t.startsWith(next + QLatin1Char(' '))) break;
        row << t;
    }
    return row.join(QLatin1Char(' '));
}

// Card 1's records with the card's values set by hand.
struct Cards {
    Catalogue cat = Catalogue::Standard();
    // Writes the raw value, not the shown one, into the card's records with this name. A name that
    // matches nothing changes nothing and reports no error.
    void Set(int card, const char* name, const char* raw) {
        for (const auto& [key, rec] : cat.RowIndex(card))
            if (rec->name == name) rec->setValue(raw);
    }
};

// These are rows of the parameter grid, the keys of `origins` and of Param. They are not the group
// and subindex that Hear takes.
constexpr int kMaxVolRow = 4, kMaxCurrRow = 5, kSpTimRow = 21;

// The framework builds a new fixture for each test, so cards, ledger, origins and the temporary
// folder start fresh. Within one test they carry over from one Make to the next.
struct ReportTest : testing::Test {
    QTemporaryDir dir;
    Cards cards;
    ReportLedger ledger;
    std::map<int, ParameterOrigin> origins;
    // A fixed local time. It is turned back into local time in Make, so the printed date and time
    // are the same in whichever time zone the test runs.
    const std::int64_t now = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)).toMSecsSinceEpoch();

    // Fills in the program, time and link by hand and leaves the rest to FillReport, which works
    // from the fixture's present state. Change cards, ledger or origins first, then call this
    // again for a new report.
    CardReport Make(int card = 1) {
        CardReport r;
        r.program = QStringLiteral("qnpmsm test");
        r.made = QDateTime::fromMSecsSinceEpoch(now);
        r.link = QStringLiteral("TCP 127.0.0.1:23401");
        ReportInput in;
        in.cards = &cards.cat;
        in.card = card;
        in.ledger = &ledger;
        in.nowMs = now;
        // A row without an entry has no origin, which stands for a value that was neither verified
        // nor loaded from a file.
        in.origin = [this](int row) -> std::optional<ParameterOrigin> {
            const auto it = origins.find(row);
            if (it == origins.end()) return std::nullopt;
            return it->second;
        };
        FillReport(r, in);
        return r;
    }
    // Returns a reference into the report, so the report must outlive it. A missing row fails the
    // test and gives a static empty parameter, which keeps the reference valid.
    const ReportParameter& Param(const CardReport& r, int row) {
        for (const ReportParameter& p : r.parameters)
            if (p.row == row) return p;
        static const ReportParameter none;
        ADD_FAILURE() << "no row " << row;
        return none;
    }
    QString Pdf(const CardReport& r, const char* name = "r.pdf") {
        const QString path = dir.filePath(QString::fromUtf8(name));
        // The writer returns a reason on failure and nothing on success. The message after
        // EXPECT_FALSE is only evaluated when there is a reason, so the dereference is sound.
        // Calls with the default name write to the same path, so read each PDF before making the
        // next.
        const std::optional<QString> why = WriteReportPdf(r, path);
        EXPECT_FALSE(why) << why->toStdString();
        return path;
    }
    // A decoding of card `card`'s record at group-subindex showing `text`.
    void Hear(int card, int group, int sub, const char* text, std::int64_t at) {
        // Hands the ledger a batch of one update. The catalogue's value is left alone: `text`
        // reaches the ledger only, and Set is what changes the value held for the card.
        RecordUpdate u;
        u.card = card;
        u.group = group;
        u.subindex = sub;
        u.record = cards.cat.ByAddress(card, group, sub);
        u.text = text;
        u.arrivedMs = at;
        ledger.Heard({u}, at);
    }
};

}  // namespace

TEST_F(ReportTest, EveryParameterAndLiveValueIsInThePdfWithTheCardAndTheFontsEmbedded) {
    cards.Set(1, "maxcurr", "17");
    cards.Set(1, "motindex", "1");
    // Every record heard but one live value (外部电流, 10-3).
    for (const auto& [key, rec] : cards.cat.RowIndex(1))
        if (!(rec->group == 10 && rec->subindex == 3))
            Hear(1, rec->group, rec->subindex, "0", now - 2500);
    const CardReport r = Make();
    // The counts are asserted first, since the loops below would pass without checking anything if
    // a list were empty.
    ASSERT_EQ(r.parameters.size(), 21u);
    ASSERT_EQ(r.live.size(), 22u);
    EXPECT_EQ(r.cardNumber, QStringLiteral("1"));
    EXPECT_EQ(r.cardVersion, QStringLiteral("101"));

    const QString path = Pdf(r);
    const QString text = PdfText(path);
    for (const ReportParameter& p : r.parameters) {
        const QString line = Line(text, p.caption);
        // The blank after the value makes the match end there: a row showing 170 would not pass
        // for 17.
        EXPECT_TRUE(line.startsWith(p.caption + QLatin1Char(' ') + p.value + QLatin1Char(' ')))
            << p.caption.toStdString() << " | " << line.toStdString();
    }
    // Live captions after the live heading: 控制模式 is a parameter too.
    const QString liveText = text.mid(text.indexOf(U8("\n实时数据")));
    for (const ReportLive& l : r.live) {
        const QString line = Line(liveText, l.caption);
        // One never heard shows no value: what the grid holds is the program's default.
        const bool heard = l.caption != U8("外部电流");
        // The age is the report's time less the arrival, here 2500 ms, printed as 2.5 秒. The value
        // never heard has a dash in place of the number and a note in place of the age.
        const QString want = heard ? l.caption + QLatin1Char(' ') + l.value + QLatin1Char(' ') +
                                         l.unit + U8(" 2.5 秒")
                                   : l.caption + U8(" — mA 本次未收到");
        EXPECT_EQ(line, want);
    }
    EXPECT_TRUE(text.contains(U8("卡1 调试报告")));
    EXPECT_TRUE(text.contains(U8("卡1 · 2026-03-05 14:07:09"))) << "the footer";
    // Only the text up to the total is matched, so the number of pages may change without failing
    // this.
    EXPECT_TRUE(text.contains(U8("第 1 页，共 ")));
    EXPECT_TRUE(text.contains(QStringLiteral("TCP 127.0.0.1:23401")));

    // A4, every font in the file embedded.
    EXPECT_TRUE(Tool(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("(A4)")));
    const QStringList fonts =
        Tool(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(fonts.size(), 3) << "a header and at least one font";
    // The first two lines of the pdffonts output are the column names and a rule of dashes.
    for (const QString& f : fonts.mid(2)) {
        const QStringList cols = f.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 5) << f.toStdString();
        // The columns are counted from the end because a font type such as "CID TrueType" contains
        // a blank and shifts those after it. The last five are embedded, subset, unicode and the
        // two numbers of the object ID.
        EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << "embedded: " << f.toStdString();
    }
}

TEST_F(ReportTest, EachValueSaysWhetherItWasVerifiedReadOrLoadedAndWhereItLies) {
    const QDateTime verified = QDateTime::fromMSecsSinceEpoch(now - 60000);
    struct Case {
        const char* what;
        const char* raw;  // maxcurr on the card (stated range A<30)
        std::optional<ParameterOrigin> origin;
        const char* says;  // in the origin column
        const char* notSays;
        bool outside;
    };
    const QString sha(64, QLatin1Char('a'));
    // An origin counts only while its value is still the card's. Verified at 20 with 20 on the
    // card says verified, but with 21 it falls back to merely read; the file's 20 against 22 does
    // the same. When a file and a verify both apply, the file is named.
    const std::vector<Case> cases = {
        {"only read", "15", std::nullopt, "已读出", "已校验", false},
        {"verified", "20", ParameterOrigin{verified, true, "20", {}, {}, {}}, "写入后已校验 ",
         "已读出", false},
        {"verified, then the card changed", "21", ParameterOrigin{verified, true, "20", {}, {}, {}},
         "已读出", "已校验", false},
        {"read back different", "15", ParameterOrigin{verified, false, "15", {}, {}, {}},
         "写入后校验不一致", "已校验", false},
        {"from a file, then verified", "20",
         ParameterOrigin{verified, true, "20", U8("卡1.qnp"), sha, "20"}, "来自文件 卡1.qnp", "",
         false},
        {"a file's value the card no longer holds", "22",
         ParameterOrigin{{}, false, {}, U8("卡1.qnp"), sha, "20"}, "已读出", "来自文件", false},
        {"outside the stated range", "31", std::nullopt, "（超出范围）", "", true},
        {"at the edge of the range (below 30)", "30", std::nullopt, "（超出范围）", "", true},
        {"inside the range", "29", std::nullopt, "已读出", "（超出范围）", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cards.Set(1, "maxcurr", c.raw);
        // Without this the origin of the case before would stay in the map and be used for a case
        // that has none.
        origins.clear();
        if (c.origin) origins[kMaxCurrRow] = *c.origin;
        const CardReport r = Make();
        // The mark depends on the value, not on where it came from. The limit itself is outside:
        // with A<30, 29 is within and 30 is not.
        EXPECT_EQ(Param(r, kMaxCurrRow).outside, c.outside);
        const QString text = PdfText(Pdf(r));
        // The origin column may wrap: the row and the lines under it, up to the next row.
        const QString row = RowText(text, Param(r, kMaxCurrRow).caption, Param(r, 6).caption);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_TRUE(row.contains(U8(c.says))) << row.toStdString();
        // An empty string means that the case has nothing to rule out. It has to be skipped, as
        // every text contains the empty string.
        if (*c.notSays) {
            EXPECT_FALSE(row.contains(U8(c.notSays))) << row.toStdString();
        }
        // The file's hash once, under the table, while a value still comes from it.
        const bool fromFile = U8(c.says).startsWith(U8("来自文件"));
        // The 64 characters of the hash may be broken over lines, so all white space is removed
        // before the search. That is done on a copy, because the text is needed unchanged below.
        EXPECT_EQ(QString(text)
                      .remove(QRegularExpression(QStringLiteral("\\s")))
                      .contains(U8("参数文件卡1.qnp的SHA-256：") + sha),
                  fromFile);
        // The count of 1 also relies on the other standard values lying within their ranges.
        EXPECT_EQ(text.contains(U8("1 个参数超出单位栏所写的建议范围")), c.outside);
    }
}

TEST_F(ReportTest, FaultsAreTheCodesACardBeganToReportAndDropsAreKeptForEveryCard) {
    // A fault is entered when the code goes from 0 to 2, not for each report of it: here at -8000
    // and -5000. The last code is kept for each card, so card 2's 5 does not make card 1's next
    // report look new.
    Hear(1, 10, 1, "0", now - 9000);
    Hear(1, 10, 1, "2", now - 8000);
    Hear(1, 10, 1, "2", now - 7000);  // the same fault, still reported: once
    Hear(2, 10, 1, "5", now - 6500);  // another card's
    Hear(1, 10, 1, "0", now - 6000);
    Hear(1, 10, 1, "2", now - 5000);  // back after it cleared: again
    // A drop names no card, as the link is common to them. It also ends the memory of the last
    // code: otherwise the 2 at -3000 would only repeat the one at -5000, and two faults would be
    // listed, not three.
    ledger.LinkDropped(now - 4000, U8("网络连接断开"));
    Hear(1, 10, 1, "2", now - 3000);  // reported again after the link came back
    const CardReport r = Make();
    ASSERT_EQ(r.faults.size(), 3u);
    for (const ReportEvent& e : r.faults) EXPECT_EQ(e.what, U8("故障码 2：U相过流保护"));
    EXPECT_EQ(r.faults[0].at.toMSecsSinceEpoch(), now - 8000);
    EXPECT_EQ(r.faults[1].at.toMSecsSinceEpoch(), now - 5000);
    EXPECT_EQ(r.faults[2].at.toMSecsSinceEpoch(), now - 3000);
    ASSERT_EQ(r.drops.size(), 1u);

    const QString text = PdfText(Pdf(r));
    EXPECT_EQ(text.count(U8("故障码 2：U相过流保护")), 3);
    EXPECT_FALSE(text.contains(U8("故障码 5"))) << "card 2's fault is not card 1's";
    EXPECT_TRUE(text.contains(U8("网络连接断开")));
    // The drop is printed to the second: four seconds before 14:07:09 is 14:07:05.
    EXPECT_TRUE(text.contains(QDateTime::fromMSecsSinceEpoch(now - 4000)
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
}

TEST_F(ReportTest, TheCurvesCoverTheWindowShownWithAGapWhereTheValuesWentStale) {
    CurveStore store;
    const int speed = *CurveVariableAt(16, 1);
    const int iq = *CurveVariableAt(15, 1);
    // The curves have a time base of their own, passed as curvesNowMs and unrelated to the
    // fixture's `now`.
    const std::int64_t t0 = 1'000'000;
    // One sample a second, both ends included, makes 121. The speed rises by 25 a second and meets
    // the constant 1500 at second 60, so there is no jump.
    for (int s = 0; s <= 120; ++s) {
        store.Add(1, speed, t0 + s * 1000, s < 60 ? 25.0 * s : 1500);
        store.Add(1, iq, t0 + s * 1000, 1.5);
        // The break falls between the samples at 90 and 91 s, inside the window of 60 to 120 s, so
        // it takes no sample away.
        if (s == 90) store.Break(1, t0 + s * 1000 + 500);
    }
    // Built here and not by Make, which passes no curves. No ledger or origin is given either, and
    // FillReport has to do without them.
    ReportInput in;
    in.cards = &cards.cat;
    in.card = 1;
    in.curves = &store;
    in.curvesNowMs = t0 + 120'000;
    in.curveSeconds = 60;
    CardReport r;
    FillReport(r, in);
    ASSERT_FALSE(r.curves.empty());
    // Gives a pointer into r.curves, or null when no curve has the title. It holds only while that
    // list is left unchanged.
    const auto named = [&](const char* title) -> const ReportCurve* {
        for (const ReportCurve& c : r.curves)
            if (c.title == U8(title)) return &c;
        return nullptr;
    };
    const ReportCurve* s = named("转速");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->speedAxis);
    for (const char* other : {"内核温度", "母线电压"})
        EXPECT_FALSE(named(other)) << "only speed and currents: " << other;
    // Samples were added for the speed and one current only, yet three currents are expected: a
    // curve without points is still listed.
    EXPECT_TRUE(named("Iq电流") && named("U相电流") && named("母线电流"));
    int points = 0, gaps = 0;
    for (const auto& [t, v] : s->points) {
        // A gap is an entry whose value is NaN. It is counted apart and its time is not checked;
        // the times of real points are seconds from the start of the window, 0 to 60.
        if (std::isnan(v)) {
            ++gaps;
            continue;
        }
        ++points;
        EXPECT_GE(t, 0);
        EXPECT_LE(t, 60);
    }
    EXPECT_EQ(points, 61) << "the last 60 s, both ends";
    EXPECT_EQ(gaps, 1);

    // The JSON the command line hands over gives back the same report.
    const std::optional<CardReport> back = ReportFromJson(ReportToJson(r));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->curves.size(), r.curves.size());
    // The sizes include the gap marks. JSON has no NaN, so a gap needs a form of its own there to
    // come back as an entry.
    EXPECT_EQ(back->curves[0].points.size(), r.curves[0].points.size());
    EXPECT_EQ(back->curveSeconds, 60);
    EXPECT_FALSE(ReportFromJson("{\"card\": 9}")) << "no such card";
    EXPECT_FALSE(ReportFromJson("not json"));

    const QString text = PdfText(Pdf(r));
    EXPECT_TRUE(text.contains(U8("最近 60 秒")));
    // The printed count leaves the gap out: the curve holds 62 entries, 61 values and one gap.
    EXPECT_TRUE(text.contains(U8("转速 (R/M) 61 个点")));
}

TEST_F(ReportTest, AWriteThatFailsLeavesNoFileAndSaysWhy) {
    const CardReport r = Make();
    const QString path = dir.filePath(QStringLiteral("missing/r.pdf"));
    const std::optional<QString> why = WriteReportPdf(r, path);
    ASSERT_TRUE(why);
    EXPECT_FALSE(why->isEmpty());
    EXPECT_TRUE(why->contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
        << "in Chinese: " << why->toStdString();
    // The folder "missing" was never made, and the writer must neither create it nor leave a
    // partial file behind.
    EXPECT_FALSE(QFileInfo::exists(path));
    // An existing file in a folder nobody may write stays as it was.
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString kept = folder + QStringLiteral("/kept.pdf");
    {
        // The inner block closes the file, and so flushes it, before the folder is locked and the
        // contents are read back.
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    {
        test::ReadOnlyFolder locked(folder);
        // This has to hold before the write is tried: in a folder that still takes files, a
        // refusal could not be expected and kept.pdf would be replaced.
        ASSERT_TRUE(locked.ok());
        const std::optional<QString> refused = WriteReportPdf(r, kept);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->isEmpty());
    }
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused write must not have truncated or replaced the file, so the three old bytes are
    // still all it holds.
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("kept.pdf")})
        << "no temporary file left";
}
