// "生成报告" on the real window against qnpmsm-sim over loopback TCP: a card
// loaded from a parameter file and verified, the details box (which leaves
// the window usable), the PDF read back with pdftotext in both languages,
// and the refusal of a card not read since the link opened.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <memory>
#include <vector>

#include "app/mainu.h"
#include "app/translations.h"
#include "files/utf8.h"
#include "grids/grids_ui.h"
#include "paramset/parameter_sets.h"
#include "station/card_model.h"
#include "support/pdf_text.h"
#include "support/sim_peer.h"
#include "support/window_fixture.h"

using namespace qn;
using namespace qn::test;

namespace {

using qn::test::PdfText;

// Row numbers in the parameter grid, used both for Cell() and for the catalogue's ByRow(). The
// test leans on how they are grouped: kMotPolar shares a group with kMaxCurr, the value that is
// changed and sent, while kSpTim belongs to a group the send does not write. Moving a row in the
// catalogue means changing these too.
constexpr int kMotPolar = 3, kMaxCurr = 5, kSpTim = 21, kVersion = 1;

// A real window on its own simulator, with the file dialogs answered from savePath and openPath.
// Both are read when the window asks, not when Open() runs, so a test sets the path just before
// the click that needs it and may use savePath first for a parameter file and then for a PDF.
struct ReportWindow : WindowFixture {
    std::unique_ptr<SimPeer> sim;
    std::unique_ptr<Tmainfrm> w;
    QString savePath;  // what the save dialog answers
    QString openPath;
    // The translators Install() added. TearDown() deletes them but leaves the pointers here, so
    // whoever calls it by hand must clear the list before it runs again.
    std::vector<QTranslator*> installed;

    void TearDown() override {
        // The window goes before the translators, so it is never told of a language change while
        // it is being taken down.
        if (w) w->close();
        w.reset();
        for (QTranslator* t : installed) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    // Finds what InstallTranslations added by comparing the application's direct translator
    // children before and after the call. Call it before Open(), so that the window is built with
    // the translated texts.
    void Install(Language language) {
        const auto before = qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
        InstallTranslations(*qApp, language);
        for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly))
            if (!before.contains(t)) installed.push_back(t);
    }

    void Open() {
        sim = std::make_unique<SimPeer>();
        ASSERT_TRUE(sim->up()) << "qnpmsm-sim did not start";
        WriteLoopbackIni(sim->port());
        Tmainfrm::Options o;
        o.settingsPath = IniPath();
        o.decimalSeparator = '.';
        o.prompter = std::make_unique<RecordingPrompter>(prompts);
        o.logFolder = dir.path();
        o.choosePath = [this](const QString&, const QString&, const QString&, PathChosen chosen) {
            // As the real dialog: the answer comes later, from the event loop.
            if (savePath.isEmpty()) return;
            // The path is copied into the timer's callback, so changing savePath after the click
            // does not alter an answer already on its way. The window is the timer's context: once
            // it is destroyed, the answer is dropped.
            QTimer::singleShot(0, w.get(), [p = savePath, chosen] { chosen(p); });
        };
        // Unlike the save path, this answer is given within the click itself, which is why a test
        // may check the grid straight after clicking load.
        o.chooseOpenPath = AnswerAtOnce(
            [this](const QString&, const QString&, const QString&) { return openPath; });
        w = std::make_unique<Tmainfrm>(std::move(o));
        // With card 1 unticked the automatic refresh has nothing to ask of it, and the frames a
        // test counts come from its own clicks.
        w->ui().CheckBox[1]->setChecked(false);
        w->show();
        // The connect action saves the settings once the link is up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadIni().contains("[comset]"); }, 10000));
    }
    QTableWidget& Grid(int card) { return *w->ParameterGrid(card); }
    // Card 1's grid only. The value column is the default; column 1 holds the caption.
    QString Cell(int row, int col = kColValue) { return CellText(Grid(1), row, col); }
    QString SetStatus() const {
        return w->ui().csztxt[1]->toolTip().section(QLatin1Char('\n'), 0, 0);
    }

    // Asks for everything and returns once each parameter of card 1 has been reported. A report is
    // refused without this.
    void ReadAll() {
        QTest::mouseClick(w->ui().Button[4], Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->parameterSets().AllRead(1); }, 5000));
    }
    // Null when no details box exists, which the refusal test relies on.
    QDialog* Details() { return w->findChild<QDialog*>(QStringLiteral("reportDetails")); }
};

}  // namespace

// Card 1 loaded from a file and verified, then reported: every parameter's
// caption and value, the card, the verify marks and the file's hash, in
// each language.
TEST_F(ReportWindow, AReportOfAVerifiedCardHoldsEveryValueAndSaysHowItGotThere) {
    struct Lang {
        Language language;
        const char* title;     // the report's heading
        const char* verified;  // the origin of a value written and read back
        const char* read;      // of a value only read
        const char* fromFile;
        const char* card;    // in the footer
        const char* params;  // the headings around the parameters' table
        const char* live;
    };
    const Lang langs[] = {
        {Language::Chinese(), "卡1 调试报告", "写入后已校验", "已读出", "来自文件 card1.qnp",
         "卡1 · ", "参数（从卡读出）", "实时数据"},
        {Language::English(), "Card 1 commissioning report", "Verified after writing", "Read",
         "From file card1.qnp", "Card 1 · ", "Parameters (read from the card)", "Live data"},
    };
    for (const Lang& lang : langs) {
        SCOPED_TRACE(lang.title);
        if (lang.language == Language::English()) Install(Language::English());
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(ReadAll());

        // A set saved from the card, one value changed, loaded and sent: verified.
        const QString file = dir.filePath(QStringLiteral("card1.qnp"));
        savePath = file;
        QTest::mouseClick(w->ui().bccsbtn[1], Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(file); }, 5000));
        QByteArray set;
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            set = f.readAll();
        }
        // The leading newline makes the match start at a line's beginning. It is not part of what
        // is replaced: with it at 40 and the next newline at 57, the 16 characters from 41 are
        // exchanged and both newlines stay.
        const qsizetype at = set.indexOf("\n2-2 ");
        ASSERT_GE(at, 0);
        set.replace(at + 1, set.indexOf('\n', at + 1) - at - 1, "2-2 maxcurr = 20");
        {
            // The inner scope closes the file, which flushes it, before the window opens it to
            // load.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(set);
        }
        openPath = file;
        QTest::mouseClick(w->ui().zrcsbtn[1], Qt::LeftButton);
        // Loading only fills the grid; the values go to the card with the click on Button[3]
        // below.
        ASSERT_EQ(Cell(kMaxCurr), QStringLiteral("20"));
        QTest::mouseClick(w->ui().Button[3], Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // From grid row to catalogue record, then by group and subindex to the card
                // model's own row. The time stays 0 until the written value has been read back and
                // matched.
                const CardModel& m = *w->cardModel(1);
                const TQNvarobj* rec = w->catalogue().ByRow(1, kMaxCurr, kParameter);
                return m.At(m.RowOf(rec->group, rec->subindex)).verifiedAtMs != 0;
            },
            8000));

        // The details box stands beside the window: 全部停止 still works.
        // No suffix typed; one file per language.
        savePath = dir.filePath(lang.language == Language::English() ? QStringLiteral("report-en")
                                                                     : QStringLiteral("report-zh"));
        QTest::mouseClick(w->ui().scbgbtn[1], Qt::LeftButton);
        QDialog* box = Details();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Counted before the click, so the four frames waited for are one stop for each card.
        const std::size_t beforeStop = sim->Count();
        QTest::mouseClick(w->ui().qbtzbtn, Qt::LeftButton);
        EXPECT_TRUE(sim->WaitFor(beforeStop + 4)) << "全部停止 reached the cards";
        box->findChild<QLineEdit*>(QStringLiteral("reportOperator"))->setText(qn::U("张工"));
        box->findChild<QLineEdit*>(QStringLiteral("reportSite"))->setText(qn::U("三号机"));
        box->findChild<QPlainTextEdit*>(QStringLiteral("reportNotes"))
            ->setPlainText(qn::U("试车正常"));
        box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // "report-en" must come out as "report-en.pdf". A name of its own for each language keeps
        // the wait below from being met by the file of the earlier pass.
        const QString pdf = savePath + QStringLiteral(".pdf");
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(pdf); }, 10000));
        EXPECT_TRUE(w->ui().zttxt->text().contains(pdf)) << w->ui().zttxt->text().toStdString();
        EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(QLatin1Char('|')).toStdString();

        const QString text = PdfText(pdf);
        EXPECT_TRUE(text.contains(QString::fromUtf8(lang.title))) << text.left(400).toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(lang.card)));
        for (const char* typed : {"张工", "三号机", "试车正常"})
            EXPECT_TRUE(text.contains(qn::U(typed)));
        // Only the text between the two headings is searched, since a caption may also turn up
        // elsewhere in the report.
        const qsizetype from = text.indexOf(QString::fromUtf8(lang.params));
        const qsizetype to = text.indexOf(QString::fromUtf8(lang.live), from);
        ASSERT_TRUE(from >= 0 && to > from) << text.toStdString();
        const QStringList lines = text.mid(from, to - from).split(QLatin1Char('\n'));
        // A row of the table and the lines its last column wraps onto.
        auto row = [&](int r) {
            // The space after a caption keeps "Kp" from matching a line that starts with "Kp2".
            // Collecting ends at a blank line or at the next row's caption; the last row has no
            // next one and ends at a blank line or with the slice. A caption that is not found
            // gives an empty string, which fails the checks below.
            const QString caption = Cell(r, 1);
            const QString next = r + 1 < Grid(1).rowCount() ? Cell(r + 1, 1) : QString();
            QStringList out;
            for (const QString& l : lines) {
                const QString t = l.trimmed();
                if (out.isEmpty() && !t.startsWith(caption + QLatin1Char(' '))) continue;
                if (!out.isEmpty() &&
                    (t.isEmpty() || (!next.isEmpty() && t.startsWith(next + QLatin1Char(' ')))))
                    break;
                out << t;
            }
            return out.join(QLatin1Char(' '));
        };
        for (int r = 1; r < Grid(1).rowCount(); ++r) {
            const QString line = row(r);
            // The space after the value matters as well: an expected 20 must not pass on a printed
            // 200.
            EXPECT_TRUE(line.trimmed().startsWith(Cell(r, 1) + QLatin1Char(' ') + Cell(r) +
                                                  QLatin1Char(' ')))
                << Cell(r, 1).toStdString() << " | " << line.toStdString();
        }
        EXPECT_TRUE(row(kMaxCurr).contains(QString::fromUtf8(lang.verified)))
            << row(kMaxCurr).toStdString();
        EXPECT_TRUE(row(kMaxCurr).contains(QString::fromUtf8(lang.fromFile)))
            << row(kMaxCurr).toStdString();
        EXPECT_TRUE(row(kMotPolar).contains(QString::fromUtf8(lang.verified)))
            << "the other values of the group written are read back too";
        EXPECT_TRUE(row(kSpTim).contains(QString::fromUtf8(lang.read)))
            << "a group not written is only read: " << row(kSpTim).toStdString();
        EXPECT_TRUE(row(kSpTim).contains(QString::fromUtf8(lang.fromFile)))
            << "and holds the file's value";
        EXPECT_TRUE(row(kVersion).contains(QString::fromUtf8(lang.read)))
            << row(kVersion).toStdString();
        // Guards against a report that puts the verify mark on every row.
        EXPECT_FALSE(row(kVersion).contains(QString::fromUtf8(lang.verified)));
        // The hash of the file as it was loaded.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file has not been touched since it was loaded, so hashing it now gives the expected
        // 64 hex digits.
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        // (the hash may wrap in its column)
        EXPECT_TRUE(QString(text).remove(QRegularExpression(QStringLiteral("\\s"))).contains(sha));

        // The details are remembered for the next report of the run.
        savePath.clear();
        // With savePath empty the save dialog would never answer, so this second box cannot lead
        // to a file.
        QTest::mouseClick(w->ui().scbgbtn[1], Qt::LeftButton);
        QDialog* again = Details();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->findChild<QLineEdit*>(QStringLiteral("reportOperator"))->text(),
                  qn::U("张工"));
        again->reject();
        // Ends this language's window and translators by hand, so the next pass starts afresh.
        TearDown();
        // The test framework calls TearDown() once more after the test; pointers left here would
        // be deleted twice.
        installed.clear();
    }
}

TEST_F(ReportWindow, ACardNotReadSinceTheLinkOpenedGetsNoReport) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Set although no file is expected: with an empty path none could be written, and the last
    // check would prove nothing.
    savePath = dir.filePath(QStringLiteral("r.pdf"));
    QTest::mouseClick(w->ui().scbgbtn[1], Qt::LeftButton);
    EXPECT_FALSE(Details()) << "no box: nothing to report";
    ASSERT_EQ(prompts->told.size(), 1);
    EXPECT_TRUE(prompts->told[0].contains(qn::U("请先刷新全部"))) << prompts->told[0].toStdString();
    EXPECT_TRUE(w->ui().zttxt->text().contains(qn::U("请先刷新全部")));

    // Read, then the link reopened while the box was open: still no report.
    ASSERT_NO_FATAL_FAILURE(ReadAll());
    QTest::mouseClick(w->ui().scbgbtn[1], Qt::LeftButton);
    QDialog* box = Details();
    ASSERT_TRUE(box);
    QTest::mouseClick(w->ui().scbgbtn[1], Qt::LeftButton);
    EXPECT_EQ(w->findChildren<QDialog*>(QStringLiteral("reportDetails")).size(), 1)
        << "a second click brings the open box forward";
    // Stands in for the link reopening: the values read are forgotten while the link itself stays
    // up. The box was allowed to open, so the refusal has to come from a second check made on OK.
    w->parameterSets().ForgetReports();
    box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // Two in all: the refusal at the first click and this one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts->told.size() == 2; }, 5000));
    EXPECT_TRUE(prompts->told[1].contains(qn::U("请先刷新全部")));
    // The save dialog's answer comes through the event loop, so a file written in spite of the
    // refusal needs a moment to appear.
    QTest::qWait(100);
    EXPECT_FALSE(QFileInfo::exists(savePath));
}
