// The window's design: every page, group box and control with its name,
// text, default, place and visibility. Behaviour is wired in mainu.cpp.

#include "app/mainu_design.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/card_buttons.h"
#include "files/utf8.h"
#include "grids/grids_ui.h"
#include "grids/typing_view.h"
#include "settings/settings_file.h"

namespace {

// The window's design: client area of an outer 1155 × 800 window less a
// usual frame; the page control and the motor panel beneath it.
// The pages are 50 pixels taller than designed: room for the parameter
// sets' buttons and status line under each parameter grid.
constexpr int kClientWidth = 1139;
constexpr int kClientHeight = 811;
const QSize kFrameAllowance(1155 - kClientWidth, 850 - kClientHeight);
const QRect kPageControlRect(8, 8, 1105, 683);
const QRect kMotorPanelRect(8, 698, 1009, 89);
// The row of "全部停止" and the status line under the scrolled area.
constexpr int kStopBarHeight = 34;

// Columns of cards on the first two pages.
constexpr int kColumnX0 = 4;
constexpr int kColumnStep = 266;
int ColumnX(int card) {
    return kColumnX0 + (card - 1) * kColumnStep;
}

const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kSilver(0xC0, 0xC0, 0xC0);

using qn::U;

// The window's texts, in the language chosen at start.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Tmainfrm)
};

// The design fonts are Windows fonts without a sure match here; these
// families carry every Chinese glyph of the window. Where SimSun itself is
// missing, its texts take the window's family: a second Chinese family (a
// serif one) would cost about 7 MiB and its loading at start.
QFont WindowFont() {
    QFont f;
    f.setFamilies({U("Noto Sans CJK SC"), U("Microsoft YaHei"), U("SimSun")});
    f.setPixelSize(11);
    return f;
}

QFont SongFont(int pixels, bool bold) {
    QFont f;
    f.setFamilies({U("SimSun"), U("Noto Sans CJK SC")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

template <class W>
W* Make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QGroupBox* MakeBox(QWidget* parent, const char* name, const QString& title, const QRect& r) {
    auto* box = Make<QGroupBox>(parent, name);
    box->setTitle(title);
    box->setGeometry(r);
    return box;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = Make<QLabel>(parent, name);
    label->setText(text);
    label->move(x, y);
    label->adjustSize();
    return label;
}

void SetTextColour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& r) {
    auto* b = Make<QPushButton>(parent, name);
    b->setText(text);
    b->setGeometry(r);
    b->setAutoDefault(false);
    return b;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text, bool checked, int x,
                     int y) {
    auto* c = Make<QCheckBox>(parent, name);
    c->setText(text);
    c->setChecked(checked);
    c->move(x, y);
    c->adjustSize();
    return c;
}

// A radio button alone in its box. Clicking it selects it and never clears
// it, as radio buttons go; only the settings and the links clear it.
class LoneRadio final : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;

  protected:
    void nextCheckState() override {
        if (!isChecked()) setChecked(true);
    }
};

template <class R = QRadioButton>
QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& text, bool checked, int x,
                        int y) {
    auto* r = Make<R>(parent, name);
    r->setText(text);
    r->setChecked(checked);
    r->move(x, y);
    r->adjustSize();
    return r;
}

// The port list: the serial ports this machine has (ttyUSB0, ttyS0, ...
// here) first, looked up when the list opens, then COM1 to COM9 as designed.
// Looking them up takes tens of milliseconds, which the window would
// otherwise spend before it shows; and an adapter plugged in meanwhile is
// in the list.
class PortBox final : public QComboBox {
  public:
    using QComboBox::QComboBox;

    void showPopup() override {
        const QString text = currentText();
        int at = 0;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            if (findText(info.portName(), Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
                insertItem(at++, info.portName());
            }
        }
        // What was typed or picked stays, whatever the list gained; the
        // item highlighted is the one that reads as the box does, if any,
        // as for a loaded name.
        setCurrentIndex(findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        setEditText(text);
        QComboBox::showPopup();
    }
};

// A drop-down list whose text may also be typed; the list itself stays as
// designed whatever is typed.
template <class C = QComboBox>
QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items,
                     const QString& text, const QRect& r) {
    auto* c = Make<C>(parent, name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentIndex(static_cast<int>(items.indexOf(text)));
    c->setEditText(text);
    c->setGeometry(r);
    return c;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, const QRect& r) {
    auto* e = Make<QLineEdit>(parent, name);
    e->setText(text);
    e->setGeometry(r);
    return e;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, const QStringList& lines,
                         const QRect& r) {
    auto* m = Make<QPlainTextEdit>(parent, name);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->document()->setDocumentMargin(2);
    QPalette p = m->palette();
    p.setColor(QPalette::Base, kSilver);
    m->setPalette(p);
    m->setPlainText(lines.join(QLatin1Char('\n')));
    m->setGeometry(r);
    return m;
}

// A group box whose whole inside is its grid, at the grid's design size.
QTableWidget* MakeGridBox(QGroupBox* box, const char* gridName, int x, int y, int height) {
    auto* grid = Make<qn::VariableGrid>(box, gridName);
    qn::DesignGrid(*grid);
    const QMargins m = box->contentsMargins();
    box->setGeometry(x, y, qn::kGridWidth + m.left() + m.right(), height + m.top() + m.bottom());
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    return grid;
}

// The client area keeps its design size and places inside a scroll area:
// on a screen smaller than the design the window starts smaller and scrolls,
// and scroll bars show only while the window is smaller than the design.
QWidget* MakeClientArea(QWidget* window) {
    auto* scroll = Make<QScrollArea>(window, "clientScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("clientArea"));
    client->setMinimumSize(kClientWidth, kClientHeight);
    scroll->setWidget(client);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window may be made as small as the operator likes: it scrolls.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(scroll);

    // The design's client area, and the stop bar under it.
    QSize size(kClientWidth, kClientHeight + kStopBarHeight);
    if (const QScreen* screen = window->screen()) {
        size = size.boundedTo(screen->availableGeometry().size() - kFrameAllowance);
    }
    window->resize(size);
    return client;
}

void BuildLivePage(Ui::Tmainfrm& ui) {
    QWidget* page = ui.TabSheet[1];
    struct Column {
        int box, autoRefresh;
        bool ticked;
    };
    const Column columns[] = {{1, 1, true}, {2, 2, false}, {3, 3, false}, {4, 4, false}};
    int boxBottom = 0;
    for (int card = 1; card <= 4; ++card) {
        const Column& c = columns[card - 1];
        const int x = ColumnX(card);
        const QByteArray boxName = "GroupBox" + QByteArray::number(c.box);
        const QByteArray gridName = "StringGrid" + QByteArray::number(card);
        ui.GroupBox[c.box] = MakeBox(page, boxName.constData(), Text::tr("实时数据 卡%1").arg(card),
                                     QRect(x, 4, 0, 0));
        ui.StringGrid[card] =
            MakeGridBox(ui.GroupBox[c.box], gridName.constData(), x, 4, qn::kLiveGridHeight);
        boxBottom = ui.GroupBox[c.box]->geometry().bottom();

        const int y = boxBottom + 6;
        const QByteArray check = "CheckBox" + QByteArray::number(c.autoRefresh);
        ui.CheckBox[c.autoRefresh] =
            MakeCheck(page, check.constData(), Text::tr("自动刷新"), c.ticked, x, y + 3);
        auto button = [&](qn::CardAction action, const QString& text, int bx, int by) {
            const int n = qn::CardButtonNumber(card, action);
            const QByteArray name = "Button" + QByteArray::number(n);
            ui.Button[n] = MakeButton(page, name.constData(), text, QRect(bx, by, 84, 25));
        };
        button(qn::CardAction::kStart, Text::tr("启动电机"), x + 88, y);
        button(qn::CardAction::kStop, Text::tr("停止电机"), x + 176, y);
        button(qn::CardAction::kReadLive, Text::tr("刷新实时"), x + 88, y + 29);
        // Beside "刷新实时": whether the card answers (two short lines, bold
        // when they alarm).
        const QByteArray health = "ydtxt" + QByteArray::number(card);
        ui.ydtxt[card] = Make<QLabel>(page, health.constData());
        ui.ydtxt[card]->setGeometry(x + 176, y + 25, 88, 34);
        ui.ydtxt[card]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    ui.CheckBox[6] =
        MakeCheck(page, "CheckBox6", Text::tr("保存电流"), false, ColumnX(1), boxBottom + 38);
    // How the ticked cards are asked, under the boxes: "标准" waits 750 ms
    // after each request, "快速" only until the card's reply is in.
    ui.sxfstxt = MakeLabel(page, "sxfstxt", Text::tr("刷新方式"), ColumnX(1), boxBottom + 70);
    ui.sxfscmb = MakeCombo(page, "sxfscmb", {Text::tr("标准"), Text::tr("快速")}, Text::tr("标准"),
                           QRect(ColumnX(1) + ui.sxfstxt->width() + 6, boxBottom + 66, 64, 24));
    ui.sxfscmb->setEditable(false);

    ui.Label2 = MakeLabel(page, "Label2", Text::tr("空载当心飞车！！"), 0, 0);
    ui.Label2->setFont(SongFont(13, true));
    ui.Label2->adjustSize();
    // Centred on the gap between the columns of cards 2 and 3, at the bottom.
    const int gap = ColumnX(3) - (kColumnStep - ui.GroupBox[1]->width()) / 2;
    ui.Label2->move(gap - ui.Label2->width() / 2, boxBottom + 70);
}

// "生成报告" of each card, in the row of 保存参数 and 载入参数.
void MakeReportButtons(Ui::Tmainfrm& ui, QWidget* page) {
    for (int card = 1; card <= 4; ++card) {
        const QRect load = ui.zrcsbtn[card]->geometry();
        const QByteArray name = "scbgbtn" + QByteArray::number(card);
        ui.scbgbtn[card] = MakeButton(page, name.constData(), Text::tr("生成报告"),
                                      QRect(load.right() + 6, load.y(), 84, 25));
        // Tab goes from 载入参数 to 生成报告 of the same card.
        QWidget::setTabOrder(ui.zrcsbtn[card], ui.scbgbtn[card]);
    }
}

void BuildParameterPage(Ui::Tmainfrm& ui, const QFont& font) {
    QWidget* page = ui.TabSheet[2];
    const int boxes[] = {5, 7, 8, 9};
    int boxBottom = 0;
    int buttonsBottom = 0;
    for (int card = 1; card <= 4; ++card) {
        const int box = boxes[card - 1];
        const int x = ColumnX(card);
        const QByteArray boxName = "GroupBox" + QByteArray::number(box);
        const QByteArray gridName = "StringGrid" + QByteArray::number(card + 4);
        ui.GroupBox[box] = MakeBox(page, boxName.constData(), Text::tr("参数设置 卡%1").arg(card),
                                   QRect(x, 4, 0, 0));
        ui.StringGrid[card + 4] =
            MakeGridBox(ui.GroupBox[box], gridName.constData(), x, 4, qn::kParameterGridHeight);
        boxBottom = ui.GroupBox[box]->geometry().bottom();

        // Right under the grid: what the last save, load or verify found.
        const QByteArray status = "csztxt" + QByteArray::number(card);
        ui.csztxt[card] = Make<QLabel>(page, status.constData());
        ui.csztxt[card]->setGeometry(x, boxBottom + 3, ui.GroupBox[box]->width(),
                                     ui.csztxt[card]->fontMetrics().height() + 4);
        const int y = ui.csztxt[card]->geometry().bottom() + 5;
        auto button = [&](qn::CardAction action, const QString& text, int bx) {
            const int n = qn::CardButtonNumber(card, action);
            const QByteArray name = "Button" + QByteArray::number(n);
            ui.Button[n] = MakeButton(page, name.constData(), text, QRect(bx, y, 84, 25));
        };
        button(qn::CardAction::kReadAll, Text::tr("刷新全部"), x);
        button(qn::CardAction::kSendChanges, Text::tr("发送修改"), x + 89);
        button(qn::CardAction::kRestore, Text::tr("恢复默认"), x + 178);
        const QByteArray save = "bccsbtn" + QByteArray::number(card);
        const QByteArray load = "zrcsbtn" + QByteArray::number(card);
        ui.bccsbtn[card] =
            MakeButton(page, save.constData(), Text::tr("保存参数"), QRect(x, y + 29, 84, 25));
        ui.zrcsbtn[card] =
            MakeButton(page, load.constData(), Text::tr("载入参数"), QRect(x + 89, y + 29, 84, 25));
        buttonsBottom = ui.bccsbtn[card]->geometry().bottom();
    }
    MakeReportButtons(ui, page);

    const int notesY = buttonsBottom + 8;
    ui.StaticText11 =
        MakeLabel(page, "StaticText11", Text::tr("特别注意：错误的参数设置可能造成损坏和事故！"),
                  ColumnX(1), notesY);
    SetTextColour(ui.StaticText11, kRed);
    ui.StaticText26 =
        MakeLabel(page, "StaticText26", Text::tr("（先读取当前值再修改）"), ColumnX(2), notesY);
    ui.StaticText7 = MakeLabel(page, "StaticText7", Text::tr("（参数修改立即起作用并会保存）"),
                               ColumnX(3), notesY);
    ui.StaticText12 =
        MakeLabel(page, "StaticText12", Text::tr("（恢复默认需重新上电）"), ColumnX(4), notesY);

    const int memoY = notesY + 22;
    const int memoHeight = 3 * QFontMetrics(font).lineSpacing() + 8;
    // Every mode the motor panel's list offers, and no other; as wide as
    // its longest line in the window's language.
    const QStringList modes = {Text::tr("控制模式：0速度控制  1电压控制"),
                               Text::tr("2电流控制  3扭矩控制  4VF控制"),
                               Text::tr("5电角度测试  6设置圈数")};
    int modesWidth = 170;
    for (const QString& line : modes)
        modesWidth = std::max(modesWidth, QFontMetrics(font).horizontalAdvance(line) + 12);
    ui.Memo1 = MakeMemo(page, "Memo1", modes, QRect(ColumnX(1), memoY, modesWidth, memoHeight));
    ui.Memo2 = MakeMemo(
        page, "Memo2",
        {Text::tr("故障代码："),
         Text::tr(
             "0  正常     1 旋变故障    2 U相过流保护     3 V相过流保护     4  W相过流保护      "),
         Text::tr(
             "5 母线电流过流保护        6 硬件保护        7  温度保护       16 母线电压过低    "
             "17 母线电压过高")},
        QRect(ColumnX(1) + modesWidth + 10, memoY, 3 * kColumnStep + 262 - modesWidth - 10,
              memoHeight));
}

void BuildSettingsPage(Ui::Tmainfrm& ui) {
    QWidget* page = ui.TabSheet[3];

    ui.GroupBox[6] = MakeBox(page, "GroupBox6", Text::tr("串口设置"), QRect(8, 8, 330, 196));
    QGroupBox* serial = ui.GroupBox[6];
    ui.useckrad =
        MakeRadio<LoneRadio>(serial, "useckrad", Text::tr("使用串口CAN通信"), false, 14, 24);
    ui.StaticText1 = MakeLabel(serial, "StaticText1", Text::tr("串口"), 14, 62);
    QStringList ports;
    for (int i = 1; i <= 9; ++i) ports << QStringLiteral("COM%1").arg(i);
    ui.ckcmb = MakeCombo<PortBox>(serial, "ckcmb", ports, U("COM1"), QRect(70, 58, 110, 24));
    // A long name (a full device path) shows only its end in the box: the
    // tool tip holds it whole, whether loaded, picked or typed.
    const auto tip = [box = ui.ckcmb] { box->setToolTip(box->currentText()); };
    QObject::connect(ui.ckcmb, &QComboBox::editTextChanged, ui.ckcmb, tip);
    QObject::connect(ui.ckcmb, &QComboBox::currentTextChanged, ui.ckcmb, tip);
    tip();
    ui.StaticText2 = MakeLabel(serial, "StaticText2", Text::tr("波特率"), 14, 96);
    ui.ckbtlcmb = MakeCombo(serial, "ckbtlcmb", {U("9600"), U("115200")}, U("115200"),
                            QRect(70, 92, 110, 24));
    ui.Button[1] = MakeButton(serial, "Button1", Text::tr("打开串口"), QRect(204, 57, 100, 26));
    ui.Button[2] = MakeButton(serial, "Button2", Text::tr("关闭串口"), QRect(204, 91, 100, 26));
    ui.cktstxt = MakeLabel(serial, "cktstxt", Text::tr("串口未打开"), 14, 132);
    SetTextColour(ui.cktstxt, kMaroon);
    ui.cktstxt->resize(180, ui.cktstxt->height());  // room for every status text
    ui.CheckBox[5] = MakeCheck(serial, "CheckBox5", Text::tr("支持CAN通信"), true, 14, 160);

    ui.GroupBox[11] = MakeBox(page, "GroupBox11", Text::tr("网络设置"), QRect(8, 214, 330, 196));
    QGroupBox* net = ui.GroupBox[11];
    ui.useiprad = MakeRadio<LoneRadio>(net, "useiprad", Text::tr("使用网络通信"), true, 14, 24);
    ui.StaticText8 = MakeLabel(net, "StaticText8", Text::tr("设备IP地址"), 14, 62);
    ui.svrip = MakeEdit(net, "svrip", QString::fromLatin1(qn::kDefaultGatewayAddress),
                        QRect(90, 58, 110, 24));
    ui.StaticText9 = MakeLabel(net, "StaticText9", Text::tr("设备端口"), 14, 96);
    ui.svrprt = MakeEdit(net, "svrprt", U("2000"), QRect(90, 92, 110, 24));
    ui.Button[28] = MakeButton(net, "Button28", Text::tr("连接设备"), QRect(214, 57, 100, 26));
    ui.Button[29] = MakeButton(net, "Button29", Text::tr("断开连接"), QRect(214, 91, 100, 26));
    ui.iptstxt = MakeLabel(net, "iptstxt", Text::tr("设备未连接"), 14, 132);
    SetTextColour(ui.iptstxt, kMaroon);
    ui.iptstxt->resize(180, ui.iptstxt->height());  // "网络已经连接" is longer

    // Under both boxes: why the settings could not be saved, if they could not.
    ui.sztstxt = MakeLabel(page, "sztstxt", "", 8, 418);
    SetTextColour(ui.sztstxt, kRed);
    ui.sztstxt->setWordWrap(true);
    ui.sztstxt->setGeometry(8, 418, 902, 40);

    // Installed, the files are not beside the program: the window says
    // where they are.
    ui.wjtxt = Make<QLabel>(page, "wjtxt");
    ui.wjtxt->setTextInteractionFlags(Qt::TextSelectableByMouse);  // a path to copy
    ui.wjtxt->setGeometry(8, 462, 902, 2 * ui.wjtxt->fontMetrics().lineSpacing() + 4);

    ui.GroupBox[13] = MakeBox(page, "GroupBox13", Text::tr("PI参数整定"), QRect(350, 8, 560, 236));
    QGroupBox* pi = ui.GroupBox[13];
    struct Field {
        const char* label;
        const char* labelName;
        QLineEdit** edit;
        const char* editName;
        const char* text;
        const char* unit;
        const char* unitName;
    };
    const Field inputs[] = {
        {QT_TRANSLATE_NOOP("Tmainfrm", "电机相电阻"), "dianzlbl", &ui.dianzed, "dianzed", "0.015",
         QT_TRANSLATE_NOOP("Tmainfrm", "欧姆"), "dianzdw"},
        {QT_TRANSLATE_NOOP("Tmainfrm", "电机Q轴电感"), "dianglbl", &ui.dianged, "dianged",
         "0.000756", "H", "diangdw"},
        {QT_TRANSLATE_NOOP("Tmainfrm", "电机极对数"), "jidlbl", &ui.jided, "jided", "3", nullptr,
         nullptr},
        {QT_TRANSLATE_NOOP("Tmainfrm", "转子磁链"), "cillbl", &ui.ciled, "ciled", "0.212", "Wb",
         "cildw"},
        {QT_TRANSLATE_NOOP("Tmainfrm", "转动惯量"), "guanllbl", &ui.guanled, "guanled", "0.00002",
         "kg·m^2", "guanldw"},
    };
    const Field outputs[] = {
        {QT_TRANSLATE_NOOP("Tmainfrm", "电流比例常数"), "iqkplbl", &ui.iqkped, "iqkped", "0.18",
         nullptr, nullptr},
        {QT_TRANSLATE_NOOP("Tmainfrm", "电流积分常数"), "iqkilbl", &ui.iqkied, "iqkied", "0.01",
         nullptr, nullptr},
        {QT_TRANSLATE_NOOP("Tmainfrm", "速度比例常数"), "spdkplbl", &ui.spdkped, "spdkped", "0.05",
         nullptr, nullptr},
        {QT_TRANSLATE_NOOP("Tmainfrm", "速度积分常数"), "spdkilbl", &ui.spdkied, "spdkied", "0.003",
         nullptr, nullptr},
    };
    auto place = [pi](const Field& f, int x, int y) {
        MakeLabel(pi, f.labelName, Text::tr(f.label), x, y + 4);
        *f.edit = MakeEdit(pi, f.editName, U(f.text), QRect(x + 96, y, 110, 24));
        if (f.unit) MakeLabel(pi, f.unitName, Text::tr(f.unit), x + 212, y + 4);
    };
    int y = 28;
    for (const Field& f : inputs) {
        place(f, 14, y);
        y += 32;
    }
    ui.Button[33] = MakeButton(pi, "Button33", Text::tr("计算"), QRect(110, y + 2, 110, 28));
    y = 28;
    for (const Field& f : outputs) {
        place(f, 300, y);
        y += 32;
    }
}

void BuildLogPage(Ui::Tmainfrm& ui) {
    QWidget* page = ui.TabSheet[4];
    // The log's rows, titled by its model: 序号 卡编号 转速 IQ IU IV 时间.
    ui.DBGrid1 = Make<qn::TypingView<QTableView>>(page, "DBGrid1");
    ui.DBGrid1->horizontalHeader()->setMinimumSectionSize(1);
    ui.DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    ui.DBGrid1->verticalHeader()->hide();  // the record number is a column of its own
    ui.DBGrid1->setGeometry(4, 4, 900, 560);

    // The record navigator: first, previous, next, last, delete.
    ui.DBNavigator1 = Make<QWidget>(page, "DBNavigator1");
    auto* row = new QHBoxLayout(ui.DBNavigator1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
        const char* name;
        const char* glyph;
        const char* hint;
    } navButtons[] = {
        {"nbFirst", "|<", QT_TRANSLATE_NOOP("Tmainfrm", "第一条")},
        {"nbPrior", "<", QT_TRANSLATE_NOOP("Tmainfrm", "上一条")},
        {"nbNext", ">", QT_TRANSLATE_NOOP("Tmainfrm", "下一条")},
        {"nbLast", ">|", QT_TRANSLATE_NOOP("Tmainfrm", "最后一条")},
        {"nbDelete", "-", QT_TRANSLATE_NOOP("Tmainfrm", "删除")},
    };
    for (const auto& nb : navButtons) {
        auto* b = Make<QToolButton>(ui.DBNavigator1, nb.name);
        b->setText(U(nb.glyph));
        b->setToolTip(Text::tr(nb.hint));
        b->setFixedSize(36, 26);
        row->addWidget(b);
    }
    ui.DBNavigator1->setGeometry(4, 572, 5 * 36, 26);

    ui.Button[31] = MakeButton(page, "Button31", Text::tr("显示数据"), QRect(200, 572, 100, 26));
    ui.Button[32] = MakeButton(page, "Button32", Text::tr("删除全部"), QRect(310, 572, 100, 26));
    // With the other buttons under the grid: the whole table as a file for
    // spreadsheets. Beside the grid it lay beyond a 1024-pixel screen.
    ui.dccsvbtn = MakeButton(page, "dccsvbtn", Text::tr("导出CSV"), QRect(420, 572, 100, 26));

    // Says why rows are not being kept, and how many were lost; empty while
    // all is well. Within the grid's width, like everything on the page.
    ui.jltstxt = Make<QLabel>(page, "jltstxt");
    ui.jltstxt->setGeometry(530, 565, 374, 54);  // three lines: why, what was lost, what shows
    ui.jltstxt->setWordWrap(true);
    ui.jltstxt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void BuildStopBar(Ui::Tmainfrm& ui, QWidget* mainfrm) {
    // Outside the scroll area: in sight on every page, however small the
    // window, with no scrolling to reach it.
    auto* bar = Make<QWidget>(mainfrm, "qbtzbar");
    bar->setFixedHeight(kStopBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(12);
    ui.qbtzbtn = Make<QPushButton>(bar, "qbtzbtn");
    ui.qbtzbtn->setText(Text::tr("全部停止"));
    ui.qbtzbtn->setToolTip(Text::tr("立即向卡1至卡4发送停止命令（F12）"));
    ui.qbtzbtn->setAutoDefault(false);
    QFont bold = ui.qbtzbtn->font();
    bold.setBold(true);
    ui.qbtzbtn->setFont(bold);
    QPalette p = ui.qbtzbtn->palette();
    p.setColor(QPalette::ButtonText, kRed);
    ui.qbtzbtn->setPalette(p);
    ui.qbtzbtn->setMinimumWidth(110);
    row->addWidget(ui.qbtzbtn);
    ui.zttxt = Make<QLabel>(bar, "zttxt");
    // A long text is cut, never widens the window; the tool tip holds it whole.
    ui.zttxt->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(ui.zttxt, 1);
    static_cast<QBoxLayout*>(mainfrm->layout())->addWidget(bar);
}

void BuildMotorPanel(Ui::Tmainfrm& ui) {
    // Under the pages, in the same client area.
    ui.GroupBox[10] = MakeBox(ui.PageControl1->parentWidget(), "GroupBox10", Text::tr("电机控制"),
                              kMotorPanelRect);
    QGroupBox* panel = ui.GroupBox[10];
    ui.RadioButton[1] = MakeRadio(panel, "RadioButton1", Text::tr("卡1"), true, 14, 24);
    ui.RadioButton[2] = MakeRadio(panel, "RadioButton2", Text::tr("卡2"), false, 66, 24);
    ui.RadioButton[3] = MakeRadio(panel, "RadioButton3", Text::tr("卡3"), false, 14, 54);
    ui.RadioButton[4] = MakeRadio(panel, "RadioButton4", Text::tr("卡4"), false, 66, 54);

    ui.StaticText3 = MakeLabel(panel, "StaticText3", Text::tr("控制模式"), 128, 28);
    ui.kzmscmb = MakeCombo(
        panel, "kzmscmb",
        {Text::tr("0速度控制"), Text::tr("1电压控制"), Text::tr("2电流控制"), Text::tr("3扭矩控制"),
         Text::tr("4VF控制"), Text::tr("5电角度测试"), Text::tr("6设置圈数")},
        Text::tr("0速度控制"), QRect(186, 24, 120, 24));
    // Lists without free text: a mode is always chosen, so whatever goes to
    // a card is an entry the operator can read.
    ui.kzmscmb->setEditable(false);
    ui.StaticText4 = MakeLabel(panel, "StaticText4", Text::tr("控制参数"), 128, 58);
    ui.kzcsed = MakeEdit(panel, "kzcsed", U("0"), QRect(186, 54, 90, 24));
    ui.csdwtxt = MakeLabel(panel, "csdwtxt", "R/M", 282, 58);
    ui.Button[23] = MakeButton(panel, "Button23", Text::tr("发送参数"), QRect(332, 23, 90, 26));
    ui.StaticText6 = MakeLabel(panel, "StaticText6", Text::tr("（参数不保存）"), 332, 58);
    ui.Button[34] = MakeButton(panel, "Button34", Text::tr("启动电机"), QRect(452, 23, 90, 26));
    ui.Button[35] = MakeButton(panel, "Button35", Text::tr("停止电机"), QRect(452, 53, 90, 26));

    ui.GroupBox[12] = MakeBox(panel, "GroupBox12", Text::tr("输出电压"), QRect(572, 22, 330, 64));
    QGroupBox* output = ui.GroupBox[12];
    ui.Label1 = MakeLabel(output, "Label1", Text::tr("输出状态"), 10, 28);
    ui.sucued = MakeCombo(output, "sucued", {U("0"), U("1")}, U("0"), QRect(66, 24, 56, 24));
    ui.sucued->setEditable(false);
    ui.Button[30] = MakeButton(output, "Button30", Text::tr("发送"), QRect(130, 23, 80, 26));
    ui.StaticText10 = MakeLabel(output, "StaticText10", Text::tr("（参数不保存）"), 218, 28);

    // Kept from the design but out of the operator's reach.
    ui.StaticText5 = MakeLabel(panel, "StaticText5", Text::tr("放开发送命令"), 912, 28);
    ui.StaticText5->hide();
    ui.UpDown1 = Make<QSlider>(panel, "UpDown1");
    ui.UpDown1->setOrientation(Qt::Horizontal);
    ui.UpDown1->setRange(0, 5000);
    ui.UpDown1->setValue(2500);
    ui.UpDown1->setGeometry(912, 54, 60, 22);
    ui.UpDown1->hide();
    ui.tstxt2 = MakeEdit(panel, "tstxt2", U("0"), QRect(976, 54, 26, 22));
    ui.tstxt2->hide();
}

}  // namespace

// ---------------------------------------------------------------- design ---

void Ui::Tmainfrm::setupUi(QWidget* mainfrm) {
    mainfrm->setObjectName(QStringLiteral("mainfrm"));
    mainfrm->setWindowTitle(Text::tr("启南旋变电机管理"));
    mainfrm->setFont(WindowFont());
    QWidget* client = MakeClientArea(mainfrm);

    PageControl1 = Make<QTabWidget>(client, "PageControl1");
    PageControl1->setTabPosition(QTabWidget::West);
    PageControl1->setGeometry(kPageControlRect);
    // Beyond the four pages of the design: the live curves, last.
    const char* const captions[] = {
        QT_TRANSLATE_NOOP("Tmainfrm", "实时数据"), QT_TRANSLATE_NOOP("Tmainfrm", "设备参数"),
        QT_TRANSLATE_NOOP("Tmainfrm", "软件设置"), QT_TRANSLATE_NOOP("Tmainfrm", "电流记录"),
        QT_TRANSLATE_NOOP("Tmainfrm", "实时曲线")};
    for (int i = 1; i <= 5; ++i) {
        TabSheet[i] = new QWidget;
        TabSheet[i]->setObjectName(QStringLiteral("TabSheet%1").arg(i));
        PageControl1->addTab(TabSheet[i], Text::tr(captions[i - 1]));
    }

    BuildLivePage(*this);
    BuildParameterPage(*this, mainfrm->font());
    BuildSettingsPage(*this);
    BuildLogPage(*this);
    BuildMotorPanel(*this);
    BuildStopBar(*this, mainfrm);

    Timer1 = new QTimer(mainfrm);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
    // Enabled from the start; its ticks are handled once the event loop runs.
    Timer1->start();
}

void Ui::Tmainfrm::sizeLogColumns() const {
    const int widths[] = {80, 91, 108, 109, 115, 114, 234};
    for (int i = 0; i < static_cast<int>(std::size(widths)); ++i) {
        DBGrid1->setColumnWidth(i, widths[i]);
    }
}
