// The names under the chart with many curves ticked: every name whole and
// readable at any width the page takes, in order, the same variable of each
// card in one column where the width allows, and in the saved picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QImage>
#include <QTemporaryDir>

#include "curves/curve_legend.h"
#include "curves/curve_page.h"
#include "curves/curve_variables.h"
#include "support/recording_prompter.h"

using namespace qn;
using namespace qn::test;

namespace {

// Each test builds a page with all curves ticked, sizes and shows it, lets Qt process its events
// so the layout settles, and only then measures. The geometry tests ask the legend for its entry
// rectangles at its current width and rely on these following the order of its entries. The
// picture test instead saves to a temporary folder and compares the reloaded image's height with
// the live widgets.
constexpr int kSample = 26 + 5;  // the line's piece and the gap before a name

struct CurveLegendTest : testing::Test {
    std::shared_ptr<PromptLog> prompts = std::make_shared<PromptLog>();
    RecordingPrompter prompter{prompts};

    // Card boxes are indexed from 1, variable boxes from 0. The page comes back neither sized nor
    // shown, so a caller must do both before measuring.
    std::unique_ptr<CurvePage> AllTicked() {
        CurvePage::Options o;
        auto page = std::make_unique<CurvePage>(prompter, std::move(o));
        for (int card = 1; card <= kCurveCardCount; ++card) page->cardBox[card]->setChecked(true);
        for (QCheckBox* b : page->variableBox) b->setChecked(true);
        return page;
    }
};

}  // namespace

TEST_F(CurveLegendTest, EveryNameStaysWholeWithAllCurvesTicked) {
    struct Case {
        const char* name;
        int width;
    };
    // The page in the window, a narrower window, and as narrow as it goes.
    const Case cases[] = {{"1100 px", 1100}, {"700 px", 700}, {"as narrow as it goes", 200}};
    auto page = AllTicked();
    QStringList want;
    for (int card = 1; card <= kCurveCardCount; ++card)
        for (int v = 0; v < kCurveVariableCount; ++v)
            want << QString::fromStdString(CurveTitle(card, v));
    QStringList names;
    for (const CurveLegend::Entry& e : page->legend->entries()) names << e.name;
    EXPECT_EQ(names, want);

    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->resize(c.width, 700);
        QApplication::processEvents();
        const CurveLegend& legend = *page->legend;
        // Uses the width the legend really got, since a minimum size can keep the page wider than
        // the 200 asked for.
        const std::vector<QRect> rects = legend.EntryRects(legend.width());
        ASSERT_EQ(rects.size(), 32u);
        for (std::size_t i = 0; i < rects.size(); ++i) {
            SCOPED_TRACE(legend.entries()[i].name.toStdString());
            EXPECT_TRUE(legend.rect().contains(rects[i])) << "seen, not cut off";
            EXPECT_GE(rects[i].width(), kSample + legend.NameWidth(legend.entries()[i]))
                << "the whole name fits";
            // Looking only at earlier entries tests each pair once; rectangles that merely touch
            // do not intersect.
            for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(rects[i].intersects(rects[j]));
        }
    }
}

TEST_F(CurveLegendTest, EachCardOnARowOfItsOwnWhereTheWidthAllows) {
    auto page = AllTicked();
    page->resize(1100, 700);
    page->show();
    QApplication::processEvents();
    const std::vector<QRect> rects = page->legend->EntryRects(page->legend->width());
    ASSERT_EQ(rects.size(), 32u);
    for (int card = 0; card < kCurveCardCount; ++card) {
        for (int v = 0; v < kCurveVariableCount; ++v) {
            // The card counts from 0 here: card 2, variable 3 is entry 19, whose top must match
            // entry 16 and whose left must match entry 3.
            const QRect& r = rects[static_cast<std::size_t>(card * kCurveVariableCount + v)];
            EXPECT_EQ(r.top(), rects[static_cast<std::size_t>(card * kCurveVariableCount)].top());
            EXPECT_EQ(r.left(), rects[static_cast<std::size_t>(v)].left());
        }
    }
}

TEST_F(CurveLegendTest, TheSavedPictureCarriesTheNames) {
    auto page = AllTicked();
    page->resize(1100, 700);
    page->show();
    QApplication::processEvents();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("curves.png"));
    ASSERT_EQ(page->SavePictureTo(path), std::nullopt);
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG"));
    const qreal dpr = page->chartArea->devicePixelRatio();
    // Widget heights are logical and the image is in device pixels: at a ratio of 2, a 400 chart
    // and a 60 legend need at least 920.
    EXPECT_GE(image.height(), qRound((page->chartView->height() + page->legend->height()) * dpr));
}
