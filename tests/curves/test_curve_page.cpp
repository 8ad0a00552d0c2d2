// The page "实时曲线" on its own, offscreen, fed with decoded frames: what
// it draws and on which axes, coalesced redraws and none while hidden, the
// pause, the picture and the file, and failures told in words.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue/catalogue.h"
#include "curves/curve_legend.h"
#include "curves/curve_page.h"
#include "files/utf8.h"
#include "link/frames.h"
#include "support/read_only_folder.h"
#include "support/recording_prompter.h"

using namespace qn;
using namespace qn::test;

namespace {

// A card's reports, decoded into the window's records as the link hands
// them over.
struct Cards {
    Catalogue cardSide = Catalogue::Standard();
    Catalogue window = Catalogue::Standard();

    std::vector<RecordUpdate> Report(int card, int group, std::initializer_list<int> raw) {
        int sub = 0;
        for (int v : raw) {
            if (TQNvarobj* r = cardSide.ByAddress(card, group, sub))
                r->setValue(std::to_string(static_cast<std::uint16_t>(v)));
            ++sub;
        }
        const DeviceFrame f =
            PackGroup(cardSide, card, group, static_cast<std::uint8_t>(fc::kReport + group));
        return DecodeFrames(window, f, '.');
    }
    // Speed (group 16) and Iq (group 15) of one card.
    std::vector<RecordUpdate> SpeedIq(int card, int rpm, int iqCentiA) {
        std::vector<RecordUpdate> all = Report(card, 16, {0, rpm, 1});
        const std::vector<RecordUpdate> iq = Report(card, 15, {0, iqCentiA, 0});
        all.insert(all.end(), iq.begin(), iq.end());
        return all;
    }
};

struct CurvePageTest : testing::Test {
    std::shared_ptr<PromptLog> prompts = std::make_shared<PromptLog>();
    RecordingPrompter prompter{prompts};
    QTemporaryDir dir;
    QString chosen;  // what the path chooser answers
    QStringList asked;
    std::int64_t fakeNow = 100000;
    Cards cards;

    std::unique_ptr<CurvePage> Make(bool fakeClock) {
        CurvePage::Options o;
        o.sep = '.';
        if (fakeClock) {
            o.clockMs = [this] { return fakeNow; };
            // 2024-03-05 14:07:00.000 in UTC at fakeNow 100000.
            o.wallMs = [this] { return 1709647620000LL + (fakeNow - 100000); };
        }
        o.choosePath = AnswerAtOnce([this](const QString& title, const QString&, const QString&) {
            asked << title;
            return chosen;
        });
        auto page = std::make_unique<CurvePage>(prompter, std::move(o));
        page->resize(1000, 600);
        return page;
    }

    static QList<QPointF> Points(const CurvePage& p, int card, int v) {
        return p.series(card, v)->points();
    }
};

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(CurvePageTest, StartsWithCardOneSpeedAndIqOnTheirOwnAxes) {
    auto page = Make(false);
    QStringList names;
    for (const CurveLegend::Entry& e : page->legend->entries()) names << e.name;
    EXPECT_EQ(names, (QStringList{U("卡1 转速"), U("卡1 Iq电流")}));
    EXPECT_EQ(page->windowBox->currentText(), U("60 秒"));

    // Speed, the currents and temperature each on an axis of their own
    // kind; bus voltage shares the currents' axis.
    auto yAxis = [&](int card, int v) -> QAbstractAxis* {
        for (QAbstractAxis* a : page->series(card, v)->attachedAxes())
            if (a->orientation() == Qt::Vertical) return a;
        return nullptr;
    };
    for (QCheckBox* b : page->variableBox) b->setChecked(true);
    page->cardBox[2]->setChecked(true);
    EXPECT_EQ(page->chartView->chart()->series().size(), 16);
    QAbstractAxis* speed = yAxis(1, 0);
    QAbstractAxis* iq = yAxis(1, 1);
    QAbstractAxis* temp = yAxis(1, 7);
    ASSERT_TRUE(speed && iq && temp);
    EXPECT_NE(speed, iq);
    EXPECT_NE(temp, iq);
    EXPECT_NE(temp, speed);
    for (int v : {2, 3, 4, 5, 6}) EXPECT_EQ(yAxis(1, v), iq) << v;
    EXPECT_EQ(yAxis(2, 0), speed);

    page->cardBox[1]->setChecked(false);
    EXPECT_FALSE(page->shown(1, 0));
    EXPECT_TRUE(page->shown(2, 0));
    EXPECT_EQ(page->chartView->chart()->series().size(), 8);
}

// The value axes' titles, each drawn where it can be read: never one over
// another, whether the axes have anything to show yet or not, at the
// page's size at 1280x1024 and at 1024x768.
TEST_F(CurvePageTest, AxisTitlesNeverStandOverOneAnother) {
    struct Case {
        const char* name;
        QSize size;
        bool fed;
        int titles;  // shown
    };
    const Case cases[] = {
        {"1280x1024, nothing yet", {1230, 640}, false, 0},
        {"1280x1024, speed and Iq", {1230, 640}, true, 2},
        {"1024x768, nothing yet", {970, 600}, false, 0},
        {"1024x768, speed and Iq", {970, 600}, true, 2},
    };
    const QStringList axisTitles{U("转速 R/M"), U("电流 A / 电压 V"), U("温度 C")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = Make(true);
        page->resize(c.size);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        if (c.fed) {
            for (int i = 0; i <= 4; ++i) {
                fakeNow = 100000 + i * 1000;
                page->Feed(cards.SpeedIq(1, i * 300, 240));
            }
        }
        page->RedrawNow();
        QChart* chart = page->chartView->chart();
        QCoreApplication::sendPostedEvents(chart, QEvent::LayoutRequest);
        QApplication::processEvents();
        std::vector<QRectF> shown;
        for (QGraphicsItem* item : page->chartView->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (!text || !text->isVisible() || !axisTitles.contains(text->toPlainText())) continue;
            const QRectF at = text->sceneBoundingRect();
            EXPECT_TRUE(chart->geometry().contains(at)) << text->toPlainText().toStdString();
            for (const QRectF& other : shown)
                EXPECT_FALSE(at.intersects(other)) << text->toPlainText().toStdString();
            shown.push_back(at);
        }
        EXPECT_EQ(static_cast<int>(shown.size()), c.titles);
    }
}

// An axis around zero reads 0 there, not what adding its steps up leaves
// of it; every tick reads as written.
TEST_F(CurvePageTest, AxisTicksReadAsWritten) {
    auto page = Make(true);
    page->show();
    for (int i = 0; i <= 4; ++i) {
        fakeNow = 100000 + i * 1000;
        page->Feed(cards.SpeedIq(1, 0, i % 2 ? 25 : -25));
    }
    page->RedrawNow();
    auto* iqAxis = qobject_cast<QCategoryAxis*>(
        page->chartView->chart()->axes(Qt::Vertical, page->series(1, 1)).value(0));
    ASSERT_NE(iqAxis, nullptr);
    EXPECT_EQ(iqAxis->categoriesLabels(),
              (QStringList{"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}));
    EXPECT_DOUBLE_EQ(iqAxis->min(), -0.3);
    EXPECT_DOUBLE_EQ(iqAxis->max(), 0.3);
}

TEST_F(CurvePageTest, DrawsTheFedValuesAgainstSecondsBeforeNow) {
    auto page = Make(true);
    page->show();
    for (int i = 0; i <= 10; ++i) {
        fakeNow = 100000 + i * 1000;
        page->Feed(cards.SpeedIq(1, i * 150, 240));
    }
    page->RedrawNow();
    const QList<QPointF> speed = Points(*page, 1, 0);
    ASSERT_EQ(speed.size(), 11);
    EXPECT_EQ(speed.front(), QPointF(-10, 0));
    EXPECT_EQ(speed.back(), QPointF(0, 1500));
    EXPECT_EQ(Points(*page, 1, 1).back(), QPointF(0, 2.4));
    auto* speedAxis = qobject_cast<QValueAxis*>(
        page->chartView->chart()->axes(Qt::Vertical, page->series(1, 0)).value(0));
    ASSERT_NE(speedAxis, nullptr);
    EXPECT_LE(speedAxis->min(), 0);
    EXPECT_GE(speedAxis->max(), 1500);

    // The 10-second window drops what is older (but for the sample leading
    // the line in from the left edge).
    fakeNow += 5000;
    page->SetWindowSeconds(10);
    page->RedrawNow();
    const QList<QPointF> recent = Points(*page, 1, 0);
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent.front(), QPointF(-11, 600));
    EXPECT_EQ(recent.back(), QPointF(-5, 1500));
}

TEST_F(CurvePageTest, NoRedrawWhileHiddenOneSoonAfterShowing) {
    auto page = Make(false);
    // Never shown: feeding all it can takes no redraw.
    for (int i = 0; i < 200; ++i) {
        page->Feed(cards.SpeedIq(1, i, i));
        if (i % 20 == 0) QTest::qWait(20);
    }
    QTest::qWait(300);
    EXPECT_EQ(page->redrawCount(), 0);
    EXPECT_GT(page->store().ring(1, 0).size(), 0u);

    page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->redrawCount() >= 1; }, 2000));
    EXPECT_EQ(Points(*page, 1, 0).back().y(), 199);

    // Hidden again (another page chosen): the feeding goes on, the drawing stops.
    page->hide();
    const int before = page->redrawCount();
    for (int i = 0; i < 50; ++i) {
        page->Feed(cards.SpeedIq(1, 1000 + i, 0));
        QTest::qWait(10);
    }
    QTest::qWait(1200);  // past a heartbeat too
    EXPECT_EQ(page->redrawCount(), before);
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->redrawCount() > before; }, 2000));
    EXPECT_EQ(Points(*page, 1, 0).back().y(), 1049);
}

TEST_F(CurvePageTest, RedrawsAreCoalescedToTenASecond) {
    auto page = Make(false);
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->redrawCount() >= 1; }, 2000));
    const int start = page->redrawCount();
    QElapsedTimer clock;
    clock.start();
    int fed = 0;
    // Feeds far faster than ten a second, for about a second and a half:
    // ten at a time, so that every turn of the loop has more than a redraw
    // could show, however slow the machine.
    while (clock.elapsed() < 1500) {
        for (int i = 0; i < 10; ++i) page->Feed(cards.SpeedIq(1, fed++, 0));
        QTest::qWait(2);
    }
    // The last feed is drawn soon after, not left pending.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<QPointF> p = Points(*page, 1, 0);
            return !p.isEmpty() && p.back().y() == fed - 1;
        },
        2000));
    const qint64 elapsed = clock.elapsed();
    const int redraws = page->redrawCount() - start;
    EXPECT_GE(redraws, 1);
    // Never more than one per 100 ms of the page's own clock; on a loaded
    // machine fewer, never more.
    EXPECT_LE(redraws, elapsed / 100 + 1) << fed << " feeds in " << elapsed << " ms";
}

TEST_F(CurvePageTest, PauseFreezesThePictureWhileTheRingsFill) {
    auto page = Make(true);
    page->show();
    page->Feed(cards.SpeedIq(1, 100, 0));
    page->RedrawNow();
    page->pauseButton->click();
    EXPECT_TRUE(page->paused());
    EXPECT_EQ(page->pauseButton->text(), U("继续"));
    for (int i = 1; i <= 5; ++i) {
        fakeNow += 1000;
        page->Feed(cards.SpeedIq(1, 100 + i, 0));
    }
    page->RedrawNow();
    EXPECT_EQ(Points(*page, 1, 0), (QList<QPointF>{QPointF(0, 100)}));
    EXPECT_EQ(page->store().ring(1, 0).size(), 6u);
    // The file while paused holds what the picture shows.
    EXPECT_EQ(page->CsvText().count("\r\n"), 2);

    page->pauseButton->click();
    EXPECT_FALSE(page->paused());
    EXPECT_EQ(page->pauseButton->text(), U("暂停"));
    page->RedrawNow();
    EXPECT_EQ(Points(*page, 1, 0).size(), 6);
    EXPECT_EQ(Points(*page, 1, 0).back(), QPointF(0, 105));
}

TEST_F(CurvePageTest, ExportsTheVisibleWindowWithChineseTitles) {
    auto page = Make(true);
    page->cardBox[2]->setChecked(true);
    // Older than the 10-second window: not in the file.
    page->Feed(cards.SpeedIq(1, 1, 1));
    fakeNow += 20000;  // 120000
    page->Feed(cards.SpeedIq(1, 1500, 240));
    fakeNow += 500;  // 120500
    page->Feed(cards.Report(2, 16, {0, 900, 1}));
    fakeNow += 1500;  // 122000: the end of the window
    page->SetWindowSeconds(10);

    chosen = dir.filePath(U("曲线.csv"));
    EXPECT_TRUE(page->csvButton->isEnabled());
    page->csvButton->click();
    EXPECT_EQ(asked, QStringList{U("导出CSV")});
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("|")).toStdString();
    const QByteArray file = ReadFile(chosen);
    ASSERT_TRUE(file.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(file.mid(3)).split(U("\r\n"));
    // Wall clock of fakeNow 120000 = 2024-03-05 14:07:20 UTC; the file
    // shows local time, so compare against the same conversion.
    auto local = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(U("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    const QStringList want = {
        U("时间,卡1 转速,卡1 Iq电流,卡2 转速,卡2 Iq电流"),
        local(1709647640000) + U(",1500,2.40,,"),
        local(1709647640500) + U(",,,900,"),
        QString(),
    };
    EXPECT_EQ(lines, want);
}

// Values missing while the card's values were stale (the link down, the
// card silent) are a gap: no line across it in the chart, a row without
// values in the file.
TEST_F(CurvePageTest, AGapIsDrawnAsAGapAndLeftEmptyInTheFile) {
    auto page = Make(true);
    page->show();
    page->SetWindowSeconds(60);
    page->cardBox[2]->setChecked(true);
    for (int i = 0; i < 5; ++i, fakeNow += 1000) {
        page->Feed(cards.SpeedIq(1, 1000 + i, 100));
        page->Feed(cards.SpeedIq(2, 500, 50));
    }
    page->Break(1);  // card 1 goes silent at 105000; card 2 goes on
    for (int i = 0; i < 10; ++i, fakeNow += 1000) page->Feed(cards.SpeedIq(2, 500, 50));
    for (int i = 0; i < 5; ++i, fakeNow += 1000) {
        page->Feed(cards.SpeedIq(1, 2000 + i, 200));
        page->Feed(cards.SpeedIq(2, 500, 50));
    }
    page->RedrawNow();

    for (int v : {0, 1}) {
        SCOPED_TRACE(v);
        const QList<QLineSeries*> card1 = page->stretches(1, v);
        ASSERT_EQ(card1.size(), 2) << "before and after the gap, apart";
        EXPECT_EQ(card1[0], page->series(1, v)) << "the named series draws the oldest stretch";
        EXPECT_EQ(card1[0]->points().size(), 5);
        EXPECT_EQ(card1[1]->points().size(), 5);
        EXPECT_LT(card1[0]->points().back().x(), card1[1]->points().front().x());
        EXPECT_EQ(card1[1]->pen(), card1[0]->pen()) << "one curve, one look";
        EXPECT_EQ(page->stretches(2, v).size(), 1) << "card 2 never went stale";
    }
    // The legend names each curve once.
    QApplication::processEvents();
    QStringList named;
    for (const CurveLegend::Entry& e : page->legend->entries()) named << e.name;
    EXPECT_EQ(named, (QStringList{U("卡1 转速"), U("卡1 Iq电流"), U("卡2 转速"), U("卡2 Iq电流")}));
    // Hiding card 1 and showing it again draws the same.
    page->cardBox[1]->setChecked(false);
    page->cardBox[1]->setChecked(true);
    page->RedrawNow();
    EXPECT_EQ(page->stretches(1, 0).size(), 2);

    // In the file: a row of its own, without values, at 105000.
    const QStringList lines = QString::fromUtf8(page->CsvText().mid(3)).split(U("\r\n"));
    const QString gapTime = QDateTime::fromMSecsSinceEpoch(1709647620000LL + 5000)
                                .toString(U("yyyy-MM-dd HH:mm:ss.zzz"));
    EXPECT_TRUE(lines.contains(gapTime + U(",,,,"))) << lines.join(U("\n")).toStdString();
}

TEST_F(CurvePageTest, ExportWithNothingToShowWritesTheTitlesOnly) {
    auto page = Make(true);
    chosen = dir.filePath(U("空.csv"));
    page->ExportCsv();
    EXPECT_EQ(ReadFile(chosen),
              QByteArray("\xEF\xBB\xBF") + U("时间,卡1 转速,卡1 Iq电流\r\n").toUtf8());
}

TEST_F(CurvePageTest, SavesThePictureAsPng) {
    auto page = Make(false);
    page->show();
    for (int i = 0; i < 20; ++i) page->Feed(cards.SpeedIq(1, i * 75, 240));
    chosen = dir.filePath(U("曲线.png"));
    page->pictureButton->click();
    EXPECT_EQ(asked, QStringList{U("保存图片")});
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(U("|")).toStdString();
    QImage image;
    ASSERT_TRUE(image.load(chosen, "PNG"));
    // The chart with the curves' names under it.
    EXPECT_EQ(image.size(), page->chartArea->size() * page->chartArea->devicePixelRatio());
}

TEST_F(CurvePageTest, CancelWritesNothingAndSaysNothing) {
    auto page = Make(false);
    chosen.clear();
    page->ExportCsv();
    page->SavePicture();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(prompts->told.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(CurvePageTest, FailuresSayWhyInChinese) {
    struct Case {
        const char* name;
        std::function<QString()> path;
        const char* reason;
        bool readOnly = false;  // the path's folder is made read-only
    };
    const Case cases[] = {
        {"missing folder", [&] { return dir.filePath(U("无此文件夹/曲线.x")); }, "文件夹不存在"},
        {"a folder of that name",
         [&] {
             QDir(dir.path()).mkdir(U("同名"));
             return dir.filePath(U("同名"));
         },
         "该名称是一个文件夹"},
        // Last: where it cannot be made, the skip ends the test.
        {"read-only folder",
         [&] {
             QDir(dir.path()).mkdir(U("只读"));
             return dir.filePath(U("只读/曲线.x"));
         },
         "没有写入该文件夹的权限", true},
    };
    auto page = Make(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = c.path();
        std::optional<ReadOnlyFolder> readOnly;
        if (c.readOnly) {
            readOnly.emplace(QFileInfo(chosen).absolutePath());
            if (!readOnly->ok())
                GTEST_SKIP() << "a read-only folder cannot be made here (as root it takes a mount "
                                "namespace of its own)";
        }
        prompts->told.clear();
        page->ExportCsv();
        page->SavePicture();
        ASSERT_EQ(prompts->told.size(), 2);
        EXPECT_TRUE(prompts->told[0].startsWith(U("导出CSV失败：") + U(c.reason)))
            << prompts->told[0].toStdString();
        EXPECT_TRUE(prompts->told[1].startsWith(U("保存图片失败：") + U(c.reason)))
            << prompts->told[1].toStdString();
        EXPECT_TRUE(prompts->told[0].contains(chosen));
    }
}
