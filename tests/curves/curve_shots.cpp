// Not a test: the curve page fed from the simulated cards, for looking at it
// by eye. curve_shots <folder> writes curves.png (the page), chart.png (the
// "保存图片" picture) and curves.csv (the "导出CSV" file). Card 1 runs up to
// 1500 rpm, card 2 to 800 rpm, both asked for their live values in turn as
// the automatic refresh does; simulated time, so it takes a moment.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "catalogue/catalogue.h"
#include "curves/curve_page.h"
#include "link/frames.h"
#include "recording_prompter.h"
#include "sim/cards.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: curve_shots <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    auto log = std::make_shared<qn::test::PromptLog>();
    qn::test::RecordingPrompter prompter(log);

    std::int64_t now = 0;
    qn::CurvePage::Options o;
    o.prompter = &prompter;
    o.clockMs = [&] { return now; };
    o.choosePath = [&](const QString&, const QString& name, const QString&) {
        return out.filePath(name.endsWith(QStringLiteral(".png")) ? QStringLiteral("chart.png")
                                                                  : QStringLiteral("curves.csv"));
    };
    qn::CurvePage page(std::move(o));
    page.resize(1040, 600);
    page.cardBox[2]->setChecked(true);
    page.variableBox[7]->setChecked(true);  // 内核温度
    page.SetWindowSeconds(10);
    page.show();

    qn::sim::CardRack rack(2, 1);
    qn::Catalogue window = qn::Catalogue::Standard();
    rack.Handle(qn::CommandFrame(2, qn::fc::kSetpoint, 0, 800 & 0xFF, 800 >> 8, 0));
    for (int card : {1, 2}) rack.Handle(qn::CommandFrame(card, qn::fc::kRunStop, 0xFF, 0, 0, 0));
    // Two cards ticked: each asked every 2 x 830 ms; the other card's turn between.
    for (int tick = 0; now < 12000; ++tick) {
        const int card = 1 + tick % 2;
        std::vector<std::uint8_t> bytes;
        for (const qn::DeviceFrame& f :
             rack.Handle(qn::CommandFrame(card, qn::fc::kRead, qn::kReadLive, 0, 0, 0)))
            bytes.insert(bytes.end(), f.begin(), f.end());
        page.Feed(qn::DecodeFrames(window, bytes, '.'));
        rack.Step(qn::sim::kStepsPerSecond * 830 / 1000);
        now += 830;
    }
    const QString shot = out.filePath(QStringLiteral("curves.png"));
    // The picture first: it draws and lays the chart out at once.
    if (!page.SavePicture() || !page.grab().save(shot) || !page.ExportCsv()) {
        std::fprintf(stderr, "cannot write into %s\n", qPrintable(out.path()));
        return 1;
    }
    std::printf("%s\n", qPrintable(shot));
    return 0;
}
