#pragma once
// The main window: the widgets of its design (mainu_design.h), the
// subsystems behind them, and the handlers under the names the window gives
// them, each a call or two into a subsystem. The window wires; it does not
// compute.

#include <QString>
#include <QWidget>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "app/mainu_design.h"
#include "catalogue/catalogue.h"
#include "operator/path_chooser.h"

class QTableWidget;

namespace qn {
class CurrentLog;
class CurvePage;
class FrameDecoder;
class Link;
class LinkHealthView;
class LiveRefresh;
class ParameterSets;

class NetworkLink;
class Prompter;
class Recorder;
struct RecordUpdate;
class SerialLink;
class Transmitter;
}  // namespace qn

class Tmainfrm : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        QString settingsPath;  // empty: qnpmsm.ini in the data folder
        // The decimal separator of shown and typed numbers; unset: the system locale's.
        std::optional<char> decimalSeparator;
        std::unique_ptr<qn::Prompter> prompter;  // unset: real message boxes
        QString logFolder;                       // of the log database; empty: the data folder
        qn::PathChooser choosePath;              // where exports go; unset: the save dialog
        qn::PathChooser chooseOpenPath;          // which file to open; unset: the open dialog
        // The frames a snapshot keeps after its trigger (the flight recorder's 10 s).
        int snapshotFollowMs = 10000;
    };

    Tmainfrm();
    explicit Tmainfrm(Options options, QWidget* parent = nullptr);
    ~Tmainfrm() override;

    const Ui::Tmainfrm& ui() const { return ui_; }
    qn::Catalogue& catalogue() { return catalogue_; }
    qn::Prompter& prompter() { return *prompter_; }
    char decimalSeparator() const { return sep_; }
    const QString& settingsPath() const { return settingsPath_; }
    qn::Transmitter& transmitter();  // the only way frames leave
    qn::FrameDecoder& decoder();     // what either link receives
    qn::CurrentLog& currentLog();
    qn::CurvePage& curvePage();
    qn::LinkHealthView& linkHealth();
    qn::LiveRefresh& liveRefresh();
    qn::ParameterSets& parameterSets();

    QTableWidget* LiveGrid(int card) const;       // StringGrid1..4
    QTableWidget* ParameterGrid(int card) const;  // StringGrid5..8
    // Writes decoded records into the grids of their card and kind.
    void ApplyRecordUpdates(const std::vector<qn::RecordUpdate>& updates);
    // The card's "自动刷新" is ticked and a link is up as the refresh sees it.
    bool CardRefreshed(int card) const;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void ApplicationEvents1Exception(QObject* sender, const std::exception* e) noexcept;
    void BuildCatalogue();
    void LoadSettings();
    void SaveSettings();
    void StringGrid1SelectCell(QObject* sender, int col, int row, bool& canSelect);

    // The handlers. Cards 1-4: start motor 5, 9, 13, 17; stop motor 6, 10,
    // 14, 18; refresh live values 24-27; read all parameters 4, 8, 12, 16;
    // send changes 3, 20, 21, 22; restore defaults 7, 11, 15, 19.
    void Button1Click();  // open port
    void Button2Click();  // close port
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void Button17Click();
    void Button18Click();
    void Button19Click();
    void Button20Click();
    void Button21Click();
    void Button22Click();
    void Button23Click();  // panel: send control mode and set-point
    void Button24Click();
    void Button25Click();
    void Button26Click();
    void Button27Click();
    void Button28Click();  // connect device
    void Button29Click();  // disconnect
    void Button30Click();  // panel: send output state
    void Button31Click();  // log: show data
    void Button32Click();  // log: delete all
    void Button33Click();  // PI calculator
    void Button34Click();  // panel: start motor
    void Button35Click();  // panel: stop motor
    void CheckBox6Click();
    void kzmscmbChange();
    void UpDown1Changing();
    void UpDown1MouseUp();
    void Timer1Timer();
    void TabSheet4Enter();
    void TabSheet4ContextPopup();
    void DBGrid1TitleClick(int column);
    void dccsvbtnClick();         // 导出CSV of the log
    void qbtzbtnClick();          // 全部停止, and F12 anywhere in the program
    void sxfscmbChange();         // 刷新方式
    void bccsbtnClick(int card);  // 保存参数 of a card
    void zrcsbtnClick(int card);  // 载入参数 of a card
    void scbgbtnClick(int card);  // 生成报告 of a card
    // The gateway's connection ended (a drop, or the disconnect action).
    void IdTCPClient1Disconnected();
    // Which link failed and why, on the status line and standard error.
    // `dropped`: an open link that ended by itself.
    void ShowLinkFailure(const qn::Link& link, bool dropped = false);
    void bckzbtnClick();  // 保存快照, and F11: the flight recorder's ring and the next 10 s
    void kslzbtnClick();  // 开始录制 / 停止录制
    qn::Recorder& recorder();

    qn::SerialLink* ComPort1 = nullptr;
    qn::NetworkLink* IdTCPClient1 = nullptr;
    // Set only while the connect action drops an old connection itself.
    bool userDisconnect = false;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Runs `f` as a handler: whatever it throws goes to the error rule.
    template <class F>
    void Guarded(QObject* sender, F&& f);
    // The subsystems, in this order; then the wiring.
    void BuildLinks();
    void BuildLog();
    void BuildCurves();
    void OrderCurveKeys();  // once the curve page has made its controls
    void BuildCommands();
    void BuildParameterSets();
    void BuildHealth();
    void BuildReport();
    void WireReport();
    void Wire();
    void WireLinks();
    // The flight recorder's buttons beside 全部停止; then the recorder under
    // both links, the buttons' work and its triggers.
    void MakeRecorderButtons();
    void BuildRecorder(const QString& dataFolder, int followMs);
    int PanelCard() const;                   // 1, or the last of RadioButton2..4 that is checked
    std::array<qn::Link*, 2> Links() const;  // the serial port and the network link
    bool LinksUp() const;                    // a link is up, and every link the operator selected
    bool CardTicked(int card) const;
    void StopReached(int card);                      // a stop went out to the card
    void Button28Done(int connect, bool connected);  // the end of a connect it started

    Ui::Tmainfrm ui_;
    QString settingsPath_;
    char sep_ = '.';
    bool closed_ = false;  // closed by the operator: the program is ending
    bool shown_ = false;
    int connects_ = 0;  // only the last click of "连接设备" reports its outcome
    std::unique_ptr<qn::Prompter> prompter_;
    qn::Catalogue catalogue_;
    qn::PathChooser choosePath_;
    qn::PathChooser chooseOpenPath_;
    struct Parts;  // the subsystems (mainu.cpp)
    std::unique_ptr<Parts> parts_;
};
