#pragma once
// The main window: the widgets of its design (mainu_design.h), the
// subsystems behind them and the views that show them (link_view.h,
// command_views.h, log_view.h, ...), and the few handlers left to the window
// itself. The window wires; it does not compute.

#include <QString>
#include <QWidget>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/handler_guard.h"
#include "app/mainu_design.h"
#include "catalogue/catalogue.h"
#include "catalogue/parameter_texts.h"
#include "operator/path_chooser.h"

class QTableWidget;

namespace qn {
class CurrentLog;
class CardModel;
class CurvePage;
class FrameDecoder;
class Link;
class LinkControl;
class LinkHealthView;
class LiveRefresh;
class ParameterSets;

class NetworkLink;
class Prompter;
class Recorder;
struct RecordUpdate;
class SerialLink;
class Transmitter;
class WindowSettings;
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
    // What the program knows of the card: reported, typed, sent, verified.
    qn::CardModel* cardModel(int card) const;

    qn::Recorder& recorder();
    // Which link is selected and the operator's opening and closing of them.
    qn::LinkControl& linkControl();
    qn::SerialLink* serialLink() const;
    qn::NetworkLink* networkLink() const;
    qn::WindowSettings& settings();

    QTableWidget* LiveGrid(int card) const;       // StringGrid1..4
    QTableWidget* ParameterGrid(int card) const;  // StringGrid5..8
    // Decoded records into the models of their cards and the grids of
    // their card and kind (what a frame from a link does).
    void ApplyRecordUpdates(const std::vector<qn::RecordUpdate>& updates);
    // The card's "自动刷新" is ticked and a link is up as the refresh sees it.
    bool CardRefreshed(int card) const;
    // The grids' edit rule, as the grids' own signals run it.
    void StringGrid1SelectCell(QObject* sender, int col, int row, bool& canSelect);
    // The error rule: what a handler throws ends here (the program installs it).
    void ApplicationEvents1Exception(QObject* sender, const std::exception* e) noexcept;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Runs `f` as a handler: whatever it throws goes to the error rule.
    template <class F>
    void Guarded(QObject* sender, F&& f);
    // The same, for the views the window hands it to.
    qn::Guard Guard();
    // The subsystems, in this order; then the wiring.
    void BuildLinks();
    void BuildLog();
    void BuildCurves();
    void BuildCommands();
    void BuildParameterSets();
    void BuildHealth();
    void BuildReport();
    void Wire();
    void WireLinks();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void BuildCatalogue();
    bool LinksUp() const;  // a link is up, and every link the operator selected
    bool CardTicked(int card) const;
    // The value texts of the card's parameters, from its model.
    qn::ParameterTexts ParameterTexts(int card) const;
    // Paints decoded live values (and the parameters' units): under a flood
    // only as often as the throttle lets it.
    void PaintRecordUpdates(const std::vector<qn::RecordUpdate>& updates);

    // The handlers; the other controls are wired by their views.
    void Button1Click();          // open port
    void Button2Click();          // close port
    void Button28Click();         // connect device
    void Button29Click();         // disconnect
    void bccsbtnClick(int card);  // 保存参数 of a card
    void zrcsbtnClick(int card);  // 载入参数 of a card

    Ui::Tmainfrm ui_;
    QString settingsPath_;
    char sep_ = '.';
    bool closed_ = false;  // closed by the operator: the program is ending
    bool shown_ = false;
    std::unique_ptr<qn::Prompter> prompter_;
    qn::Catalogue catalogue_;
    qn::PathChooser choosePath_;
    qn::PathChooser chooseOpenPath_;
    struct Parts;  // the subsystems (mainu.cpp)
    std::unique_ptr<Parts> parts_;
};
