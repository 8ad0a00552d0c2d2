#pragma once
// The window's widgets, as a form designer would hand them over: one
// structure whose setupUi() builds every page, group box and control with
// its name, text, default, place and visibility. No behaviour here: the
// window (mainu.h) wires the handlers and makes the subsystems that the
// pages show (the log's rows, the curves).

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;
class QWidget;

namespace Ui {

// Arrays are indexed by the numbers of the controls' names; index 0 is unused.
struct Tmainfrm {
    // Builds it all on `mainfrm` (objectName "mainfrm"), sized to the
    // design or to what the screen holds.
    void setupUi(QWidget* mainfrm);
    // The design widths of DBGrid1's columns; its model gives it the columns.
    void sizeLogColumns() const;

    QTabWidget* PageControl1 = nullptr;  // the pages, tabs along the left edge
    // 1 实时数据, 2 设备参数, 3 软件设置, 4 电流记录, 5 实时曲线 (the curve page goes in it)
    std::array<QWidget*, 6> TabSheet{};
    // 1-4 live grids' boxes; 5, 7, 8, 9 parameter grids' boxes of cards 1-4;
    // 6 serial, 11 network, 13 PI tuning; 10 motor panel, 12 its output state
    std::array<QGroupBox*, 14> GroupBox{};
    // 1-4 live values of cards 1-4; 5-8 their parameters
    std::array<QTableWidget*, 9> StringGrid{};
    // Those of a card and an action: card_buttons.h; the others: the window's
    // handler of the number (mainu.h)
    std::array<QPushButton*, 36> Button{};
    // 1-4 自动刷新 of cards 1-4; 5 支持CAN通信 (read by nobody); 6 保存电流
    std::array<QCheckBox*, 7> CheckBox{};
    std::array<QRadioButton*, 5> RadioButton{};  // the motor panel's card, 卡1-卡4

    // --- live data page ---
    std::array<QLabel*, 5> ydtxt{};  // 1-4: whether the card answers, beside 刷新实时
    QLabel* sxfstxt = nullptr;       // label of sxfscmb
    QComboBox* sxfscmb = nullptr;    // 刷新方式: 标准 or 快速
    QLabel* Label2 = nullptr;        // the warning 空载当心飞车！！

    // --- device parameters page ---
    QLabel* StaticText11 = nullptr;   // red: wrong parameters may cause damage
    QLabel* StaticText26 = nullptr;   // read the current values first
    QLabel* StaticText7 = nullptr;    // changes take effect at once and are stored
    QLabel* StaticText12 = nullptr;   // restoring defaults needs a power cycle
    QPlainTextEdit* Memo1 = nullptr;  // legend of control modes 0-3
    QPlainTextEdit* Memo2 = nullptr;  // legend of fault codes
    // 1-4, under each card's parameter grid: what the last save, load or
    // verify of its parameter set found; 保存参数 and 载入参数 below it
    std::array<QLabel*, 5> csztxt{};
    std::array<QPushButton*, 5> bccsbtn{};
    std::array<QPushButton*, 5> zrcsbtn{};
    std::array<QPushButton*, 5> scbgbtn{};  // 生成报告 of cards 1-4

    // --- software settings page: serial ---
    QRadioButton* useckrad = nullptr;  // the serial link is selected
    QLabel* StaticText1 = nullptr;     // label of ckcmb
    QComboBox* ckcmb = nullptr;        // port name, typed or picked; its tool tip holds it whole
    QLabel* StaticText2 = nullptr;     // label of ckbtlcmb
    QComboBox* ckbtlcmb = nullptr;     // baud rate
    QLabel* cktstxt = nullptr;         // the port's state: 串口打开 / 串口未打开

    // --- software settings page: network ---
    QRadioButton* useiprad = nullptr;  // the network link is selected
    QLabel* StaticText8 = nullptr;     // label of svrip
    QLineEdit* svrip = nullptr;        // the gateway's address
    QLabel* StaticText9 = nullptr;     // label of svrprt
    QLineEdit* svrprt = nullptr;       // the gateway's port
    QLabel* iptstxt = nullptr;  // the connection's state: 网络已经连接 / 设备未连接
    QLabel* sztstxt = nullptr;  // red: why the last save of the settings failed
    QLabel* wjtxt = nullptr;    // which settings file and log database are in use

    // --- software settings page: PI tuning (inputs, then results) ---
    QLineEdit* dianzed = nullptr;  // motor phase resistance
    QLineEdit* dianged = nullptr;  // q-axis inductance
    QLineEdit* jided = nullptr;    // pole pairs
    QLineEdit* ciled = nullptr;    // rotor flux linkage
    QLineEdit* guanled = nullptr;  // moment of inertia
    QLineEdit* iqkped = nullptr;   // current proportional constant
    QLineEdit* iqkied = nullptr;   // current integral constant
    QLineEdit* spdkped = nullptr;  // speed proportional constant
    QLineEdit* spdkied = nullptr;  // speed integral constant

    // --- current log page ---
    QTableView* DBGrid1 = nullptr;    // the log's rows
    QWidget* DBNavigator1 = nullptr;  // nbFirst, nbPrior, nbNext, nbLast, nbDelete
    QPushButton* dccsvbtn = nullptr;  // 导出CSV
    QLabel* jltstxt = nullptr;        // why rows are not kept; empty while they are

    // --- motor control panel, under every page ---
    QLabel* StaticText3 = nullptr;   // label of kzmscmb
    QComboBox* kzmscmb = nullptr;    // control mode 0-6
    QLabel* StaticText4 = nullptr;   // label of kzcsed
    QLineEdit* kzcsed = nullptr;     // the set-point
    QLabel* csdwtxt = nullptr;       // the set-point's unit
    QLabel* StaticText6 = nullptr;   // the set-point is not stored
    QLabel* Label1 = nullptr;        // label of sucued
    QComboBox* sucued = nullptr;     // output state 0 or 1
    QLabel* StaticText10 = nullptr;  // the output state is not stored
    QLabel* StaticText5 = nullptr;   // hidden
    QSlider* UpDown1 = nullptr;      // hidden; nothing it holds is sent
    QLineEdit* tstxt2 = nullptr;     // hidden

    // --- under the scrolled pages, always in sight ---
    QPushButton* qbtzbtn = nullptr;  // 全部停止 (F12)
    QLabel* zttxt = nullptr;         // the status line

    QTimer* Timer1 = nullptr;  // 50 ms, running from creation: the automatic refresh's tick
};

}  // namespace Ui
