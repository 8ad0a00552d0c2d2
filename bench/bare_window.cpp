// The yardstick of the start and memory figures: the least a Qt Widgets
// program with Chinese texts costs on this machine. One window with one
// 22 x 4 table of Chinese texts (the captions and units of a card's live
// values), nothing else: no settings, no log, no link, no other page.
//
//   bare_window          runs until closed or killed
//
// Measured from outside like the program itself (scripts/bench_light.sh).

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <array>

namespace {

struct Row {
    const char* caption;
    const char* unit;
};

constexpr std::array<Row, 22> kRows = {{
    {"系统状态", "ING"},  {"故障码", "--"},   {"控制模式", "--"},  {"电机状态", "--"},
    {"转速", "R/M"},      {"内核温度", "C"},  {"母线电压", "V"},   {"母线电流", "A"},
    {"U相电流", "A"},     {"V相电流", "A"},   {"相电压", "V"},     {"旋变电角", "HEX"},
    {"旋变DOSLOT", "--"}, {"Vd电压", "V"},    {"Vq电压", "V"},     {"扭矩设定", "NM"},
    {"Id电流", "A"},      {"Iq电流", "A"},    {"当前圈数", "RND"}, {"Iq设置电流", "A"},
    {"外部电压", "V"},    {"外部电流", "mA"},
}};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8("启南旋变电机管理"));
    auto* table = new QTableWidget(static_cast<int>(kRows.size()), 4, &window);
    table->setHorizontalHeaderLabels({QString::fromUtf8("序号"), QString::fromUtf8("变量"),
                                      QString::fromUtf8("值"), QString::fromUtf8("单位")});
    for (int r = 0; r < static_cast<int>(kRows.size()); ++r) {
        const Row& row = kRows[static_cast<std::size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        table->setItem(r, 1, new QTableWidgetItem(QString::fromUtf8(row.caption)));
        table->setItem(r, 2, new QTableWidgetItem(QStringLiteral("0")));
        table->setItem(r, 3, new QTableWidgetItem(QString::fromUtf8(row.unit)));
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(table);
    window.resize(420, 640);
    window.show();
    return QApplication::exec();
}
