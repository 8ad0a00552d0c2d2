// The window in each of its languages: the texts it shows come from the
// translation when the program installed it at start (--lang en), and stay
// the Chinese originals without one; in both languages the window fits a
// 1024 x 768 screen and no control cuts its text.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <functional>
#include <vector>

#include "app/translations.h"
#include "support/window_fixture.h"
#include "support/window_layout.h"

using namespace qn;
using namespace qn::test;

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// The program's translators as installed at start, taken out after the test
// so that the other tests of this program see the Chinese originals.
struct LanguageWindow : WindowFixture {
    std::vector<QTranslator*> installed;

    void Install(Language language) {
        const auto before = qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
        InstallTranslations(*qApp, language);
        for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly))
            if (!before.contains(t)) installed.push_back(t);
    }
    void Uninstall() {
        for (QTranslator* t : installed) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        installed.clear();
    }
    void TearDown() override { Uninstall(); }

    // No link opens: the window is only looked at.
    std::unique_ptr<Tmainfrm> MakeQuietWindow() {
        WriteIni("[ipset]\nsvrip=127.0.0.1\n[conselect]\nusecom=0\nuseip=0\n");
        auto w = MakeWindow();
        w->show();
        QApplication::processEvents();
        return w;
    }
};

QString Cell(const QTableWidget* grid, int row, int col) {
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text() : QString();
}

// Texts from every kind of place: the design, the grids (their titles and
// the catalogue's captions), the curve and log pages, status lines and
// messages composed by the parts without Qt.
struct Shown {
    const char* what;
    std::function<QString(Tmainfrm&, PromptLog&)> text;
    const char* chinese;
    const char* english;
};

const std::vector<Shown>& ShownTexts() {
    static const std::vector<Shown> cases = {
        {"a button", [](Tmainfrm& w, PromptLog&) { return w.ui().Button[3]->text(); }, "发送修改",
         "Send changes"},
        {"a parameter set's button",
         [](Tmainfrm& w, PromptLog&) { return w.ui().zrcsbtn[2]->text(); }, "载入参数", "Load set"},
        {"a tab", [](Tmainfrm& w, PromptLog&) { return w.ui().PageControl1->tabText(1); },
         "设备参数", "Parameters"},
        {"a group box", [](Tmainfrm& w, PromptLog&) { return w.ui().GroupBox[6]->title(); },
         "串口设置", "Serial port"},
        {"a combo item", [](Tmainfrm& w, PromptLog&) { return w.ui().kzmscmb->itemText(2); },
         "2电流控制", "2 Current"},
        {"a tool tip", [](Tmainfrm& w, PromptLog&) { return w.ui().qbtzbtn->toolTip(); },
         "立即向卡1至卡4发送停止命令（F12）", "Send stop to cards 1 to 4 now (F12)"},
        {"a grid's column title",
         [](Tmainfrm& w, PromptLog&) { return Cell(w.ui().StringGrid[5], 0, 1); }, "参数",
         "Parameter"},
        {"a catalogue caption in a live grid",
         [](Tmainfrm& w, PromptLog&) { return Cell(w.ui().StringGrid[1], 5, 1); }, "转速", "Speed"},
        {"a catalogue caption in a parameter grid",
         [](Tmainfrm& w, PromptLog&) { return Cell(w.ui().StringGrid[8], 12, 1); }, "控制参数",
         "Setpoint"},
        {"the log page's column title",
         [](Tmainfrm& w, PromptLog&) {
             return w.ui().DBGrid1->model()->headerData(1, Qt::Horizontal).toString();
         },
         "卡编号", "Card"},
        {"a status line", [](Tmainfrm& w, PromptLog&) { return w.ui().cktstxt->text(); },
         "串口未打开", "Port closed"},
        {"a message of the window",
         [](Tmainfrm& w, PromptLog& p) {
             QTest::mouseClick(w.ui().Button[3], Qt::LeftButton);  // "发送修改", nothing changed
             return p.told.value(0);
         },
         "没有数据修改！", "No changes to send!"},
        {"a refusal of a typed value",
         [](Tmainfrm& w, PromptLog& p) {
             w.ui().kzcsed->setText(QStringLiteral("12.5"));  // speed mode takes whole numbers
             QTest::mouseClick(w.ui().Button[23], Qt::LeftButton);
             return p.told.value(0);
         },
         "控制参数必须是整数（-32768 到 32767 RPM），命令未发送！",
         "Setpoint: whole numbers only (-32768 to 32767 RPM); command not sent!"},
    };
    return cases;
}

}  // namespace

TEST_F(LanguageWindow, EnglishWhenTheProgramsTranslationIsInstalled) {
    Install(Language::English());
    for (const Shown& c : ShownTexts()) {
        SCOPED_TRACE(c.what);
        prompts->told.clear();
        auto w = MakeQuietWindow();
        EXPECT_EQ(c.text(*w, *prompts).toStdString(), c.english);
    }
}

TEST_F(LanguageWindow, ChineseWithoutATranslation) {
    for (const Shown& c : ShownTexts()) {
        SCOPED_TRACE(c.what);
        prompts->told.clear();
        auto w = MakeQuietWindow();
        EXPECT_EQ(c.text(*w, *prompts), U(c.chinese));
    }
}

// The window as a 1024 x 768 screen shows it, in each language: a picture of
// every page (window-<lang>-page<n>.png in the test's folder, to look at),
// the window scrolls rather than grows, and every text has room: each label
// and button as wide and high as its text needs, clear of its neighbours and
// inside its box, every grid title and caption inside its column.
TEST_F(LanguageWindow, FitsA1024By768ScreenWithNoTextCut) {
    struct Case {
        const char* code;
        bool english;
    };
    const Case cases[] = {{"zh", false}, {"en", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.english) Install(Language::English());
        auto w = MakeQuietWindow();
        w->resize(1008, 729);  // a 1024 x 768 screen less the frame
        QApplication::processEvents();
        auto* scroll = w->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        EXPECT_EQ(w->size(), QSize(1008, 729));
        const QString shotFolder = QDir::current().absolutePath();
        for (int page = 0; page < w->ui().PageControl1->count(); ++page) {
            w->ui().PageControl1->setCurrentIndex(page);
            QApplication::processEvents();
            const QString shot = QStringLiteral("%1/window-%2-page%3.png")
                                     .arg(shotFolder, QLatin1String(c.code))
                                     .arg(page + 1);
            EXPECT_TRUE(w->grab().save(shot)) << shot.toStdString();
        }
        for (int page = 0; page < 4; ++page) {
            w->ui().PageControl1->setCurrentIndex(page);
            QApplication::processEvents();
            ExpectCurrentPageLaidOut(*w);
        }
        // The two notes' boxes show every line whole.
        for (QPlainTextEdit* memo : {w->ui().Memo1, w->ui().Memo2}) {
            SCOPED_TRACE(memo->objectName().toStdString());
            const QFontMetrics fm(memo->font());
            for (const QString& line : memo->toPlainText().split(QLatin1Char('\n')))
                EXPECT_LE(fm.horizontalAdvance(line) + 8, memo->width()) << line.toStdString();
        }
        // Grid cells show their text in one line, with a few pixels to spare.
        for (int g = 1; g <= 8; ++g) {
            const QTableWidget* grid = w->ui().StringGrid[g];
            SCOPED_TRACE(grid->objectName().toStdString());
            const QFontMetrics fm(grid->font());
            for (int row = 0; row < grid->rowCount(); ++row) {
                for (int col : {0, 1, 3}) {
                    const QString text = Cell(grid, row, col);
                    EXPECT_LE(fm.horizontalAdvance(text) + 4, grid->columnWidth(col))
                        << "row " << row << ": " << text.toStdString();
                }
            }
        }
        // The log page's column titles fit their columns.
        const QTableView* log = w->ui().DBGrid1;
        for (int col = 0; col < log->model()->columnCount(); ++col) {
            const QString title = log->model()->headerData(col, Qt::Horizontal).toString();
            EXPECT_LE(log->horizontalHeader()->fontMetrics().horizontalAdvance(title) + 8,
                      log->columnWidth(col))
                << title.toStdString();
        }
        // The window scrolls rather than pushing controls off the screen.
        EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
        w.reset();
        Uninstall();
    }
}
