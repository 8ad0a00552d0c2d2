#include "app/mainu.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <utility>

#include "app/command_views.h"
#include "app/decimal_separator.h"
#include "app/grid_views.h"
#include "app/link_health_view.h"
#include "app/link_view.h"
#include "app/log_view.h"
#include "app/pi_view.h"
#include "app/recorder_buttons.h"
#include "app/report_view.h"
#include "app/status_line.h"
#include "app/update_throttle.h"
#include "app/window_settings.h"
#include "catalogue/numbers.h"
#include "commands/card_commands.h"
#include "commands/live_refresh.h"
#include "currentlog/current_log.h"
#include "curves/curve_page.h"
#include "grids/fault_marks_ui.h"
#include "grids/grids_ui.h"
#include "grids/set_marks_ui.h"
#include "link/frame_decoder.h"
#include "link/transmitter.h"
#include "operator/dialogs_ui.h"
#include "paramset/parameter_sets.h"
#include "settings/data_folder.h"
#include "settings/settings_file.h"
#include "station/card_model.h"
#include "station/link_control.h"

// Made in this order by the Build functions and destroyed in the reverse
// one: the page's binding before the log it shows, and the commands before
// the timer and the transmitter they use (children of the window, which go
// after its members).
struct Tmainfrm::Parts {
    std::unique_ptr<qn::WindowSettings> settings;
    std::unique_ptr<qn::CurrentLog> log;
    std::unique_ptr<qn::LogView> logView;
    qn::LinkControl* links = nullptr;
    qn::Transmitter* transmitter = nullptr;
    qn::FrameDecoder* decoder = nullptr;
    qn::UpdateThrottle* gridUpdates = nullptr;
    std::unique_ptr<qn::GridViews> grids;  // the cards' models and their grids
    std::unique_ptr<qn::CommandViews> commands;
    // After the refresh, so it goes first and lets go of the refresh it holds.
    std::unique_ptr<qn::ParameterSets> paramSets;
    std::unique_ptr<qn::ReportView> report;
    qn::CurvePage* curves = nullptr;
    qn::LinkHealthView* health = nullptr;
    std::unique_ptr<qn::StatusLine> status;
    // Made first (its buttons), gone before the status line it writes to.
    std::unique_ptr<qn::RecorderButtons> recorder;
    std::unique_ptr<qn::LinkView> linkView;
    std::unique_ptr<qn::PiView> pi;
};

// Every handler the window wires runs through here, so an exception never
// unwinds through the toolkit's own frames.
template <class F>
void Tmainfrm::Guarded(QObject* sender, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        ApplicationEvents1Exception(sender, &e);
    } catch (...) {
        ApplicationEvents1Exception(sender, nullptr);
    }
}

qn::Guard Tmainfrm::Guard() {
    return [this](QObject* sender, const std::function<void()>& f) { Guarded(sender, f); };
}

Tmainfrm::Tmainfrm() : Tmainfrm(Options{}) {}

Tmainfrm::Tmainfrm(Options options, QWidget* parent)
    : QWidget(parent),
      settingsPath_(options.settingsPath.isEmpty() ? qn::SettingsFilePath() : options.settingsPath),
      sep_(options.decimalSeparator.value_or(qn::SystemDecimalSeparator())),
      // Outcomes come back later, from the event loop: none may put up a
      // box once the window is closed.
      prompter_(std::make_unique<qn::GatedPrompter>(
          options.prompter ? std::move(options.prompter) : std::make_unique<qn::BoxPrompter>(this),
          [this] { return !closed_; })),
      choosePath_(options.choosePath ? options.choosePath : qn::DialogPathChooser(this)),
      chooseOpenPath_(options.chooseOpenPath),
      parts_(std::make_unique<Parts>()) {
    // The log database lives beside the settings file unless a test says
    // otherwise; the recorder's snapshots with it.
    const QString dataFolder = options.logFolder.isEmpty() ? qn::DataFolder() : options.logFolder;
    parts_->log = std::make_unique<qn::CurrentLog>(dataFolder);
    ui_.setupUi(this);
    parts_->settings = std::make_unique<qn::WindowSettings>(ui_, settingsPath_);
    parts_->recorder = std::make_unique<qn::RecorderButtons>(ui_);
    BuildLinks();
    BuildLog();
    BuildCurves();
    BuildCommands();
    BuildParameterSets();
    BuildHealth();
    BuildReport();
    Wire();
    WireLinks();
    const auto guard = Guard();
    parts_->recorder->Build(
        dataFolder, options.snapshotFollowMs, linkControl(), transmitter(), decoder(),
        *parts_->status, sep_,
        {[this](int card) { return CardTicked(card); }, [this] { return closed_; }, guard}, this);
    parts_->pi = std::make_unique<qn::PiView>(ui_, *prompter_, sep_, guard, this);
    Guarded(this, [this] { FormCreate(); });
}

qn::Transmitter& Tmainfrm::transmitter() {
    return *parts_->transmitter;
}
qn::FrameDecoder& Tmainfrm::decoder() {
    return *parts_->decoder;
}
qn::CurrentLog& Tmainfrm::currentLog() {
    return *parts_->log;
}
qn::CurvePage& Tmainfrm::curvePage() {
    return *parts_->curves;
}
qn::LinkHealthView& Tmainfrm::linkHealth() {
    return *parts_->health;
}
qn::LiveRefresh& Tmainfrm::liveRefresh() {
    return parts_->commands->refresh();
}

qn::Recorder& Tmainfrm::recorder() {
    return parts_->recorder->recorder();
}
qn::LinkControl& Tmainfrm::linkControl() {
    return *parts_->links;
}
qn::SerialLink* Tmainfrm::serialLink() const {
    return &parts_->links->serial();
}
qn::NetworkLink* Tmainfrm::networkLink() const {
    return &parts_->links->network();
}
qn::WindowSettings& Tmainfrm::settings() {
    return *parts_->settings;
}

qn::ParameterSets& Tmainfrm::parameterSets() {
    return *parts_->paramSets;
}
qn::CardModel* Tmainfrm::cardModel(int card) const {
    return parts_->grids->model(card);
}

Tmainfrm::~Tmainfrm() {
    Guarded(this, [this] { FormDestroy(); });
    // The links close with their components and say nothing on the way:
    // nothing of the window may run once it is being taken apart.
    for (qn::Link* link : parts_->links->links()) link->disconnect(this);
    parts_->links->disconnect(this);
    parts_->decoder->disconnect();
}

void Tmainfrm::Wire() {
    const auto guard = Guard();
    parts_->commands->Wire(this);
    parts_->logView->Wire(guard, choosePath_, this);
    const std::pair<int, void (Tmainfrm::*)()> links[] = {{1, &Tmainfrm::Button1Click},
                                                          {2, &Tmainfrm::Button2Click},
                                                          {28, &Tmainfrm::Button28Click},
                                                          {29, &Tmainfrm::Button29Click}};
    for (const auto& [n, h] : links) {
        QPushButton* b = ui_.Button[n];
        connect(b, &QAbstractButton::clicked, this,
                [this, b, h] { Guarded(b, [&] { (this->*h)(); }); });
    }
    for (int card = 1; card <= qn::kCardCount; ++card) {
        QPushButton* save = ui_.bccsbtn[static_cast<std::size_t>(card)];
        QPushButton* load = ui_.zrcsbtn[static_cast<std::size_t>(card)];
        connect(save, &QAbstractButton::clicked, this,
                [this, save, card] { Guarded(save, [&] { bccsbtnClick(card); }); });
        connect(load, &QAbstractButton::clicked, this,
                [this, load, card] { Guarded(load, [&] { zrcsbtnClick(card); }); });
    }

    for (int n = 1; n <= 8; ++n) {
        QTableWidget* grid = ui_.StringGrid[n];
        connect(grid, &QTableWidget::currentCellChanged, this, [this, grid](int row, int col) {
            Guarded(grid, [&] {
                bool canSelect = true;
                StringGrid1SelectCell(grid, col, row, canSelect);
            });
        });
    }
}

void Tmainfrm::FormCreate() {
    // The card indexes live in the catalogue, which came with the window, and
    // the send list with the transmitter; widgets here always paint through
    // an off-screen buffer. A failure to open the log shows on its page and
    // leaves the window running.
    BuildCatalogue();
    parts_->settings->Load(*parts_->status);
    parts_->log->OpenLogDatabase();
}

void Tmainfrm::FormShow() {
    ui_.PageControl1->setCurrentWidget(ui_.TabSheet[1]);
    if (ui_.useckrad->isChecked()) {
        Button1Click();
        return;
    }
    if (ui_.useiprad->isChecked()) Button28Click();
}

void Tmainfrm::FormDestroy() {
    // Nothing is sent, saved or asked on the way out; the timer must not tick
    // into a half-destroyed window.
    ui_.Timer1->stop();
}

void Tmainfrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    // Opening a link waits (a connect, the read after an open). Run from
    // the event loop, not from inside show(): a wait before the loop runs
    // could not be ended by closing the window.
    QTimer::singleShot(0, this, [this] { Guarded(this, [this] { FormShow(); }); });
}

void Tmainfrm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Closing the window ends the program now, with frames still queued or
    // a connect under way: nothing of ours waits, so the loop ends at once,
    // and an outcome still due puts up no box. Outside the program's event
    // loop the quit does nothing.
    if (!event->isAccepted()) return;
    closed_ = true;
    // A file dialog still open would save or load into a window that is
    // going: closed unanswered, it does nothing.
    qn::CloseFileDialogs(this);
    QCoreApplication::quit();
}

void Tmainfrm::ApplicationEvents1Exception(QObject* /*sender*/, const std::exception* e) noexcept {
    // No box: the operator may be standing at a running motor, and a box
    // would stop everything until answered. Closing the port stops the flow
    // of commands that may have gone wrong; all else runs on.
    if (e) std::fprintf(stderr, "qnpmsm: dropped exception: %s\n", e->what());
    try {
        Button2Click();
    } catch (...) {
    }
}

void Tmainfrm::BuildCatalogue() {
    catalogue_.RegisterAll(qn::StandardCatalogue());
    for (int n = 1; n <= 4; ++n) qn::SetupGrid(*ui_.StringGrid[n], qn::kLiveGridType);
    for (int n = 5; n <= 8; ++n) qn::SetupGrid(*ui_.StringGrid[n], qn::kParameterGridType);
    for (int card = 1; card <= qn::kCardCount; ++card) {
        qn::FillGrids(catalogue_, card, catalogue_.AddressIndex(card), *LiveGrid(card),
                      *ParameterGrid(card), sep_);
    }
    parts_->grids->Build();
}

QTableWidget* Tmainfrm::LiveGrid(int card) const {
    return qn::Catalogue::ValidCard(card) ? ui_.StringGrid[static_cast<std::size_t>(card)]
                                          : nullptr;
}

QTableWidget* Tmainfrm::ParameterGrid(int card) const {
    return qn::Catalogue::ValidCard(card) ? ui_.StringGrid[static_cast<std::size_t>(card + 4)]
                                          : nullptr;
}

qn::ParameterTexts Tmainfrm::ParameterTexts(int card) const {
    return parts_->grids->Texts(card);
}

void Tmainfrm::ApplyRecordUpdates(const std::vector<qn::RecordUpdate>& updates) {
    parts_->grids->Take(updates);
    PaintRecordUpdates(updates);
}

void Tmainfrm::PaintRecordUpdates(const std::vector<qn::RecordUpdate>& updates) {
    for (const qn::RecordUpdate& u : updates) {
        if (!u.record) continue;
        QTableWidget* grid = u.record->kind == qn::kLive        ? LiveGrid(u.card)
                             : u.record->kind == qn::kParameter ? ParameterGrid(u.card)
                                                                : nullptr;
        if (!grid) continue;
        // A parameter's value is written from its card's model.
        if (u.record->kind == qn::kParameter)
            qn::ApplyRecordUnit(*grid, u);
        else
            qn::ApplyRecordUpdate(*grid, u);
        // The fault code and the state in words and colour; the text stays.
        if (u.record->kind == qn::kLive) qn::MarkFaultRow(*grid, u);
    }
}

void Tmainfrm::StringGrid1SelectCell(QObject* sender, int col, int row, bool& canSelect) {
    if (auto* grid = qobject_cast<QTableWidget*>(sender)) {
        qn::StringGrid1SelectCell(*grid, col, row, canSelect);
    }
}

// ------------------------------------------------------------ device link ---

void Tmainfrm::BuildLinks() {
    parts_->links = new qn::LinkControl(this);
    qn::Transmitter::Hooks hooks = parts_->links->TransmitterHooks();
    // The close action's own failure is dropped.
    hooks.closeAction = [this] {
        try {
            parts_->links->CloseAfterFailure();
        } catch (...) {
        }
    };
    parts_->transmitter = new qn::Transmitter(parts_->links->serial(), parts_->links->network(),
                                              std::move(hooks), this);
    // Frames from either link are decoded whichever link is selected.
    parts_->decoder = new qn::FrameDecoder(catalogue_, sep_, this);
    parts_->grids = std::make_unique<qn::GridViews>(
        catalogue_, sep_,
        qn::GridViews::Hooks{[this](int card) { return ParameterGrid(card); },
                             [this] { return parts_->paramSets.get(); }, Guard()});
    for (qn::Link* link : parts_->links->links()) {
        parts_->decoder->Listen(*link);
        parts_->grids->Listen(*link);
    }
    parts_->gridUpdates = new qn::UpdateThrottle(
        [this](const std::vector<qn::RecordUpdate>& updates) { PaintRecordUpdates(updates); },
        this);
}

void Tmainfrm::WireLinks() {
    // Every decoding, in this order: the cards' models take every value
    // (the parameter cells follow them); the grids' live values are painted
    // at once while the link is quiet (under a flood only the newest text of a cell is
    // painted); the log sees every value; the curves stamp the same values
    // on arrival; the frames tell whether each card answers; and the fast
    // refresh asks again once the card's reply is in.
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->grids.get(), &qn::GridViews::Take);
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->gridUpdates,
            &qn::UpdateThrottle::Take);
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->log.get(),
            &qn::CurrentLog::Capture);
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->curves, &qn::CurvePage::Feed);
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->health,
            &qn::LinkHealthView::Heard);
    connect(parts_->decoder, &qn::FrameDecoder::decoded, &parts_->commands->refresh(),
            &qn::LiveRefresh::Heard);
    // What the cards hold: pending cells, and the reads of a save or verify.
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->paramSets.get(),
            &qn::ParameterSets::Heard);
    // The settings page's link controls and the status line show the links.
    parts_->linkView = std::make_unique<qn::LinkView>(ui_, *parts_->links, *parts_->status,
                                                      *prompter_, sep_, Guard(), this);
    // A link the operator opened is the one the next start opens; the open
    // port reads all parameters of card 1.
    connect(parts_->links, &qn::LinkControl::serialOpened, this, [this] {
        parts_->settings->Save();
        parts_->commands->Run(1, qn::CardAction::kReadAll);
    });
    connect(parts_->links, &qn::LinkControl::connected, this,
            [this] { Guarded(parts_->links, [this] { parts_->settings->Save(); }); });
}

void Tmainfrm::Button1Click() {
    parts_->linkView->Open();
}
void Tmainfrm::Button2Click() {
    parts_->linkView->Close();
}
void Tmainfrm::Button28Click() {
    parts_->linkView->Connect();
}
void Tmainfrm::Button29Click() {
    parts_->linkView->Disconnect();
}

void Tmainfrm::BuildCommands() {
    parts_->status = std::make_unique<qn::StatusLine>(*ui_.zttxt);
    qn::CommandViews::Hooks hooks;
    hooks.linksUp = [this] { return LinksUp(); };
    hooks.ticked = [this](int card) { return CardTicked(card); };
    hooks.parameterTexts = [this](int card) { return ParameterTexts(card); };
    hooks.health = [this] { return parts_->health; };
    hooks.paramSets = [this] { return parts_->paramSets.get(); };
    hooks.guard = Guard();
    parts_->commands = std::make_unique<qn::CommandViews>(
        ui_, transmitter(), catalogue_, *prompter_, *parts_->status, sep_, std::move(hooks));
}

bool Tmainfrm::LinksUp() const {
    return parts_->links->LinksUp();
}

void Tmainfrm::BuildLog() {
    parts_->logView = std::make_unique<qn::LogView>(ui_, *parts_->log, *prompter_, settingsPath_);
}

void Tmainfrm::BuildCurves() {
    qn::CurvePage::Options options;
    options.sep = sep_;
    options.choosePath = choosePath_;
    options.buildOnFirstShow = true;  // most runs never look at it
    QWidget* page = ui_.TabSheet[5];
    parts_->curves = new qn::CurvePage(*prompter_, std::move(options), page);
    auto* fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(parts_->curves);
    // On a screen narrower than the design the pages scroll.
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("clientScroll")))
        parts_->curves->KeepInView(*scroll);
}

void Tmainfrm::BuildHealth() {
    parts_->health = qn::MakeCardHealthView(
        {ui_.ydtxt[1], ui_.ydtxt[2], ui_.ydtxt[3], ui_.ydtxt[4]}, *parts_->links,
        {[this](int card) { return CardTicked(card); }, [this] { return LinksUp(); },
         [this](int card, bool stale) {
             qn::ShowStale(*LiveGrid(card), stale);
             if (stale) parts_->curves->Break(card);
         }},
        sep_, this);
}

bool Tmainfrm::CardTicked(int card) const {
    return qn::Catalogue::ValidCard(card) &&
           ui_.CheckBox[static_cast<std::size_t>(card)]->isChecked();
}

bool Tmainfrm::CardRefreshed(int card) const {
    return CardTicked(card) && LinksUp();
}

void Tmainfrm::BuildParameterSets() {
    qn::ParameterSets::Hooks hooks;
    hooks.parameterTexts = [this](int card) { return ParameterTexts(card); };
    parts_->grids->HookInto(hooks);
    hooks.status = [this](int card, const QString& text, bool alarm, const QString& detail) {
        if (qn::Catalogue::ValidCard(card))
            qn::ShowSetStatus(*ui_.csztxt[static_cast<std::size_t>(card)], text, alarm, detail);
    };
    hooks.chooseSave = choosePath_;
    hooks.chooseOpen = chooseOpenPath_;
    if (!hooks.chooseOpen) hooks.chooseOpen = qn::DialogOpenPathChooser(this);
    parts_->paramSets = std::make_unique<qn::ParameterSets>(
        transmitter(), catalogue_, *prompter_, parts_->commands->refresh(), std::move(hooks), sep_,
        QStringLiteral("qnpmsm " QNPMSM_VERSION));
    // A link opened or closed: the cards may hold other values now (another
    // gateway, a card powered again); what they reported before is not read.
    for (qn::Link* link : parts_->links->links()) {
        connect(link, &qn::Link::stateChanged, parts_->paramSets.get(), [this](qn::Link::State s) {
            if (s != qn::Link::State::Connecting) parts_->paramSets->ForgetReports();
        });
    }
}

void Tmainfrm::bccsbtnClick(int card) {
    parts_->paramSets->Save(card);
}

void Tmainfrm::zrcsbtnClick(int card) {
    parts_->paramSets->Load(card);
}

void Tmainfrm::BuildReport() {
    parts_->report = std::make_unique<qn::ReportView>(
        qn::ReportView::Parts{ui_, *parts_->links, *parts_->paramSets, catalogue_, *parts_->curves,
                              *parts_->decoder, *parts_->status, *prompter_, choosePath_, sep_,
                              [this](int card) { return cardModel(card); }},
        Guard(), this);
}
