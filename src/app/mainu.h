#pragma once
// The main window: every page, group box and control of the program under
// the names the other parts use, the handlers under the names the window
// gives them, and the wiring between them. The logic behind the handlers
// lives in the subsystems; the window only calls it.

#include <QString>
#include <QWidget>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue/catalogue.h"
#include "operator/path_chooser.h"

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

namespace qn {
class AllStop;
class CardCommands;
class CurrentLog;
class CurvePage;
class FrameDecoder;
class LinkHealthView;
class LiveRefresh;
class MotorPanel;
class LogPageUi;
class ParameterSets;
class NetworkLink;
class Prompter;
struct RecordUpdate;
class SerialLink;
class StatusLine;
class StopKey;
class Transmitter;
class UpdateThrottle;
}  // namespace qn

class Tmainfrm : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        // The settings file; empty means qnpmsm.ini in the data folder.
        QString settingsPath;
        // The decimal separator of shown and typed numbers; unset means the
        // system locale's.
        std::optional<char> decimalSeparator;
        // The message service; unset means real message boxes.
        std::unique_ptr<qn::Prompter> prompter;
        // The folder of the log database; empty means the data folder.
        QString logFolder;
        // Where exports go; unset means the toolkit's save dialog.
        qn::PathChooser choosePath;
        // Which file to open; unset means the toolkit's open dialog.
        qn::PathChooser chooseOpenPath;
    };

    Tmainfrm();
    explicit Tmainfrm(Options options, QWidget* parent = nullptr);
    ~Tmainfrm() override;

    qn::Catalogue& catalogue() { return catalogue_; }
    qn::Prompter& prompter() { return *prompter_; }
    char decimalSeparator() const { return sep_; }
    const QString& settingsPath() const { return settingsPath_; }

    QTableWidget* LiveGrid(int card) const;       // StringGrid1..4
    QTableWidget* ParameterGrid(int card) const;  // StringGrid5..8

    // Writes decoded records into the grids of their card and kind.
    void ApplyRecordUpdates(const std::vector<qn::RecordUpdate>& updates);

    // Runs `f` as a handler: whatever it throws goes to the error rule. Every
    // handler the window wires runs through here, so an exception never
    // unwinds through the toolkit's own frames.
    template <class F>
    void Guarded(QObject* sender, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            ApplicationEvents1Exception(sender, &e);
        } catch (...) {
            ApplicationEvents1Exception(sender, nullptr);
        }
    }

    // --- creation, first showing, destruction, error rule ---
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void ApplicationEvents1Exception(QObject* sender, const std::exception* e) noexcept;

    // --- catalogue, grids, settings ---
    void BuildCatalogue();
    void LoadSettings();
    void SaveSettings();
    void StringGrid1SelectCell(QObject* sender, int col, int row, bool& canSelect);

    // --- handlers; those without a body here are joined by later parts ---
    void Button1Click();   // open port
    void Button2Click();   // close port
    void Button3Click();   // card 1: send changes
    void Button4Click();   // card 1: read all parameters
    void Button5Click();   // card 1: start motor
    void Button6Click();   // card 1: stop motor
    void Button7Click();   // card 1: restore defaults
    void Button8Click();   // card 2: read all parameters
    void Button9Click();   // card 2: start motor
    void Button10Click();  // card 2: stop motor
    void Button11Click();  // card 2: restore defaults
    void Button12Click();  // card 3: read all parameters
    void Button13Click();  // card 3: start motor
    void Button14Click();  // card 3: stop motor
    void Button15Click();  // card 3: restore defaults
    void Button16Click();  // card 4: read all parameters
    void Button17Click();  // card 4: start motor
    void Button18Click();  // card 4: stop motor
    void Button19Click();  // card 4: restore defaults
    void Button20Click();  // card 2: send changes
    void Button21Click();  // card 3: send changes
    void Button22Click();  // card 4: send changes
    void Button23Click();  // panel: send control mode and set-point
    void Button24Click();  // card 1: refresh live values
    void Button25Click();  // card 2: refresh live values
    void Button26Click();  // card 3: refresh live values
    void Button27Click();  // card 4: refresh live values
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

    // --- device link ---
    // Received whole frames, from either link: into the records, the grid
    // cells and the current log's capture step.
    void DecodeFrames(const QByteArray& bytes);
    // The gateway's connection ended (a drop, or the disconnect action).
    void IdTCPClient1Disconnected();
    // The only way frames leave the program.
    qn::Transmitter& transmitter() { return *transmitter_; }
    qn::SerialLink* ComPort1 = nullptr;
    qn::NetworkLink* IdTCPClient1 = nullptr;
    // Set only while the connect action drops an old connection itself.
    bool userDisconnect = false;

    // --- current log ---
    // Opens the log database (creation, step 5); a failure shows on the log
    // page and leaves the window running.
    void OpenLogDatabase();
    // Called by the decoder for every decoded record with the text its grid
    // cell now shows; may write a row for card 1.
    void CaptureLogValue(int card, int group, int subindex, const QString& text);
    qn::CurrentLog& currentLog() { return *log_; }
    // The log page's status line: empty while rows are being kept.
    QLabel* jltstxt = nullptr;
    // --- end current log ---

    // --- curves, faults, link health, log export ---
    // The page "实时曲线" (TabSheet5), fed with every decoding.
    qn::CurvePage& curvePage() { return *curves_; }
    // Whether a card is being asked for its live values: its "自动刷新" box
    // ticked and a link up as the automatic refresh sees it.
    bool CardRefreshed(int card) const;
    qn::LinkHealthView& linkHealth() { return *health_; }
    // "导出CSV" on the page "电流记录".
    void dccsvbtnClick();
    // Under each card's live grid (index = card): its answer indicator.
    std::array<QLabel*, 5> ydtxt{};
    QPushButton* dccsvbtn = nullptr;
    // --- end curves ---

    // --- all stop, status line, refresh mode ---
    // "全部停止" (and F12 anywhere in the program, a dialog open or not):
    // the stop frame to all four cards on every link that is up.
    void qbtzbtnClick();
    // "刷新方式": "标准" or "快速".
    void sxfscmbChange();
    // Outside the scrolled area, under it: always in sight.
    QPushButton* qbtzbtn = nullptr;
    QLabel* zttxt = nullptr;
    // On the live page, by the "自动刷新" boxes.
    QLabel* sxfstxt = nullptr;
    QComboBox* sxfscmb = nullptr;
    qn::LiveRefresh& liveRefresh() { return *refresh_; }
    // --- end all stop ---

    // --- parameter sets ---
    // "保存参数" and "载入参数" of a card (index = card), and the line under
    // its parameter grid.
    void bccsbtnClick(int card);
    void zrcsbtnClick(int card);
    std::array<QPushButton*, 5> bccsbtn{};
    std::array<QPushButton*, 5> zrcsbtn{};
    std::array<QLabel*, 5> csztxt{};
    qn::ParameterSets& parameterSets() { return *paramSets_; }
    // --- end parameter sets ---

    // --- controls, indexed by the numbers of their names (index 0 unused) ---
    QTabWidget* PageControl1 = nullptr;
    std::array<QWidget*, 6> TabSheet{};
    std::array<QGroupBox*, 14> GroupBox{};
    std::array<QTableWidget*, 9> StringGrid{};
    std::array<QPushButton*, 36> Button{};
    std::array<QCheckBox*, 7> CheckBox{};
    std::array<QRadioButton*, 5> RadioButton{};

    // live data page
    QLabel* Label2 = nullptr;
    // parameters page
    QLabel* StaticText11 = nullptr;
    QLabel* StaticText26 = nullptr;
    QLabel* StaticText7 = nullptr;
    QLabel* StaticText12 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    // settings page: serial
    QRadioButton* useckrad = nullptr;
    QLabel* StaticText1 = nullptr;
    QComboBox* ckcmb = nullptr;
    QLabel* StaticText2 = nullptr;
    QComboBox* ckbtlcmb = nullptr;
    QLabel* cktstxt = nullptr;
    // settings page: network
    QRadioButton* useiprad = nullptr;
    QLabel* StaticText8 = nullptr;
    QLineEdit* svrip = nullptr;
    QLabel* StaticText9 = nullptr;
    QLineEdit* svrprt = nullptr;
    QLabel* iptstxt = nullptr;
    // settings page: why the last save of the settings file failed (empty when it did not)
    QLabel* sztstxt = nullptr;
    // settings page: which settings file and log database are in use
    QLabel* wjtxt = nullptr;
    // settings page: PI calculator
    QLineEdit* dianzed = nullptr;
    QLineEdit* dianged = nullptr;
    QLineEdit* jided = nullptr;
    QLineEdit* ciled = nullptr;
    QLineEdit* guanled = nullptr;
    QLineEdit* iqkped = nullptr;
    QLineEdit* iqkied = nullptr;
    QLineEdit* spdkped = nullptr;
    QLineEdit* spdkied = nullptr;
    // log page
    QTableView* DBGrid1 = nullptr;
    QWidget* DBNavigator1 = nullptr;
    // motor control panel
    QLabel* StaticText3 = nullptr;
    QComboBox* kzmscmb = nullptr;
    QLabel* StaticText4 = nullptr;
    QLineEdit* kzcsed = nullptr;
    QLabel* csdwtxt = nullptr;
    QLabel* StaticText6 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* sucued = nullptr;
    QLabel* StaticText10 = nullptr;
    QLabel* StaticText5 = nullptr;
    QSlider* UpDown1 = nullptr;
    QLineEdit* tstxt2 = nullptr;
    // non-visual
    QTimer* Timer1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildDesign();
    void BuildLivePage();
    void BuildParameterPage();
    void BuildSettingsPage();
    void BuildLogPage();
    void BuildMotorPanel();
    void Wire();
    // --- device link ---
    void BuildLinks();
    void WireLinks();
    // --- commands ---
    // The card buttons, the motor panel and the automatic refresh, on the
    // transmitter and the controls they read.
    void BuildCommands();
    // The panel's card: 1, or the last of RadioButton2..4 that is checked.
    int PanelCard() const;
    // A link is up, and every link the operator selected.
    bool LinksUp() const;
    // The card's "自动刷新" box is ticked.
    bool CardTicked(int card) const;
    // --- end commands ---
    void BuildHealth();
    // The end of a connect that Button28Click started.
    void Button28Done(int connect, bool connected);
    void BuildStopBar();
    void BuildParameterSets();

    QString settingsPath_;
    char sep_ = '.';
    bool closed_ = false;  // closed by the operator: the program is ending
    std::unique_ptr<qn::Prompter> prompter_;
    qn::Catalogue catalogue_;
    bool shown_ = false;

    // --- current log --- (the page's binding goes before the log it shows)
    std::unique_ptr<qn::CurrentLog> log_;
    std::unique_ptr<qn::LogPageUi> logPage_;
    // --- end current log ---

    // --- device link ---
    qn::Transmitter* transmitter_ = nullptr;
    qn::FrameDecoder* decoder_ = nullptr;
    qn::UpdateThrottle* gridUpdates_ = nullptr;

    // --- commands --- (they go before the timer and the transmitter they
    // use, which as children of the window are destroyed after its members)
    std::unique_ptr<qn::LiveRefresh> refresh_;
    std::unique_ptr<qn::CardCommands> commands_;
    std::unique_ptr<qn::MotorPanel> panel_;
    // --- end commands ---
    // After the refresh, so it goes first and lets go of the refresh it holds.
    std::unique_ptr<qn::ParameterSets> paramSets_;

    // --- curves --- (children of the window)
    qn::PathChooser choosePath_;
    qn::PathChooser chooseOpenPath_;
    qn::CurvePage* curves_ = nullptr;
    qn::LinkHealthView* health_ = nullptr;

    // --- all stop ---
    std::unique_ptr<qn::AllStop> allStop_;
    std::unique_ptr<qn::StatusLine> status_;
    std::unique_ptr<qn::StopKey> stopKey_;  // last: it goes first
    // Only the last click of "连接设备" reports its outcome.
    int connects_ = 0;
};
