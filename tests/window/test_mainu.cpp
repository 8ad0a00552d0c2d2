// The main window as the operator finds it: every control, the layout, the
// settings loaded at creation, the PI calculator, the error rule and the
// window's creation, first showing and closing.

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDevice>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/qnapplication.h"
#include "app/window_settings.h"
#include "files/utf8.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "operator/dialogs_ui.h"
#include "settings/settings_file.h"
#include "support/window_fixture.h"
#include "support/window_layout.h"

using namespace qn;
using namespace qn::test;

namespace {

// The nearest ancestor that the layout names: a group box, a page or the window.
QString Container(const QWidget* w) {
    // The walk starts at the parent, so a control is never its own container, and the first match
    // wins. Label1 therefore reports GroupBox12, while GroupBox12 itself reports GroupBox10. Names
    // such as PageControl1 do not match, so a page is passed up to "mainfrm".
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QString n = p->objectName();
        if (n.startsWith(QLatin1String("GroupBox")) || n.startsWith(QLatin1String("TabSheet")) ||
            n == QLatin1String("mainfrm")) {
            return n;
        }
    }
    // No named ancestor gives an empty text, which equals no container in the table and so fails
    // the comparison there.
    return {};
}

// The page itself counts as lying on its page. isAncestorOf() is false for a widget and itself, so
// the equality test is what lets the TabSheet rows of the table be shown. Pages 1 to 4 are
// searched; a control on the fifth tab gives nullptr.
QWidget* PageOf(const Tmainfrm& w, const QWidget* c) {
    for (int i = 1; i <= 4; ++i) {
        if (w.ui().TabSheet[i] == c || w.ui().TabSheet[i]->isAncestorOf(c))
            return w.ui().TabSheet[i];
    }
    // Reached for controls outside the four pages, such as the motor panel or the page control.
    // ShowPageOf then leaves the current page as it is.
    return nullptr;
}

// Shows the page that holds `c`, so that visibility means what the operator sees.
void ShowPageOf(Tmainfrm& w, const QWidget* c) {
    // Qt reports a widget on a page that is not current as not visible, so a visibility check
    // without this step would depend on which page the previous check left open.
    if (QWidget* page = PageOf(w, c)) w.ui().PageControl1->setCurrentWidget(page);
}

// Press and release are sent as events through the application's notify(), not as a direct call of
// the slot. The error rule tests depend on that path when they throw out of a clicked() handler.
void Click(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
}

// The cast is unchecked: it holds only if the test program created a QnApplication as its
// application object. NothingIsAppendedToTheTitles confirms this with a dynamic_cast.
QnApplication& App() {
    return *static_cast<QnApplication*>(QApplication::instance());
}

// topLevelWidgets() also lists hidden widgets, so a box that is closed but not yet deleted must be
// ruled out by its visibility.
bool AnyMessageBoxOpen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return true;
    }
    return false;
}

// The serial ports the system reports, as the port list offers them after
// COM1 to COM9.
QStringList SystemPorts() {
    // The system's order is kept, because the first entry is what the tests expect in the port box
    // at a first start. The list may be empty, in which case the callers expect COM1, and repeated
    // names are left for the caller to drop.
    QStringList out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) out << info.portName();
    return out;
}

using MainWindow = WindowFixture;

// The widget that holds the page control and the motor panel.
QWidget* ClientArea(const Tmainfrm& w) {
    return w.ui().PageControl1->parentWidget();
}

// The grids and memos derive from QAbstractScrollArea, not from QScrollArea, so they do not match
// here. The result is nullptr when the window has no scroll area; the scrolling test asserts on
// that before it goes on.
QScrollArea* ClientScroll(const Tmainfrm& w) {
    return w.findChild<QScrollArea*>();
}

// Resizes the shown window and waits until its scroll area has followed.
void ResizeWindow(Tmainfrm& w, QSize size) {
    // Layouts follow a resize through events, so a geometry read directly after this call could
    // still be the old one. The tests go through this helper to read settled values.
    w.resize(size);
    QScrollArea* scroll = ClientScroll(w);
    // The stop bar takes its row under the scrolled area.
    const QSize scrolled = size - QSize(0, w.ui().qbtzbtn->parentWidget()->height());
    // The scroll area should get the window less the stop bar: a window of 1139 x 845 with a bar
    // of 34 leaves 1139 x 811. A timeout after 5 seconds is reported but does not end the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->size() == scrolled; }, 5000));
    QApplication::processEvents();
}

}  // namespace

// What the window shows right after start with no settings file. Texts are
// exact; `checked` is -1 where it does not apply; `items` lists drop-down
// items, tab captions or column titles, separated by '|'.
TEST_F(MainWindow, EveryControlHasItsNameKindPlaceTextStateAndVisibility) {
    // One row is one expected control. A null `text` marks a value known only at run time: the
    // machine's first port for ckcmb, the gateway default for svrip. A null `items` means the kind
    // has no list and is compared as an empty text. `visible` is judged with the control's own
    // page in front.
    struct Control {
        const char* name;
        const char* kind;
        const char* container;
        const char* text;
        int checked;
        bool visible;
        const char* items;
    };
    // Taken from the program's constant, so the test follows the default if it changes.
    const QString gateway = QString::fromLatin1(kDefaultGatewayAddress);
    const Control controls[] = {
        {"PageControl1", "tabs", "mainfrm", "", -1, true,
         "实时数据|设备参数|软件设置|电流记录|实时曲线"},
        {"TabSheet1", "page", "mainfrm", "", -1, true, nullptr},
        {"TabSheet2", "page", "mainfrm", "", -1, true, nullptr},
        {"TabSheet3", "page", "mainfrm", "", -1, true, nullptr},
        {"TabSheet4", "page", "mainfrm", "", -1, true, nullptr},
        // live data
        {"GroupBox1", "group", "TabSheet1", "实时数据 卡1", -1, true, nullptr},
        {"GroupBox2", "group", "TabSheet1", "实时数据 卡2", -1, true, nullptr},
        {"GroupBox3", "group", "TabSheet1", "实时数据 卡3", -1, true, nullptr},
        {"GroupBox4", "group", "TabSheet1", "实时数据 卡4", -1, true, nullptr},
        {"StringGrid1", "grid", "GroupBox1", "", -1, true, nullptr},
        {"StringGrid2", "grid", "GroupBox2", "", -1, true, nullptr},
        {"StringGrid3", "grid", "GroupBox3", "", -1, true, nullptr},
        {"StringGrid4", "grid", "GroupBox4", "", -1, true, nullptr},
        {"Button5", "button", "TabSheet1", "启动电机", -1, true, nullptr},
        {"Button6", "button", "TabSheet1", "停止电机", -1, true, nullptr},
        {"Button24", "button", "TabSheet1", "刷新实时", -1, true, nullptr},
        {"CheckBox1", "check", "TabSheet1", "自动刷新", 1, true, nullptr},
        {"Button9", "button", "TabSheet1", "启动电机", -1, true, nullptr},
        {"Button10", "button", "TabSheet1", "停止电机", -1, true, nullptr},
        {"Button25", "button", "TabSheet1", "刷新实时", -1, true, nullptr},
        {"CheckBox2", "check", "TabSheet1", "自动刷新", 0, true, nullptr},
        {"Button13", "button", "TabSheet1", "启动电机", -1, true, nullptr},
        {"Button14", "button", "TabSheet1", "停止电机", -1, true, nullptr},
        {"Button26", "button", "TabSheet1", "刷新实时", -1, true, nullptr},
        {"CheckBox3", "check", "TabSheet1", "自动刷新", 0, true, nullptr},
        {"Button17", "button", "TabSheet1", "启动电机", -1, true, nullptr},
        {"Button18", "button", "TabSheet1", "停止电机", -1, true, nullptr},
        {"Button27", "button", "TabSheet1", "刷新实时", -1, true, nullptr},
        {"CheckBox4", "check", "TabSheet1", "自动刷新", 0, true, nullptr},
        {"CheckBox6", "check", "TabSheet1", "保存电流", 0, true, nullptr},
        {"Label2", "label", "TabSheet1", "空载当心飞车！！", -1, true, nullptr},
        // device parameters
        {"GroupBox5", "group", "TabSheet2", "参数设置 卡1", -1, true, nullptr},
        {"GroupBox7", "group", "TabSheet2", "参数设置 卡2", -1, true, nullptr},
        {"GroupBox8", "group", "TabSheet2", "参数设置 卡3", -1, true, nullptr},
        {"GroupBox9", "group", "TabSheet2", "参数设置 卡4", -1, true, nullptr},
        {"StringGrid5", "grid", "GroupBox5", "", -1, true, nullptr},
        {"StringGrid6", "grid", "GroupBox7", "", -1, true, nullptr},
        {"StringGrid7", "grid", "GroupBox8", "", -1, true, nullptr},
        {"StringGrid8", "grid", "GroupBox9", "", -1, true, nullptr},
        {"Button4", "button", "TabSheet2", "刷新全部", -1, true, nullptr},
        {"Button3", "button", "TabSheet2", "发送修改", -1, true, nullptr},
        {"Button7", "button", "TabSheet2", "恢复默认", -1, true, nullptr},
        {"Button8", "button", "TabSheet2", "刷新全部", -1, true, nullptr},
        {"Button20", "button", "TabSheet2", "发送修改", -1, true, nullptr},
        {"Button11", "button", "TabSheet2", "恢复默认", -1, true, nullptr},
        {"Button12", "button", "TabSheet2", "刷新全部", -1, true, nullptr},
        {"Button21", "button", "TabSheet2", "发送修改", -1, true, nullptr},
        {"Button15", "button", "TabSheet2", "恢复默认", -1, true, nullptr},
        {"Button16", "button", "TabSheet2", "刷新全部", -1, true, nullptr},
        {"Button22", "button", "TabSheet2", "发送修改", -1, true, nullptr},
        {"Button19", "button", "TabSheet2", "恢复默认", -1, true, nullptr},
        {"StaticText11", "label", "TabSheet2", "特别注意：错误的参数设置可能造成损坏和事故！", -1,
         true, nullptr},
        {"StaticText26", "label", "TabSheet2", "（先读取当前值再修改）", -1, true, nullptr},
        {"StaticText7", "label", "TabSheet2", "（参数修改立即起作用并会保存）", -1, true, nullptr},
        {"StaticText12", "label", "TabSheet2", "（恢复默认需重新上电）", -1, true, nullptr},
        {"Memo1", "memo", "TabSheet2",
         "控制模式：0速度控制  1电压控制\n2电流控制  3扭矩控制  4VF控制\n5电角度测试  6设置圈数",
         -1, true, nullptr},
        {"Memo2", "memo", "TabSheet2",
         "故障代码：\n"
         "0  正常     1 旋变故障    2 U相过流保护     3 V相过流保护     4  W相过流保护      \n"
         "5 母线电流过流保护        6 硬件保护        7  温度保护       16 母线电压过低    "
         "17 母线电压过高",
         -1, true, nullptr},
        // software settings: serial (the six link controls at a first start,
        // with no settings file: no link chosen, the settings file's
        // defaults, and the port box on this machine's first port)
        {"GroupBox6", "group", "TabSheet3", "串口设置", -1, true, nullptr},
        {"useckrad", "radio", "GroupBox6", "使用串口CAN通信", 0, true, nullptr},
        {"StaticText1", "label", "GroupBox6", "串口", -1, true, nullptr},
        {"ckcmb", "combo", "GroupBox6", nullptr /* the machine's first port */, -1, true,
         "COM1|COM2|COM3|COM4|COM5|COM6|COM7|COM8|COM9"},
        {"StaticText2", "label", "GroupBox6", "波特率", -1, true, nullptr},
        {"ckbtlcmb", "combo", "GroupBox6", "9600", -1, true, "9600|115200"},
        {"Button1", "button", "GroupBox6", "打开串口", -1, true, nullptr},
        {"Button2", "button", "GroupBox6", "关闭串口", -1, true, nullptr},
        {"cktstxt", "label", "GroupBox6", "串口未打开", -1, true, nullptr},
        {"CheckBox5", "check", "GroupBox6", "支持CAN通信", 1, true, nullptr},
        // software settings: network
        {"GroupBox11", "group", "TabSheet3", "网络设置", -1, true, nullptr},
        {"useiprad", "radio", "GroupBox11", "使用网络通信", 0, true, nullptr},
        {"StaticText8", "label", "GroupBox11", "设备IP地址", -1, true, nullptr},
        {"svrip", "edit", "GroupBox11", nullptr /* the gateway default */, -1, true, nullptr},
        {"StaticText9", "label", "GroupBox11", "设备端口", -1, true, nullptr},
        {"svrprt", "edit", "GroupBox11", "2000", -1, true, nullptr},
        {"Button28", "button", "GroupBox11", "连接设备", -1, true, nullptr},
        {"Button29", "button", "GroupBox11", "断开连接", -1, true, nullptr},
        {"iptstxt", "label", "GroupBox11", "设备未连接", -1, true, nullptr},
        // software settings: PI calculator
        {"GroupBox13", "group", "TabSheet3", "PI参数整定", -1, true, nullptr},
        {"dianzlbl", "label", "GroupBox13", "电机相电阻", -1, true, nullptr},
        {"dianzed", "edit", "GroupBox13", "0.015", -1, true, nullptr},
        {"dianzdw", "label", "GroupBox13", "欧姆", -1, true, nullptr},
        {"dianglbl", "label", "GroupBox13", "电机Q轴电感", -1, true, nullptr},
        {"dianged", "edit", "GroupBox13", "0.000756", -1, true, nullptr},
        {"diangdw", "label", "GroupBox13", "H", -1, true, nullptr},
        {"jidlbl", "label", "GroupBox13", "电机极对数", -1, true, nullptr},
        {"jided", "edit", "GroupBox13", "3", -1, true, nullptr},
        {"cillbl", "label", "GroupBox13", "转子磁链", -1, true, nullptr},
        {"ciled", "edit", "GroupBox13", "0.212", -1, true, nullptr},
        {"cildw", "label", "GroupBox13", "Wb", -1, true, nullptr},
        {"guanllbl", "label", "GroupBox13", "转动惯量", -1, true, nullptr},
        {"guanled", "edit", "GroupBox13", "0.00002", -1, true, nullptr},
        {"guanldw", "label", "GroupBox13", "kg·m^2", -1, true, nullptr},
        {"iqkplbl", "label", "GroupBox13", "电流比例常数", -1, true, nullptr},
        {"iqkped", "edit", "GroupBox13", "0.18", -1, true, nullptr},
        {"iqkilbl", "label", "GroupBox13", "电流积分常数", -1, true, nullptr},
        {"iqkied", "edit", "GroupBox13", "0.01", -1, true, nullptr},
        {"spdkplbl", "label", "GroupBox13", "速度比例常数", -1, true, nullptr},
        {"spdkped", "edit", "GroupBox13", "0.05", -1, true, nullptr},
        {"spdkilbl", "label", "GroupBox13", "速度积分常数", -1, true, nullptr},
        {"spdkied", "edit", "GroupBox13", "0.003", -1, true, nullptr},
        {"Button33", "button", "GroupBox13", "计算", -1, true, nullptr},
        // current log
        {"DBGrid1", "dbgrid", "TabSheet4", "", -1, true, "序号|卡编号|转速|IQ|IU|IV|时间"},
        {"DBNavigator1", "navigator", "TabSheet4", "", -1, true,
         "nbFirst|nbPrior|nbNext|nbLast|nbDelete"},
        {"Button31", "button", "TabSheet4", "显示数据", -1, true, nullptr},
        {"Button32", "button", "TabSheet4", "删除全部", -1, true, nullptr},
        // motor control panel, under every page
        {"GroupBox10", "group", "mainfrm", "电机控制", -1, true, nullptr},
        {"RadioButton1", "radio", "GroupBox10", "卡1", 1, true, nullptr},
        {"RadioButton2", "radio", "GroupBox10", "卡2", 0, true, nullptr},
        {"RadioButton3", "radio", "GroupBox10", "卡3", 0, true, nullptr},
        {"RadioButton4", "radio", "GroupBox10", "卡4", 0, true, nullptr},
        {"StaticText3", "label", "GroupBox10", "控制模式", -1, true, nullptr},
        {"kzmscmb", "combo", "GroupBox10", "0速度控制", -1, true,
         "0速度控制|1电压控制|2电流控制|3扭矩控制|4VF控制|5电角度测试|6设置圈数"},
        {"StaticText4", "label", "GroupBox10", "控制参数", -1, true, nullptr},
        {"kzcsed", "edit", "GroupBox10", "0", -1, true, nullptr},
        {"csdwtxt", "label", "GroupBox10", "R/M", -1, true, nullptr},
        {"Button23", "button", "GroupBox10", "发送参数", -1, true, nullptr},
        {"StaticText6", "label", "GroupBox10", "（参数不保存）", -1, true, nullptr},
        {"Button34", "button", "GroupBox10", "启动电机", -1, true, nullptr},
        {"Button35", "button", "GroupBox10", "停止电机", -1, true, nullptr},
        {"GroupBox12", "group", "GroupBox10", "输出电压", -1, true, nullptr},
        {"Label1", "label", "GroupBox12", "输出状态", -1, true, nullptr},
        {"sucued", "combo", "GroupBox12", "0", -1, true, "0|1"},
        {"Button30", "button", "GroupBox12", "发送", -1, true, nullptr},
        {"StaticText10", "label", "GroupBox12", "（参数不保存）", -1, true, nullptr},
        {"StaticText5", "label", "GroupBox10", "放开发送命令", -1, false, nullptr},
        {"UpDown1", "slider", "GroupBox10", "0..5000@2500", -1, false, nullptr},
        {"tstxt2", "edit", "GroupBox10", "0", -1, false, nullptr},
    };

    // One window serves all the rows, so nothing in the loop may alter a control. Only the current
    // page changes, as each row brings its own to the front.
    auto w = MakeWindow();
    w->show();
    QStringList names;
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        names << QString::fromLatin1(c.name);
        // findChildren rather than findChild, so that a second control with the same name is
        // noticed. The assertion comes before front(), which must not be called on an empty list.
        const auto found = w->findChildren<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_EQ(found.size(), 1) << "one control of this name";
        QWidget* widget = found.front();
        EXPECT_EQ(Container(widget), QString::fromLatin1(c.container));
        // This has to come before the visibility check: after it, a control that is still not
        // visible is hidden by itself, as StaticText5, UpDown1 and tstxt2 are expected to be.
        ShowPageOf(*w, widget);
        EXPECT_EQ(widget->isVisible(), c.visible);

        const QString kind = QString::fromLatin1(c.kind);
        QString text;
        QStringList items;
        // Kinds without a check state leave this at -1, the same value their rows hold, so one
        // comparison at the end serves every kind.
        int checked = -1;
        if (kind == QLatin1String("group")) {
            auto* g = qobject_cast<QGroupBox*>(widget);
            ASSERT_TRUE(g);
            text = g->title();
        } else if (kind == QLatin1String("button")) {
            ASSERT_TRUE(qobject_cast<QPushButton*>(widget));
            text = qobject_cast<QPushButton*>(widget)->text();
        } else if (kind == QLatin1String("check") || kind == QLatin1String("radio")) {
            auto* b = qobject_cast<QAbstractButton*>(widget);
            // Both kinds share the base QAbstractButton, so the cast above cannot tell a check box
            // from a radio button. The exact class is tested here.
            ASSERT_TRUE(kind == QLatin1String("check")
                            ? qobject_cast<QCheckBox*>(widget) != nullptr
                            : qobject_cast<QRadioButton*>(widget) != nullptr);
            text = b->text();
            checked = b->isChecked() ? 1 : 0;
        } else if (kind == QLatin1String("label")) {
            ASSERT_TRUE(qobject_cast<QLabel*>(widget));
            text = qobject_cast<QLabel*>(widget)->text();
        } else if (kind == QLatin1String("edit")) {
            ASSERT_TRUE(qobject_cast<QLineEdit*>(widget));
            text = qobject_cast<QLineEdit*>(widget)->text();
        } else if (kind == QLatin1String("combo")) {
            auto* cb = qobject_cast<QComboBox*>(widget);
            ASSERT_TRUE(cb);
            // The motor panel's two lists take no typing: an entry is always chosen.
            const QString name = QString::fromLatin1(c.name);
            // kzmscmb and sucued must not be editable; the other two combos, ckcmb and ckbtlcmb,
            // must be, so that a port or rate outside the list can be typed.
            const bool list = name == QLatin1String("kzmscmb") || name == QLatin1String("sucued");
            EXPECT_EQ(cb->isEditable(), !list) << "a drop-down list, with editable text or not";
            // With another policy an editable combo box would add typed text to its items when
            // Enter is pressed, and the list would no longer be the designed one.
            EXPECT_EQ(cb->insertPolicy(), QComboBox::NoInsert) << "typing keeps the list";
            text = cb->currentText();
            // The popup has not been opened at this point, so ckcmb still holds only COM1 to COM9.
            // Opening it adds the machine's own ports, which
            // ThePortListGainsTheMachinesPortsWhenItOpens covers.
            for (int i = 0; i < cb->count(); ++i) items << cb->itemText(i);
        } else if (kind == QLatin1String("memo")) {
            auto* m = qobject_cast<QPlainTextEdit*>(widget);
            ASSERT_TRUE(m);
            EXPECT_TRUE(m->isReadOnly());
            text = m->toPlainText();
        } else if (kind == QLatin1String("grid")) {
            ASSERT_TRUE(qobject_cast<QTableWidget*>(widget));
        } else if (kind == QLatin1String("dbgrid")) {
            auto* v = qobject_cast<QTableView*>(widget);
            ASSERT_TRUE(v && v->model());
            // The column titles come from the model, so the seven titles of the row are also the
            // order in which the log's columns stand.
            for (int i = 0; i < v->model()->columnCount(); ++i) {
                items << v->model()->headerData(i, Qt::Horizontal).toString();
            }
        } else if (kind == QLatin1String("navigator")) {
            // The buttons are recognised by object name, in the order in which they are children
            // of the navigator, so both the set and the sequence must match the row.
            for (auto* b : widget->findChildren<QToolButton*>()) items << b->objectName();
        } else if (kind == QLatin1String("slider")) {
            auto* s = qobject_cast<QSlider*>(widget);
            ASSERT_TRUE(s);
            // Range and position are packed into one text so that the slider fits the table: a
            // minimum of 0, a maximum of 5000 and a value of 2500 read "0..5000@2500".
            text = QStringLiteral("%1..%2@%3").arg(s->minimum()).arg(s->maximum()).arg(s->value());
        } else if (kind == QLatin1String("tabs")) {
            auto* t = qobject_cast<QTabWidget*>(widget);
            ASSERT_TRUE(t);
            EXPECT_EQ(t->tabPosition(), QTabWidget::West) << "tabs along the left edge";
            // Tab index 0 is TabSheet1, hence the i + 1. The fifth page has no row of its own in
            // the table; its name and caption are checked here.
            for (int i = 0; i < t->count(); ++i) {
                items << t->tabText(i);
                EXPECT_EQ(t->widget(i)->objectName(), QStringLiteral("TabSheet%1").arg(i + 1));
            }
        } else {
            // Anything not handled above must be a page, so a misspelt kind in the table fails
            // here. A page has neither text nor items.
            ASSERT_EQ(kind, QLatin1String("page"));
        }
        // The same choice the window is expected to make: the first port the system reports, or
        // COM1 when there is none.
        const QString firstPort =
            SystemPorts().isEmpty() ? QStringLiteral("COM1") : SystemPorts().first();
        // The string_view makes this a comparison of characters; two plain char pointers would be
        // compared by address. A null text in any row other than ckcmb is taken as the gateway
        // default, so a new row with a null text needs its own branch.
        EXPECT_EQ(text, c.text                                ? U(c.text)
                        : c.name == std::string_view("ckcmb") ? firstPort
                                                              : gateway);
        EXPECT_EQ(checked, c.checked);
        // An empty list joins to an empty text, and Qt treats a null QString as equal to an empty
        // one, so rows without items pass through the same line.
        EXPECT_EQ(items.join(QLatin1Char('|')), c.items ? U(c.items) : QString());
    }

    // Every numbered button and check box of the layout is in the table.
    for (int n = 1; n <= 35; ++n)
        EXPECT_TRUE(names.contains(QStringLiteral("Button%1").arg(n))) << n;
    // These loops test the table, not the window: `names` was filled from the rows. A control
    // dropped from the table would otherwise go unchecked without any failure.
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(names.contains(QStringLiteral("CheckBox%1").arg(n))) << n;
    for (int n = 1; n <= 13; ++n)
        EXPECT_TRUE(names.contains(QStringLiteral("GroupBox%1").arg(n))) << n;
}

// The window is created but not shown here, so sizes, colours and the timer must already be right
// after creation.
TEST_F(MainWindow, TitleSizeColumnsOfTheLogAndTheLookOfTheNotes) {
    auto w = MakeWindow();
    EXPECT_EQ(w->windowTitle(), U("启南旋变电机管理"));
    EXPECT_EQ(w->objectName(), QLatin1String("mainfrm"));
    EXPECT_EQ(w->ui().PageControl1->size(), QSize(1105, 683));
    EXPECT_EQ(w->ui().GroupBox[10]->size(), QSize(1009, 89));
    // Both values are in the coordinates of the shared parent, which is checked below. With the
    // page control at y 8 and 683 high, bottom() is 8 + 683 - 1 = 690, and the panel at 698 lies
    // under it.
    EXPECT_GT(w->ui().GroupBox[10]->y(), w->ui().PageControl1->geometry().bottom())
        << "panel under the pages";
    // Both stand in the client area, which holds the design's size.
    QWidget* client = ClientArea(*w);
    EXPECT_EQ(w->ui().GroupBox[10]->parentWidget(), client);
    // right() and bottom() name the last pixel inside the rectangle. For the panel at 8, 698 with
    // 1009 x 89 they are 1016 and 786, so the client area must be at least that large.
    EXPECT_GE(client->width(), w->ui().GroupBox[10]->geometry().right());
    EXPECT_GE(client->height(), w->ui().GroupBox[10]->geometry().bottom());

    // One width for each of the seven log columns, in the order of the titles 序号 to 时间; together
    // they make 851 pixels.
    const int widths[] = {80, 91, 108, 109, 115, 114, 234};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(w->ui().DBGrid1->columnWidth(i), widths[i]) << i;

    EXPECT_EQ(w->ui().cktstxt->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
    EXPECT_EQ(w->ui().iptstxt->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
    EXPECT_EQ(w->ui().StaticText11->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    EXPECT_TRUE(w->ui().Label2->font().bold());
    // pixelSize() gives -1 for a font set in points, so this also requires the size to have been
    // set in pixels, which keeps it the same at every screen resolution.
    EXPECT_EQ(w->ui().Label2->font().pixelSize(), 13);
    EXPECT_EQ(w->ui().Memo1->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(w->ui().Memo2->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    // The timer is to run every 50 ms from creation. The window has not been shown yet, so this
    // cannot come from the first showing.
    EXPECT_EQ(w->ui().Timer1->interval(), 50);
    EXPECT_TRUE(w->ui().Timer1->isActive()) << "enabled from creation";
}

// On every page, what the operator can see stands inside its box, clear of
// its neighbours, with room for its whole text.
TEST_F(MainWindow, NothingOverlapsNothingIsCutOff) {
    auto w = MakeWindow();
    w->show();
    // Indexes 0 to 3 are TabSheet1 to TabSheet4; the fifth tab is not visited by this loop.
    for (int page = 0; page < 4; ++page) {
        w->ui().PageControl1->setCurrentIndex(page);
        // The newly shown page gets its layout and show events here. Without them the layout check
        // could measure a page that has not been arranged.
        QApplication::processEvents();
        ExpectCurrentPageLaidOut(*w);
    }
}

// On a screen smaller than the design the window scrolls; at the design's
// size and above nothing moves and no scroll bar shows. The row of
// "全部停止" stays under the scrolled area, in sight at every size.
TEST_F(MainWindow, TheClientAreaScrollsOnlyWhenTheWindowIsSmallerThanTheDesign) {
    // The two sizes are kept apart because only the client area scrolls: 811 pixels of height for
    // it and 34 for the stop bar make a design window of 1139 x 845.
    const QSize client(1139, 811);  // 50 pixels over the design: the parameter sets' row
    const QSize design = client + QSize(0, 34);  // the stop bar under it
    auto w = MakeWindow();
    QScrollArea* scroll = ClientScroll(*w);
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(scroll->isAncestorOf(ClientArea(*w)));
    // The stop button and the status text must not be children of the scroll area; if they were,
    // scrolling could move them out of sight.
    EXPECT_FALSE(scroll->isAncestorOf(w->ui().qbtzbtn));
    EXPECT_FALSE(scroll->isAncestorOf(w->ui().zttxt));
    // The window starts at the design's size, or at what the screen holds
    // (less a frame) when that is smaller.
    const QSize screen = w->screen()->availableGeometry().size();
    // boundedTo() takes the smaller value in each direction. An available area of 1280 x 1024
    // leaves 1264 x 985 and keeps the full 1139 x 845, while 1024 x 768 leaves 1008 x 729, which
    // becomes the starting size.
    EXPECT_EQ(w->size(), design.boundedTo(screen - QSize(16, 39)));
    w->show();

    struct Case {
        const char* what;
        QSize window;
        bool hbar, vbar;
    };
    // A bar is due in a direction only where the window is below 1139 x 845. The one-sided cases
    // leave spare room for the bar itself: at 1000 x 900 the scrolled area is 866 high, 55 over
    // the client's 811, and 1200 is 61 wider than 1139. With less room than the bar's thickness,
    // the first bar would bring up the second.
    const Case cases[] = {
        {"the design's size", design, false, false},
        {"a 1280 x 1024 screen", QSize(1264, 985), false, false},
        {"a 1024 x 768 screen", QSize(1008, 729), true, true},
        {"narrower only", QSize(1000, 900), true, false},
        {"lower only", QSize(1200, 700), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResizeWindow(*w, c.window);
        // Wherever the pages are scrolled to, "全部停止" is whole in sight.
        for (const int v : {0, scroll->verticalScrollBar()->maximum()}) {
            // Top and bottom are the two extremes. Where nothing scrolls the maximum is 0 and both
            // passes look at the same position.
            scroll->verticalScrollBar()->setValue(v);
            // Mapped to the window, since the button's own position is relative to its bar and
            // would say nothing about being in sight.
            const QRect stop(w->ui().qbtzbtn->mapTo(w.get(), QPoint(0, 0)),
                             w->ui().qbtzbtn->size());
            EXPECT_TRUE(w->ui().qbtzbtn->isVisible());
            EXPECT_TRUE(w->rect().contains(stop))
                << stop.x() << "," << stop.y() << " " << stop.width() << "x" << stop.height();
            // sizeHint() is the room the button needs for its text, so a hint wider than the
            // button means the caption is cut.
            EXPECT_LE(w->ui().qbtzbtn->sizeHint().width(), w->ui().qbtzbtn->width())
                << "text cut off";
        }
        EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), c.hbar);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.vbar);
        // Scrolled to the start, every control stands at its design place in
        // the window.
        scroll->horizontalScrollBar()->setValue(0);
        // The loop above left the vertical bar at its maximum. The design places below hold only
        // with both bars at 0.
        scroll->verticalScrollBar()->setValue(0);
        EXPECT_EQ(w->ui().PageControl1->mapTo(w.get(), QPoint(0, 0)), QPoint(8, 8));
        EXPECT_EQ(w->ui().GroupBox[10]->mapTo(w.get(), QPoint(0, 0)), QPoint(8, 698));
        EXPECT_EQ(w->ui().PageControl1->size(), QSize(1105, 683));
        EXPECT_EQ(w->ui().GroupBox[10]->size(), QSize(1009, 89));

        // Scrolled to the end, the far corners come into view: card 4's
        // columns with their buttons, and the motor panel's bottom right.
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        // The viewport rather than the scroll area, because the area's own rectangle includes the
        // strips covered by the scroll bars.
        const QRect seen = scroll->viewport()->rect();
        const auto& ui = w->ui();
        // Controls near the right or bottom edge of the design. If the scroll range were too
        // short, these would be the ones out of reach.
        const QWidget* fars[] = {ui.GroupBox[4], ui.Button[18], ui.Button[27], ui.GroupBox[9],
                                 ui.Button[19],  ui.zrcsbtn[4], ui.Memo2,      ui.GroupBox[10]};
        for (const QWidget* far : fars) {
            SCOPED_TRACE(far->objectName().toStdString());
            const QRect r(far->mapTo(scroll->viewport(), QPoint(0, 0)), far->size());
            // Only the bottom right corner is required. A control can be larger than the viewport:
            // the motor panel is 1009 wide and cannot fit whole in a window 1000 wide.
            EXPECT_TRUE(seen.contains(r.bottomRight()))
                << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        }
    }
}

TEST_F(MainWindow, StartsOnTheLiveDataPageAndOpensNoLink) {
    // Neither link selected in the file: nothing is opened at start.
    WriteIni("[conselect]\nusecom=0\nuseip=0\n");
    auto w = MakeWindow();
    // Another page is put in front before the first showing, so the check below proves that
    // showing the window selects the live data page, not merely that it was the initial one.
    w->ui().PageControl1->setCurrentIndex(2);
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(w->ui().PageControl1->currentWidget(), w->ui().TabSheet[1]);
    EXPECT_EQ(w->ui().cktstxt->text(), U("串口未打开"));
    EXPECT_EQ(w->ui().iptstxt->text(), U("设备未连接"));
    EXPECT_TRUE(prompts->told.isEmpty());
    EXPECT_TRUE(prompts->asked.isEmpty());

    // Going to the log page and back is harmless before the log exists: an
    // error would reach the rule, which writes over the marker.
    App().SetExceptionRule(
        [&w](QObject* s, const std::exception* e) { w->ApplicationEvents1Exception(s, e); });
    // The error rule writes 串口未打开 into this label. Any other text serves as a marker, and finding
    // it unchanged at the end means the rule did not run.
    w->ui().cktstxt->setText(QStringLiteral("marker"));
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[4]);
    QApplication::processEvents();
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[1]);
    QApplication::processEvents();
    // The rule captures the local `w` by reference and the application outlives this test, so it
    // has to be removed before the window goes out of scope.
    App().SetExceptionRule({});
    EXPECT_EQ(w->ui().cktstxt->text(), QLatin1String("marker")) << "no error reached the rule";
    EXPECT_TRUE(prompts->told.isEmpty());
}

// The test compares what the gateway received and what the settings file holds just before closing
// with the state afterwards. Both link and file must therefore be at rest before the window is
// closed.
TEST_F(MainWindow, ClosingSavesNothingSendsNothingAsksNothing) {
    // A gateway on loopback that keeps every byte it is sent; the window
    // connects to it at start.
    QTcpServer gateway;
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The chosen
    // number goes into the settings file through serverPort().
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    bool ended = false;
    QObject::connect(&gateway, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = gateway.nextPendingConnection();
        // Data may arrive in several pieces, so each one is appended; `received` is the whole
        // stream in order.
        QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] { received += peer->readAll(); });
        QObject::connect(peer, &QTcpSocket::disconnected, [&] { ended = true; });
    });
    const QByteArray ini = "[comset]\ncomname=COM2\n; keep\n[ipset]\nsvrip=127.0.0.1\nsvrprt=" +
                           QByteArray::number(gateway.serverPort()) +
                           "\n[conselect]\nusecom=0\nuseip=1\n";
    WriteIni(ini);
    // A connect that succeeds saves the settings: the file is written anew.
    auto inode = [this] {
        // A new file put in place of the old one has another inode number, even when its contents
        // are identical, so the number shows a save that a comparison of contents could miss. 0
        // stands for a file that cannot be examined.
        struct stat st {};
        return ::stat(QFile::encodeName(IniPath()).constData(), &st) == 0 ? st.st_ino : 0;
    };
    const auto written = inode();
    auto w = MakeWindow();
    // CheckBox1 starts ticked, and automatic refreshing would keep sending requests to the
    // gateway. With all four cards off before the showing, any byte that appears around the close
    // comes from closing.
    for (int card = 1; card <= 4; ++card) w->ui().CheckBox[card]->setChecked(false);
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inode() != written; }, 10000)) << "connected";
    // Read only after the save that follows the connect; an earlier copy would differ from the
    // final file for a reason unrelated to closing.
    const QByteArray saved = ReadIni();
    // Changed on the page, never saved.
    w->ui().ckcmb->setEditText(QStringLiteral("COM9"));
    // This and the changed port name differ from the saved values, so a save on closing would show
    // up as a difference in the file.
    w->ui().svrprt->setText(QStringLiteral("1"));
    QTest::qWait(300);  // anything the window would send unasked has left by now
    const QByteArray beforeClose = received;
    w->close();
    // Closing only hides the window while the test still owns it; destroying it here brings its
    // destructor into the check as well.
    w.reset();
    // The end of the connection comes after all data sent on it, so once it is seen, nothing from
    // the close can still be on its way when the bytes are compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000)) << "the connection ends";
    EXPECT_EQ(received, beforeClose) << "nothing sent on closing";
    EXPECT_EQ(ReadIni(), saved);
    EXPECT_TRUE(prompts->told.isEmpty());
    EXPECT_TRUE(prompts->asked.isEmpty());
}

// The two link selections stand in different boxes: each is selected by a
// click, neither clears the other, and a click never clears a selected one.
TEST_F(MainWindow, TheTwoLinkSelectionsAreIndependentAndAClickNeverClearsOne) {
    WriteIni("[conselect]\nusecom=0\nuseip=0\n");
    auto w = MakeWindow();
    w->show();
    w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[3]);
    // Qt makes radio buttons exclusive among those with the same parent. useckrad stands in
    // GroupBox6 and useiprad in GroupBox11, so selecting one must leave the other as it is.
    Click(w->ui().useckrad);
    EXPECT_TRUE(w->ui().useckrad->isChecked());
    EXPECT_FALSE(w->ui().useiprad->isChecked());
    Click(w->ui().useiprad);
    EXPECT_TRUE(w->ui().useckrad->isChecked());
    EXPECT_TRUE(w->ui().useiprad->isChecked());
    // The second click on a button already selected: it must stay selected and not toggle off.
    Click(w->ui().useckrad);
    EXPECT_TRUE(w->ui().useckrad->isChecked());
    // The card choice of the motor panel is one of four.
    Click(w->ui().RadioButton[3]);
    // Card 1 is the initial choice. The four card buttons share one parent, so choosing card 3 has
    // to clear it.
    EXPECT_FALSE(w->ui().RadioButton[1]->isChecked());
    EXPECT_TRUE(w->ui().RadioButton[3]->isChecked());
}

// ---------------------------------------------------------------- settings ---

TEST_F(MainWindow, LoadsTheSettingsFileIntoTheSixControlsAtCreation) {
    // The rows also show what a key missing from an existing file becomes: without [conselect] the
    // serial link is chosen and the network is not, and without [comset] the port is COM4 at 9600.
    // That differs from having no file at all, where no link is chosen. For the two booleans any
    // number but 0 counts as true, as -2 and 7 do.
    struct Case {
        const char* what;
        const char* ini;  // nullptr: no file
        const char* comname;
        const char* combaud;
        const char* svrip;  // nullptr: the gateway default
        const char* svrprt;
        bool usecom, useip;
    };
    // One row per behaviour of the window; the file's rules case by case are
    // in test_settings_file.
    const Case cases[] = {
        {"every key",
         "[comset]\ncomname=COM7\ncombaud=115200\n[ipset]\nsvrip=127.0.0.1\nsvrprt=4001\n"
         "[conselect]\nusecom=0\nuseip=1\n",
         "COM7", "115200", "127.0.0.1", "4001", false, true},
        {"texts as stored, untrimmed and unchecked",
         "[comset]\ncomname= COM12 \ncombaud=abc\n[ipset]\nsvrip=not an address\n", " COM12 ",
         "abc", "not an address", "2000", true, false},
        {"decimal booleans other than 1", "[conselect]\nusecom=-2\nuseip=7\n", "COM4", "9600",
         nullptr, "2000", true, true},
        {"both links", "[conselect]\nusecom=1\nuseip=1\n", "COM4", "9600", nullptr, "2000", true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the file of the previous row, so that a row without a file would really start
        // without one.
        QFile::remove(IniPath());
        if (c.ini) WriteIni(c.ini);
        auto w = MakeWindow();
        EXPECT_EQ(w->ui().ckcmb->currentText(), U(c.comname));
        EXPECT_EQ(w->ui().ckbtlcmb->currentText(), U(c.combaud));
        EXPECT_EQ(w->ui().svrip->text(),
                  c.svrip ? U(c.svrip) : QString::fromLatin1(kDefaultGatewayAddress));
        EXPECT_EQ(w->ui().svrprt->text(), U(c.svrprt));
        EXPECT_EQ(w->ui().useckrad->isChecked(), c.usecom);
        EXPECT_EQ(w->ui().useiprad->isChecked(), c.useip);
        // The list of ports and rates stays as designed whatever the file says.
        EXPECT_EQ(w->ui().ckcmb->count(), 9);
        // A loaded text that is not in the list, such as "abc" for the rate, must not be added as
        // an item.
        EXPECT_EQ(w->ui().ckbtlcmb->count(), 2);
    }
    EXPECT_TRUE(prompts->told.isEmpty());
}

// The first start, with no settings file: nothing chosen, nothing opened,
// no box; the status line says how to connect, and the port box offers a
// port this machine has.
TEST_F(MainWindow, AFirstStartWithoutSettingsOpensNothingAndSaysHowToConnect) {
    QFile::remove(IniPath());
    auto w = MakeWindow();
    // The spies are attached before the window is shown, so even an opening that is tried and
    // fails at once would be counted as a change of state.
    QSignalSpy serial(w->serialLink(), &qn::Link::stateChanged);
    QSignalSpy network(w->networkLink(), &qn::Link::stateChanged);
    w->show();
    // The start's links are opened from the event loop, once it turns.
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(serial.count(), 0);
    EXPECT_EQ(network.count(), 0);
    EXPECT_FALSE(w->ui().useckrad->isChecked());
    EXPECT_FALSE(w->ui().useiprad->isChecked());
    EXPECT_TRUE(prompts->told.isEmpty()) << prompts->told.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(AnyMessageBoxOpen());
    const QString status = w->ui().zttxt->text();
    EXPECT_TRUE(status.contains(U("尚未选择链路"))) << status.toStdString();
    EXPECT_TRUE(status.contains(U("软件设置"))) << status.toStdString();
    const QStringList ports = SystemPorts();
    EXPECT_EQ(w->ui().ckcmb->currentText(), ports.isEmpty() ? U("COM1") : ports.first());
    // Starting must not create the file. If it did, the next start would find settings and no
    // longer count as the first.
    EXPECT_FALSE(QFile::exists(IniPath())) << "nothing chosen, nothing saved";
}

// A loaded port or rate that is one of the list's items is that item, so
// the opened list highlights it; any other text stays exactly as loaded,
// with no item highlighted.
TEST_F(MainWindow, LoadedPortAndRateSelectTheirItemsInTheLists) {
    // The expected indexes count from 0 in the designed lists, so COM1 is 0, COM7 is 6, and 115200
    // is 1.
    struct Case {
        const char* comname;
        const char* combaud;
        int comItem;  // -1: no item selected
        int baudItem;
    };
    // Only an exact match selects an item. " COM7" with a leading space, "com7" in small letters
    // and "115200 " with a trailing space all give -1. The last row shows that the two boxes are
    // judged separately: an unlisted port beside a listed rate.
    const Case cases[] = {
        {"COM7", "115200", 6, 1},        {"COM1", "9600", 0, 0},       {"COM9", "9600", 8, 0},
        {"COM12", "19200", -1, -1},      {" COM7", "115200 ", -1, -1}, {"com7", "", -1, -1},
        {"/dev/ttyUSB0", "9600", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.comname << "' '" << c.combaud << "'");
        WriteIni(QByteArray("[comset]\ncomname=") + c.comname + "\ncombaud=" + c.combaud + "\n");
        auto w = MakeWindow();
        EXPECT_EQ(w->ui().ckcmb->currentIndex(), c.comItem);
        EXPECT_EQ(w->ui().ckbtlcmb->currentIndex(), c.baudItem);
        EXPECT_EQ(w->ui().ckcmb->currentText(), U(c.comname));
        EXPECT_EQ(w->ui().ckbtlcmb->currentText(), U(c.combaud));
        EXPECT_EQ(w->ui().ckcmb->count(), 9);
        EXPECT_EQ(w->ui().ckbtlcmb->count(), 2);
    }
}

// The machine's ports join the list when it opens, before COM1 to COM9 and
// once each; what the operator typed or picked stays in the box, and the
// item highlighted is the one that reads as the box does, if any.
TEST_F(MainWindow, ThePortListGainsTheMachinesPortsWhenItOpens) {
    QStringList designed;
    for (int i = 1; i <= 9; ++i) designed << QStringLiteral("COM%1").arg(i);
    QStringList expected;
    // Builds the list expected after opening. A machine port already named COM1 to COM9 is skipped
    // and keeps its designed place; a name reported twice is taken once.
    for (const QString& port : SystemPorts()) {
        if (!designed.contains(port) && !expected.contains(port)) expected << port;
    }
    // Counted before the designed names are appended, so it is the number of extra ports and also
    // the offset by which COM1 to COM9 move down.
    const int machine = static_cast<int>(expected.size());
    expected << designed;
    struct Case {
        const char* what;
        QString text;
        int index;  // picked from the list, or -1: typed
    };
    std::vector<Case> cases = {{"typed", QStringLiteral("/dev/ttyUSB7"), -1},
                               {"picked", QStringLiteral("COM3"), 2}};
    const bool machinePort = machine > 0;  // this machine has one to type
    // expected[0] is a machine port only when there is at least one; otherwise it would be COM1
    // and the case would not test what it says.
    if (machinePort) cases.push_back({"typed, a port of the machine", expected[0], -1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = MakeWindow();
        w->show();
        QComboBox* box = w->ui().ckcmb;
        // The index refers to the list before it is opened, where 2 is COM3.
        if (c.index >= 0) {
            box->setCurrentIndex(c.index);
        } else {
            box->setEditText(c.text);
        }
        // Opened twice on purpose: the second opening must not insert the machine's ports again.
        for (int opened = 0; opened < 2; ++opened) {
            box->showPopup();
            box->hidePopup();
        }
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        EXPECT_EQ(items, expected);
        EXPECT_EQ(box->currentText(), c.text);
        // indexOf() gives -1 for a text that is not listed, which is also the combo box's value
        // for no selection. A picked COM3 moves with the list: with two machine ports in front its
        // index goes from 2 to 4, and the box must follow.
        EXPECT_EQ(box->currentIndex(), expected.indexOf(c.text));
    }
    // Logged so that a run on a machine without ports shows the missing case and does not simply
    // look complete.
    if (!machinePort) GTEST_LOG_(INFO) << "no serial port on this machine: its case not run";
}

// A long port name shows only its end in the box; its tool tip holds it
// whole, loaded, typed or picked.
TEST_F(MainWindow, ThePortBoxShowsItsWholeTextInItsToolTip) {
    const QString longName = QStringLiteral("/dev/serial/by-id/usb-CAN_Adapter_0042-if00-port0");
    WriteIni(QStringLiteral("[comset]\ncomname=%1\n").arg(longName).toUtf8());
    auto w = MakeWindow();
    w->show();
    EXPECT_EQ(w->ui().ckcmb->currentText(), longName);
    // The premise of the test: if the name fitted the box, the tool tip would not be needed and
    // the checks would prove little.
    EXPECT_LT(w->ui().ckcmb->lineEdit()->width(),
              w->ui().ckcmb->lineEdit()->fontMetrics().horizontalAdvance(longName))
        << "the box is too narrow for it";
    EXPECT_EQ(w->ui().ckcmb->toolTip(), longName);

    // With the whole text selected, the first key replaces it; otherwise the typed name would be
    // added to the long one.
    w->ui().ckcmb->lineEdit()->selectAll();
    // Real key events, one for each character, so the tool tip has to follow edits by the operator
    // and not just texts set by the program.
    QTest::keyClicks(w->ui().ckcmb->lineEdit(), "/dev/ttyUSB1");
    EXPECT_EQ(w->ui().ckcmb->toolTip(), QStringLiteral("/dev/ttyUSB1"));

    // Index 2 is COM3 because the list has not been opened and still holds only the designed
    // names.
    w->ui().ckcmb->setCurrentIndex(2);  // picked from the list
    EXPECT_EQ(w->ui().ckcmb->toolTip(), QStringLiteral("COM3"));
}

TEST_F(MainWindow, SaveWritesTheControlsAndTheNextStartReadsThemBack) {
    // A comment, an unknown key and an unknown section are mixed in to check that saving changes
    // only the program's own keys and keeps every other line.
    WriteIni("; tool settings\n[comset]\ncomname=COM1\nextra=keep me\n[other]\nx=1\n");
    auto w = MakeWindow();
    w->ui().ckcmb->setEditText(QStringLiteral("/dev/ttyUSB0"));
    w->ui().ckbtlcmb->setEditText(QStringLiteral("115200"));
    w->ui().svrip->setText(QStringLiteral("127.0.0.1"));
    // An empty port must be saved as an empty value and read back as empty. Only a key that is
    // missing takes the default 2000.
    w->ui().svrprt->setText(QString());
    w->ui().useckrad->setChecked(true);
    w->ui().useiprad->setChecked(true);
    w->settings().Save();

    // Fragments are checked, not the whole file, so the test does not fix where keys added by the
    // save are placed.
    const QByteArray saved = ReadIni();
    EXPECT_TRUE(saved.contains("; tool settings\n"));
    EXPECT_TRUE(saved.contains("extra=keep me\n"));
    EXPECT_TRUE(saved.contains("[other]\nx=1\n"));
    EXPECT_TRUE(saved.contains("usecom=1"));
    EXPECT_TRUE(saved.contains("useip=1"));

    // A second window created from the same file plays the part of the next start; the first is
    // still alive but is not used again.
    auto next = MakeWindow();
    EXPECT_EQ(next->ui().ckcmb->currentText(), QLatin1String("/dev/ttyUSB0"));
    EXPECT_EQ(next->ui().ckbtlcmb->currentText(), QLatin1String("115200"));
    EXPECT_EQ(next->ui().svrip->text(), QLatin1String("127.0.0.1"));
    EXPECT_EQ(next->ui().svrprt->text(), QString());
    EXPECT_TRUE(next->ui().useckrad->isChecked());
    EXPECT_TRUE(next->ui().useiprad->isChecked());

    // And unchecked states are written as such.
    next->ui().useckrad->setChecked(false);
    // A save that wrote only selected links would leave the old 1 in the file, and the third
    // window would come up with both links chosen.
    next->ui().useiprad->setChecked(false);
    next->settings().Save();
    auto third = MakeWindow();
    EXPECT_FALSE(third->ui().useckrad->isChecked());
    EXPECT_FALSE(third->ui().useiprad->isChecked());
}

TEST_F(MainWindow, ASettingsFileThatCannotBeWrittenStaysAsItWasAndTheWindowRunsOn) {
    const QByteArray ini = "[comset]\ncomname=COM2\n";
    WriteIni(ini);
    // Takes the owner's write permission away before the window is created, so loading must manage
    // with a file that can only be read.
    ASSERT_TRUE(QFile::setPermissions(IniPath(), QFileDevice::ReadOwner | QFileDevice::ReadUser));
    auto w = MakeWindow();
    EXPECT_EQ(w->ui().ckcmb->currentText(), QLatin1String("COM2"));
    w->ui().ckcmb->setEditText(QStringLiteral("COM5"));
    w->settings().Save();
    EXPECT_EQ(ReadIni(), ini);

    // A folder that is not there: no file appears anywhere.
    const QString missing = dir.filePath(QStringLiteral("gone/qnpmsm.ini"));
    // The second argument sets the settings path for this window. Its folder does not exist, and
    // saving must not create it.
    auto elsewhere = MakeWindow('.', missing);
    elsewhere->settings().Save();
    EXPECT_FALSE(QFile::exists(missing));

    EXPECT_TRUE(prompts->told.isEmpty()) << "settings fail silently";
    // The calculator is used as a sign of life: it depends on neither the settings file nor a
    // link, and the design texts give 3.7800.
    Click(w->ui().Button[33]);
    EXPECT_EQ(w->ui().iqkped->text(), QLatin1String("3.7800")) << "the window still works";
    QFile::setPermissions(IniPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// ------------------------------------------------------------ PI calculator ---

TEST_F(MainWindow, PiCalculatorShowsTheFourConstantsOrSaysItCannot) {
    // `sep` is the decimal separator the window is created with, and it applies to inputs and
    // outputs alike. The inputs are in the order resistance, inductance, pole pairs, flux linkage,
    // inertia; the outputs are the current pair first, then the speed pair.
    struct Case {
        const char* what;
        char sep;
        const char *r, *l, *p, *psi, *j;
        const char* out[4];  // out[0] nullptr: "计算出错！" and the outputs stay
    };
    // In these rows the first output is 5000 times the inductance, 0.000756 giving 3.7800, and the
    // second 5000 times the resistance, 0.015 giving 75.0000. Pole pairs must be a whole number,
    // so "3.0" is refused while -3 only turns the sign of the speed pair. In the overflow row
    // 1e300 against 1e-300 leaves the range of a double, which ends near 1.8e308.
    const Case cases[] = {
        {"design texts",
         '.',
         "0.015",
         "0.000756",
         "3",
         "0.212",
         "0.00002",
         {"3.7800", "75.0000", "0.0066", "6.5861"}},
        {"inertia 0",
         '.',
         "0.015",
         "0.000756",
         "3",
         "0.212",
         "0",
         {"3.7800", "75.0000", "0.0000", "0.0000"}},
        {"negative pole pairs",
         '.',
         "0.015",
         "0.000756",
         "-3",
         "0.212",
         "0.00002",
         {"3.7800", "75.0000", "-0.0066", "-6.5861"}},
        {"comma as the separator",
         ',',
         "0,015",
         "0,000756",
         "3",
         "0,212",
         "0,00002",
         {"3,7800", "75,0000", "0,0066", "6,5861"}},
        {"an exponent",
         '.',
         "1.5e-2",
         "7.56E-4",
         "3",
         "0.212",
         "2e-5",
         {"3.7800", "75.0000", "0.0066", "6.5861"}},
        {"pole pairs 3.0", '.', "0.015", "0.000756", "3.0", "0.212", "0.00002", {}},
        {"flux linkage 0", '.', "0.015", "0.000756", "3", "0", "0.00002", {}},
        {"pole pairs 0", '.', "0.015", "0.000756", "0", "0.212", "0.00002", {}},
        {"empty resistance", '.', "", "0.000756", "3", "0.212", "0.00002", {}},
        {"letters", '.', "0.015", "abc", "3", "0.212", "0.00002", {}},
        {"a point where the system uses a comma",
         ',',
         "0.015",
         "0,000756",
         "3",
         "0,212",
         "0,00002",
         {}},
        {"overflow", '.', "0.015", "0.000756", "1", "1e-300", "1e300", {}},
        {"a result wider than its box",
         '.',
         "123456789012",
         "0.000756",
         "3",
         "0.212",
         "0.00002",
         {"3.7800", "617283945060000.0000", "0.0066", "6.5861"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded prompts belong to the fixture, not to the window, so a notice from the
        // previous row would otherwise count against this one.
        prompts->told.clear();
        // A new window for each row, since the separator is given at creation.
        auto w = MakeWindow(c.sep);
        w->show();
        w->ui().PageControl1->setCurrentWidget(w->ui().TabSheet[3]);
        w->ui().dianzed->setText(U(c.r));
        w->ui().dianged->setText(U(c.l));
        w->ui().jided->setText(U(c.p));
        w->ui().ciled->setText(U(c.psi));
        w->ui().guanled->setText(U(c.j));
        QLineEdit* outs[] = {w->ui().iqkped, w->ui().iqkied, w->ui().spdkped, w->ui().spdkied};
        // Texts that no calculation can produce, so an output left alone is told apart from one
        // rewritten with the same number.
        const char* before[] = {"k1", "k2", "k3", "k4"};
        for (int i = 0; i < 4; ++i) outs[i]->setText(U(before[i]));

        Click(w->ui().Button[33]);

        if (c.out[0]) {
            EXPECT_TRUE(prompts->told.isEmpty());
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(outs[i]->text(), U(c.out[i])) << i;
                // Shown from its first digit, however long it is.
                EXPECT_EQ(outs[i]->cursorPosition(), 0) << i;
                // The box scrolls its text when it paints; position 0 then
                // stands at the left edge, give or take the cursor's width.
                outs[i]->repaint();
                // The left edge of the cursor in the coordinates of the box. The rectangle depends
                // on how far the text is scrolled, which is why the box has to be painted first.
                const int cursorX =
                    outs[i]->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
                // If the box showed the end of a long number such as 617283945060000.0000,
                // position 0 would lie well to the left of the box and this value would be clearly
                // negative.
                EXPECT_GE(cursorX, -4) << i << ": scrolled past the first digit";
                EXPECT_LE(cursorX, 4) << i;
            }
        } else {
            // A failure gives exactly one notice and leaves all four outputs untouched, so old and
            // new constants are never mixed.
            EXPECT_EQ(prompts->told, QStringList{U("计算出错！")});
            for (int i = 0; i < 4; ++i) EXPECT_EQ(outs[i]->text(), U(before[i])) << i;
        }
        EXPECT_TRUE(prompts->asked.isEmpty());
    }
}

// ----------------------------------------------------------- message boxes ---

namespace {

// The message boxes open now, top-level and visible.
std::vector<QMessageBox*> OpenBoxes() {
    // The pointers are plain and are valid only while the boxes exist. A box goes away after it is
    // closed, so a caller that looks at one later needs a QPointer.
    std::vector<QMessageBox*> out;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(t); box && box->isVisible()) out.push_back(box);
    return out;
}

// Sorted because the order of the buttons in a message box depends on the platform's style; the
// expected captions are sorted in the same way.
QStringList Captions(const QMessageBox& box) {
    QStringList captions;
    for (QAbstractButton* b : box.buttons()) captions << b->text();
    captions.sort();
    return captions;
}

}  // namespace

// The real boxes: a notice and a question that do not block the window
// (nothing may stand before 全部停止).
TEST(MessageBoxes, CarryTheTitleTheTextAndTheirButtons) {
    QWidget parent;
    parent.setWindowTitle(U("启南旋变电机管理"));
    parent.show();
    BoxPrompter boxes(&parent);

    boxes.Tell(U("计算出错！"));
    std::vector<QMessageBox*> open = OpenBoxes();
    ASSERT_EQ(open.size(), 1u) << "Tell returns with its box open";
    // The QPointer becomes null when the box is deleted, which is how the check after the click
    // tells a deleted box from a hidden one.
    QPointer<QMessageBox> box = open[0];
    EXPECT_EQ(box->windowTitle(), U("提示"));
    EXPECT_EQ(box->text(), U("计算出错！"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(Captions(*box), QStringList{U("确定")});
    // Non-modal and without an active modal widget: the notice may lie over the window but must
    // not take its input away.
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 2000)) << "gone once closed";

    QStringList yesNo{U("是"), U("否")};
    yesNo.sort();
    // `press` is the operator's reaction and `answer` the value the callback must get. Closing the
    // box without a choice has to count as No.
    struct Case {
        const char* name;
        QMessageBox::StandardButton press;  // NoButton: closed unanswered
        std::optional<bool> answer;
    };
    const Case cases[] = {
        {"Yes", QMessageBox::Yes, true},
        {"No", QMessageBox::No, false},
        {"closed unanswered", QMessageBox::NoButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Optional, so that "not answered yet" and "answered No" stay different. A plain bool
        // starting at false would let the last two rows pass without any callback.
        std::optional<bool> answer;
        // Lives to the end of the round, beyond the wait for the answer. AskThen delivers only
        // while its context exists, as the last part of this test shows.
        QObject context;
        boxes.AskThen(U("命令将删除修改的所有参数！确定吗？"), &context,
                      [&](bool yes) { answer = yes; });
        open = OpenBoxes();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0]->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(Captions(*open[0]), yesNo);
        // No is the default, so pressing Enter without reading cannot confirm the deletion of the
        // parameters.
        EXPECT_EQ(open[0]->defaultButton(), open[0]->button(QMessageBox::No));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window stays usable";
        EXPECT_FALSE(answer) << "no answer before the operator gives one";
        if (c.press == QMessageBox::NoButton) {
            open[0]->close();
        } else {
            open[0]->button(c.press)->click();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
        EXPECT_EQ(answer, c.answer);
        // The next round expects exactly one open box, so this one has to be gone first.
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenBoxes().empty(); }, 2000));
    }

    // Its asker gone, the answer goes nowhere.
    bool answered = false;
    {
        // The context ends with this block while the question is still open. The lambda refers to
        // `answered`, which is declared outside and outlives the box, so a late call would be
        // seen.
        QObject context;
        boxes.AskThen(U("确定吗？"), &context, [&](bool) { answered = true; });
    }
    // The question itself stays open without its asker; only the delivery of the answer is
    // dropped.
    ASSERT_EQ(OpenBoxes().size(), 1u);
    OpenBoxes()[0]->button(QMessageBox::Yes)->click();
    // The answer may be delivered through the event loop, so it gets time to arrive before the
    // test concludes that it did not.
    QTest::qWait(50);
    EXPECT_FALSE(answered);
}

// A display name of the application would be appended to every window title
// on the desktop ("提示 — ..."): the program sets none, so the boxes read
// "提示" and the main window its own title, and nothing more.
TEST(MessageBoxes, NothingIsAppendedToTheTitles) {
    ASSERT_TRUE(dynamic_cast<QnApplication*>(QApplication::instance()));
    EXPECT_EQ(QApplication::applicationName(), QLatin1String("qnpmsm"));
    // Without a display name of its own the application shows its name.
    QApplication::setApplicationName(QStringLiteral("probe"));
    // Qt returns the application name when no display name is set. Changing the name and seeing
    // the display name follow proves that none is set; comparing with "qnpmsm" alone would not
    // rule out a display name of the same text.
    EXPECT_EQ(QApplication::applicationDisplayName(), QLatin1String("probe"));
    // The application object is shared by all tests of the program, so its name is put back at
    // once.
    QApplication::setApplicationName(QStringLiteral("qnpmsm"));

    QWidget parent;
    parent.setWindowTitle(U("启南旋变电机管理"));
    parent.show();
    BoxPrompter boxes(&parent);
    boxes.Tell(U("计算出错！"));
    const std::vector<QMessageBox*> open = OpenBoxes();
    ASSERT_EQ(open.size(), 1u);
    // Waits until the box is really on screen, so that its native window exists before its title
    // is read below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(open[0]));
    EXPECT_EQ(open[0]->windowTitle(), U("提示"));
    // windowTitle() is the widget's own property; the window handle holds the title passed on to
    // the native window. Both have to be free of additions.
    EXPECT_EQ(open[0]->windowHandle()->title(), U("提示"));
    EXPECT_EQ(parent.windowHandle()->title(), U("启南旋变电机管理"));
    open[0]->close();
}

// -------------------------------------------------------------- error rule ---

struct ErrorRule : WindowFixture {
    // A member and not a local, because the rule installed in SetUp reaches the window through
    // `this` for as long as a test runs. Each test starts with the rule in force, the window shown
    // and a marker in the serial status.
    std::unique_ptr<Tmainfrm> w;
    void SetUp() override {
        w = MakeWindow();
        App().SetExceptionRule([this](QObject* sender, const std::exception* e) {
            w->ApplicationEvents1Exception(sender, e);
        });
        w->show();
        // Written last, after creation and showing, so the marker is in place when the test body
        // begins and only something in the test can replace it.
        w->ui().cktstxt->setText(QStringLiteral("marker"));
    }
    // The rule holds a pointer to this fixture and would outlive it in the application. TearDown
    // runs before the fixture is destroyed, so no later exception can reach a window that is gone.
    void TearDown() override { App().SetExceptionRule({}); }

    // After the rule: the status says the port is closed, no box was shown,
    // and the window goes on working.
    void ExpectRuleRanAndWindowWorks() {
        // The marker replaced by this text is the proof that the rule ran.
        EXPECT_EQ(w->ui().cktstxt->text(), U("串口未打开"));
        EXPECT_FALSE(AnyMessageBoxOpen());
        EXPECT_TRUE(w->ui().Timer1->isActive());
        // The hook and the recorded notices may be left from the exception under test. They are
        // cleared so that the calculation below is judged by itself and does not throw again.
        prompts->duringBox = nullptr;
        prompts->told.clear();
        // One test leaves "x" here. With 3 and the other design texts unchanged, the first
        // constant must come out as 3.7800.
        w->ui().jided->setText(QStringLiteral("3"));
        Click(w->ui().Button[33]);
        EXPECT_EQ(w->ui().iqkped->text(), QLatin1String("3.7800"));
        EXPECT_TRUE(prompts->told.isEmpty());
    }
};

TEST_F(ErrorRule, AnExceptionOutOfAHandlerClosesThePortAndShowsNothing) {
    // The calculator's own box fails: the exception leaves Button33Click.
    prompts->duringBox = [] { throw std::runtime_error("box failed"); };
    // A text that is not a number sends the handler into its error notice, which is where the hook
    // throws.
    w->ui().jided->setText(QStringLiteral("x"));
    Click(w->ui().Button[33]);
    // The notice is recorded even though showing it failed, and there is exactly one, so the rule
    // added none of its own.
    EXPECT_EQ(prompts->told, QStringList{U("计算出错！")}) << "only the handler's own box";
    ExpectRuleRanAndWindowWorks();
}

TEST_F(ErrorRule, AnExceptionOutOfAnySlotReachesTheRuleThroughTheEventLoop) {
    // A further slot on an ordinary button, in addition to whatever the window connected itself,
    // so the exception comes from code that knows nothing of the rule.
    QObject::connect(w->ui().Button[5], &QPushButton::clicked, w.get(),
                     [] { throw std::runtime_error("slot failed"); });
    Click(w->ui().Button[5]);
    ExpectRuleRanAndWindowWorks();
}

// No click or key is involved here: the exception starts in a timer event, so the rule must cover
// events that the operator did not cause.
TEST_F(ErrorRule, AnExceptionOutOfATimerTickReachesTheRule) {
    bool ticked = false;
    QTimer::singleShot(0, w.get(), [&ticked] {
        // Set before the throw, since nothing after it runs; without the flag the loop below could
        // not know that the tick took place.
        ticked = true;
        throw 42;  // not even a std::exception
    });
    // Turns the event loop until the tick has come, for at most ten waits of 5 ms. The assertion
    // after it separates a timer that never fired from a rule that did not run.
    for (int i = 0; i < 10 && !ticked; ++i) QTest::qWait(5);
    ASSERT_TRUE(ticked);
    ExpectRuleRanAndWindowWorks();
}
