#include "app/mainu.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QShortcut>
#include <QShowEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "app/decimal_separator.h"
#include "app/link_health_view.h"
#include "app/resize_watch.h"
#include "app/status_line.h"
#include "app/stop_key.h"
#include "app/update_throttle.h"
#include "app/wheel_guard.h"
#include "catalogue/numbers.h"
#include "commands/all_stop.h"
#include "commands/card_commands.h"
#include "commands/live_refresh.h"
#include "commands/motor_panel.h"
#include "currentlog/current_log.h"
#include "currentlog/log_page_ui.h"
#include "curves/curve_page.h"
#include "files/utf8.h"
#include "grids/fault_marks_ui.h"
#include "grids/grids_ui.h"
#include "grids/set_marks_ui.h"
#include "link/baud_rate.h"
#include "link/frame_decoder.h"
#include "link/gateway_port.h"
#include "link/link_error.h"
#include "link/network_link.h"
#include "link/recorder.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "operator/dialogs_ui.h"
#include "operator/export_file.h"
#include "paramset/parameter_sets.h"
#include "report/report.h"
#include "report/report_maker.h"
#include "settings/data_folder.h"
#include "settings/settings_file.h"
#include "tuning/pi_calc.h"

namespace {

using qn::U;

// A loaded text that is one of the list's items selects that item, so the
// opened list highlights it; any other text stays as loaded, no item selected.
void ShowLoadedText(QComboBox* box, const QString& text) {
    box->setCurrentIndex(box->findText(text));
    box->setEditText(text);
}

}  // namespace

// Made in this order by the Build functions and destroyed in the reverse
// one: the page's binding before the log it shows, and the commands before
// the timer and the transmitter they use (children of the window, which go
// after its members).
struct Tmainfrm::Parts {
    std::unique_ptr<qn::CurrentLog> log;
    std::unique_ptr<qn::LogPageUi> logPage;
    qn::Transmitter* transmitter = nullptr;
    qn::FrameDecoder* decoder = nullptr;
    qn::UpdateThrottle* gridUpdates = nullptr;
    std::unique_ptr<qn::LiveRefresh> refresh;
    std::unique_ptr<qn::CardCommands> commands;
    std::unique_ptr<qn::MotorPanel> panel;
    // After the refresh, so it goes first and lets go of the refresh it holds.
    std::unique_ptr<qn::ParameterSets> paramSets;
    qn::ReportLedger ledger;  // what a report needs beyond the values
    std::unique_ptr<qn::ReportMaker> report;
    qn::CurvePage* curves = nullptr;
    qn::LinkHealthView* health = nullptr;
    std::unique_ptr<qn::AllStop> allStop;
    std::vector<int> stopsMissed;  // cards the last 全部停止 did not reach
    std::unique_ptr<qn::StatusLine> status;
    std::unique_ptr<qn::Recorder> recorder;
    QPushButton* snapshotButton = nullptr;  // 保存快照
    QPushButton* recordButton = nullptr;    // 开始录制 / 停止录制
    std::unique_ptr<qn::WheelGuard> wheelGuard;
    std::unique_ptr<qn::StopKey> stopKey;  // last: it goes first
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
    MakeRecorderButtons();
    BuildLinks();
    BuildLog();
    BuildCurves();
    BuildCommands();
    BuildParameterSets();
    BuildHealth();
    BuildReport();
    Wire();
    WireLinks();
    WireReport();
    BuildRecorder(dataFolder, options.snapshotFollowMs);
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
    return *parts_->refresh;
}

qn::Recorder& Tmainfrm::recorder() {
    return *parts_->recorder;
}

qn::ParameterSets& Tmainfrm::parameterSets() {
    return *parts_->paramSets;
}

Tmainfrm::~Tmainfrm() {
    Guarded(this, [this] { FormDestroy(); });
    // The links close with their components and say nothing on the way:
    // nothing of the window may run once it is being taken apart.
    ComPort1->disconnect(this);
    IdTCPClient1->disconnect(this);
    parts_->decoder->disconnect();
}

// ---------------------------------------------------------------- wiring ---

void Tmainfrm::Wire() {
    using Handler = void (Tmainfrm::*)();
    const std::array<Handler, 36> clicks = {
        nullptr,
        &Tmainfrm::Button1Click,
        &Tmainfrm::Button2Click,
        &Tmainfrm::Button3Click,
        &Tmainfrm::Button4Click,
        &Tmainfrm::Button5Click,
        &Tmainfrm::Button6Click,
        &Tmainfrm::Button7Click,
        &Tmainfrm::Button8Click,
        &Tmainfrm::Button9Click,
        &Tmainfrm::Button10Click,
        &Tmainfrm::Button11Click,
        &Tmainfrm::Button12Click,
        &Tmainfrm::Button13Click,
        &Tmainfrm::Button14Click,
        &Tmainfrm::Button15Click,
        &Tmainfrm::Button16Click,
        &Tmainfrm::Button17Click,
        &Tmainfrm::Button18Click,
        &Tmainfrm::Button19Click,
        &Tmainfrm::Button20Click,
        &Tmainfrm::Button21Click,
        &Tmainfrm::Button22Click,
        &Tmainfrm::Button23Click,
        &Tmainfrm::Button24Click,
        &Tmainfrm::Button25Click,
        &Tmainfrm::Button26Click,
        &Tmainfrm::Button27Click,
        &Tmainfrm::Button28Click,
        &Tmainfrm::Button29Click,
        &Tmainfrm::Button30Click,
        &Tmainfrm::Button31Click,
        &Tmainfrm::Button32Click,
        &Tmainfrm::Button33Click,
        &Tmainfrm::Button34Click,
        &Tmainfrm::Button35Click,
    };
    auto wire = [this](auto* sender, auto signal, Handler h) {
        connect(sender, signal, this,
                [this, sender, h] { Guarded(sender, [&] { (this->*h)(); }); });
    };
    for (int n = 1; n <= 35; ++n) wire(ui_.Button[n], &QAbstractButton::clicked, clicks[n]);
    wire(ui_.CheckBox[6], &QAbstractButton::clicked, &Tmainfrm::CheckBox6Click);
    // A mode picked by the operator (the same one again too); not the
    // window's own writes.
    wire(ui_.kzmscmb, &QComboBox::activated, &Tmainfrm::kzmscmbChange);
    wire(ui_.UpDown1, &QSlider::valueChanged, &Tmainfrm::UpDown1Changing);
    wire(ui_.UpDown1, &QSlider::sliderReleased, &Tmainfrm::UpDown1MouseUp);
    wire(ui_.Timer1, &QTimer::timeout, &Tmainfrm::Timer1Timer);
    wire(ui_.dccsvbtn, &QAbstractButton::clicked, &Tmainfrm::dccsvbtnClick);
    wire(ui_.qbtzbtn, &QAbstractButton::clicked, &Tmainfrm::qbtzbtnClick);
    wire(ui_.sxfscmb, &QComboBox::activated, &Tmainfrm::sxfscmbChange);
    for (int card = 1; card <= qn::kCardCount; ++card) {
        QPushButton* save = ui_.bccsbtn[static_cast<std::size_t>(card)];
        QPushButton* load = ui_.zrcsbtn[static_cast<std::size_t>(card)];
        connect(save, &QAbstractButton::clicked, this,
                [this, save, card] { Guarded(save, [&] { bccsbtnClick(card); }); });
        connect(load, &QAbstractButton::clicked, this,
                [this, load, card] { Guarded(load, [&] { zrcsbtnClick(card); }); });
        // A value typed, loaded or reported: the card's cells are marked anew.
        QTableWidget* grid = ParameterGrid(card);
        connect(grid->model(), &QAbstractItemModel::dataChanged, this,
                [this, grid, card](const QModelIndex& from, const QModelIndex& to,
                                   const QList<int>& roles) {
                    if (from.column() > qn::kColValue || to.column() < qn::kColValue) return;
                    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)) return;
                    Guarded(grid, [&] { parts_->paramSets->CellsChanged(card); });
                });
    }

    connect(ui_.PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (ui_.PageControl1->widget(index) == ui_.TabSheet[4]) {
            Guarded(ui_.TabSheet[4], [this] { TabSheet4Enter(); });
        }
    });
    ui_.TabSheet[4]->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_.TabSheet[4], &QWidget::customContextMenuRequested, this,
            [this] { Guarded(ui_.TabSheet[4], [this] { TabSheet4ContextPopup(); }); });
    connect(ui_.DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded(ui_.DBGrid1, [&] { DBGrid1TitleClick(column); }); });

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

// ------------------------------------------------- creation and the rule ---

void Tmainfrm::FormCreate() {
    // The card indexes live in the catalogue, which came with the window, and
    // the send list with the transmitter; widgets here always paint through
    // an off-screen buffer. A failure to open the log shows on its page and
    // leaves the window running.
    BuildCatalogue();
    LoadSettings();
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

// ------------------------------------------------ catalogue and settings ---

void Tmainfrm::BuildCatalogue() {
    catalogue_.RegisterAll(qn::StandardCatalogue());
    for (int n = 1; n <= 4; ++n) qn::SetupGrid(*ui_.StringGrid[n], qn::kLiveGridType);
    for (int n = 5; n <= 8; ++n) qn::SetupGrid(*ui_.StringGrid[n], qn::kParameterGridType);
    for (int card = 1; card <= qn::kCardCount; ++card) {
        qn::FillGrids(catalogue_, card, catalogue_.AddressIndex(card), *LiveGrid(card),
                      *ParameterGrid(card), sep_);
    }
}

void Tmainfrm::LoadSettings() {
    // No file: nothing chosen yet, so nothing is opened. A port or an
    // address picked for the operator may be a device of someone else's, and
    // its failure would greet a newcomer with a box; the settings page says
    // how, and the port box offers this machine's first port.
    const bool firstStart = !QFileInfo::exists(settingsPath_);
    qn::LinkSettings s = qn::ReadLinkSettings(settingsPath_);
    if (firstStart) {
        s.usecom = s.useip = false;
        const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
        s.comname = ports.isEmpty() ? ui_.ckcmb->currentText() : ports.first().portName();
    }
    ShowLoadedText(ui_.ckcmb, s.comname);
    ShowLoadedText(ui_.ckbtlcmb, s.combaud);
    ui_.svrip->setText(s.svrip);
    ui_.svrprt->setText(s.svrprt);
    ui_.useckrad->setChecked(s.usecom);
    ui_.useiprad->setChecked(s.useip);
    // What the file holds that cannot be used, and what is used instead.
    if (!s.notes.isEmpty()) ui_.sztstxt->setText(s.notes.join(tr("；")));
    if (firstStart) {
        parts_->status->Show(qn::StatusLine::Topic::kLink,
                             tr("尚未选择链路：请在“软件设置”页选择串口后点“打开串口”，"
                                "或填写网关地址和端口后点“连接设备”"),
                             false);
    }
}

void Tmainfrm::SaveSettings() {
    qn::LinkSettings s;
    s.comname = ui_.ckcmb->currentText();
    s.combaud = ui_.ckbtlcmb->currentText();
    s.svrip = ui_.svrip->text();
    s.svrprt = ui_.svrprt->text();
    s.usecom = ui_.useckrad->isChecked();
    s.useip = ui_.useiprad->isChecked();
    // A file that cannot be written stays as it was and the settings page
    // says why; the link that has just opened stays open, and nobody is asked.
    ui_.sztstxt->setText(
        qn::SettingsSaveText(qn::WriteLinkSettings(settingsPath_, s), settingsPath_));
}

std::array<qn::Link*, 2> Tmainfrm::Links() const {
    return {ComPort1, IdTCPClient1};
}

QTableWidget* Tmainfrm::LiveGrid(int card) const {
    return qn::Catalogue::ValidCard(card) ? ui_.StringGrid[static_cast<std::size_t>(card)]
                                          : nullptr;
}

QTableWidget* Tmainfrm::ParameterGrid(int card) const {
    return qn::Catalogue::ValidCard(card) ? ui_.StringGrid[static_cast<std::size_t>(card + 4)]
                                          : nullptr;
}

void Tmainfrm::ApplyRecordUpdates(const std::vector<qn::RecordUpdate>& updates) {
    for (const qn::RecordUpdate& u : updates) {
        if (!u.record) continue;
        QTableWidget* grid = u.record->kind == qn::kLive        ? LiveGrid(u.card)
                             : u.record->kind == qn::kParameter ? ParameterGrid(u.card)
                                                                : nullptr;
        if (!grid) continue;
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

// -------------------------------------------------------------- handlers ---

// ------------------------------------------------------------ device link ---

void Tmainfrm::BuildLinks() {
    ComPort1 = new qn::SerialLink(this);
    ComPort1->setObjectName(QStringLiteral("ComPort1"));
    IdTCPClient1 = new qn::NetworkLink(this);
    IdTCPClient1->setObjectName(QStringLiteral("IdTCPClient1"));
    qn::Transmitter::Hooks hooks;
    hooks.useSerial = [this] { return ui_.useckrad->isChecked(); };
    hooks.useNetwork = [this] { return ui_.useiprad->isChecked(); };
    hooks.closeAction = [this] {
        try {
            Button2Click();
        } catch (...) {
            // The close action's own failure is dropped.
        }
    };
    parts_->transmitter = new qn::Transmitter(*ComPort1, *IdTCPClient1, std::move(hooks), this);
    // Frames from either link are decoded whichever link is selected.
    parts_->decoder = new qn::FrameDecoder(catalogue_, sep_, this);
    parts_->decoder->Listen(*ComPort1);
    parts_->decoder->Listen(*IdTCPClient1);
    parts_->gridUpdates = new qn::UpdateThrottle(
        [this](const std::vector<qn::RecordUpdate>& updates) { ApplyRecordUpdates(updates); },
        this);
}

void Tmainfrm::WireLinks() {
    // Every decoding, in this order: the grids take it at once while the
    // link is quiet (under a flood only the newest text of a cell is
    // painted); the log sees every value; the curves stamp the same values
    // on arrival; the frames tell whether each card answers; and the fast
    // refresh asks again once the card's reply is in.
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->gridUpdates,
            &qn::UpdateThrottle::Take);
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->log.get(),
            &qn::CurrentLog::Capture);
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->curves, &qn::CurvePage::Feed);
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->health,
            &qn::LinkHealthView::Heard);
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->refresh.get(),
            &qn::LiveRefresh::Heard);
    // What the cards hold: pending cells, and the reads of a save or verify.
    connect(parts_->decoder, &qn::FrameDecoder::decoded, parts_->paramSets.get(),
            &qn::ParameterSets::Heard);
    // A link that failed, also one the transmitter opened by itself or one
    // that went away under us, says which and why on the status line (a
    // program started from the desktop has no terminal), and on standard
    // error for whoever started it from one.
    for (qn::Link* link : Links()) {
        connect(link, &qn::Link::failed, this, [this, link] { ShowLinkFailure(*link); });
    }
    // The status texts follow the real state.
    connect(ComPort1, &qn::Link::stateChanged, this, [this](qn::Link::State s) {
        if (s == qn::Link::State::Open) ui_.cktstxt->setText(tr("串口打开"));
        if (s == qn::Link::State::Closed) ui_.cktstxt->setText(tr("串口未打开"));
        if (s == qn::Link::State::Open) parts_->status->Clear(qn::StatusLine::Topic::kLink);
    });
    // A connect is never silent: it shows while it runs, and its failure
    // stays until the next connect.
    connect(IdTCPClient1, &qn::Link::stateChanged, this, [this](qn::Link::State s) {
        if (s == qn::Link::State::Connecting) {
            parts_->status->Show(
                qn::StatusLine::Topic::kLink,
                tr("正在连接 %1:%2…").arg(IdTCPClient1->host()).arg(IdTCPClient1->port()), false);
        } else if (s == qn::Link::State::Open || IdTCPClient1->cause() == qn::LinkCause::kNone) {
            // A failure says so itself (failed), before or after this.
            parts_->status->Clear(qn::StatusLine::Topic::kLink);
        }
    });
    // Received frames that wait to be shown make every grid old: said while
    // it lasts.
    for (qn::Link* link : Links()) {
        connect(link, &qn::Link::backlog, this, [this](qint64 ageMs) {
            if (ageMs <= 0) {
                parts_->status->Clear(qn::StatusLine::Topic::kBacklog);
                return;
            }
            parts_->status->Show(
                qn::StatusLine::Topic::kBacklog,
                tr("接收积压 %1 秒")
                    .arg(QString::fromStdString(qn::FormatFixed(ageMs / 1000.0, 1, sep_))),
                true);
        });
    }
    // A connect that failed was never a connection: only the end of an open
    // one is a disconnection.
    connect(IdTCPClient1, &qn::Link::stateChanged, this,
            [this, was = qn::Link::State::Closed](qn::Link::State s) mutable {
                const qn::Link::State before = std::exchange(was, s);
                if (s == qn::Link::State::Open) ui_.iptstxt->setText(tr("网络已经连接"));
                if (s == qn::Link::State::Closed && before == qn::Link::State::Open) {
                    Guarded(IdTCPClient1, [this] { IdTCPClient1Disconnected(); });
                }
            });
}

void Tmainfrm::ShowLinkFailure(const qn::Link& link, bool dropped) {
    const QString text = dropped || link.isOpen() || link.cause() == qn::LinkCause::kGone
                             ? qn::DropText(link)
                             : qn::OpenFailureText(link);
    parts_->status->Show(qn::StatusLine::Topic::kLink, text, true);
    std::fprintf(stderr, "qnpmsm: %s\n", qPrintable(text));
}

// ------------------------------------------------------- flight recorder ---

void Tmainfrm::MakeRecorderButtons() {
    // Beside 全部停止, in sight on every page. Made right after the design's
    // widgets, before any page's own: the curve page, made later, finds its
    // controls together at the end of the keys' order.
    auto* row = qobject_cast<QBoxLayout*>(ui_.qbtzbtn->parentWidget()->layout());
    parts_->snapshotButton = new QPushButton(tr("保存快照"), ui_.qbtzbtn->parentWidget());
    parts_->snapshotButton->setObjectName(QStringLiteral("bckzbtn"));
    parts_->snapshotButton->setToolTip(tr("把最近 10 分钟收发的帧和之后 10 秒的帧存为快照（F11）"));
    parts_->snapshotButton->setAutoDefault(false);
    parts_->recordButton = new QPushButton(tr("开始录制"), ui_.qbtzbtn->parentWidget());
    parts_->recordButton->setObjectName(QStringLiteral("kslzbtn"));
    parts_->recordButton->setToolTip(tr("把收发的每一帧写入文件，直到停止录制"));
    parts_->recordButton->setAutoDefault(false);
    if (row) {
        const int at = row->indexOf(ui_.qbtzbtn) + 1;
        row->insertWidget(at, parts_->recordButton);
        row->insertWidget(at, parts_->snapshotButton);
    }
    // The keys go from 全部停止 to them, in the order they stand.
    QWidget::setTabOrder(ui_.qbtzbtn, parts_->snapshotButton);
    QWidget::setTabOrder(parts_->snapshotButton, parts_->recordButton);
}

void Tmainfrm::BuildRecorder(const QString& dataFolder, int followMs) {
    qn::Recorder::Options o;
    o.folder = dataFolder;
    o.followMs = followMs;
    o.header = [this] {
        qn::RecordingHeader h;
        h.program = QStringLiteral("qnpmsm " QNPMSM_VERSION);
        h.link = ui_.useckrad->isChecked()
                     ? QStringLiteral("serial %1 %2")
                           .arg(ui_.ckcmb->currentText(), ui_.ckbtlcmb->currentText())
                     : QStringLiteral("tcp %1:%2").arg(ui_.svrip->text(), ui_.svrprt->text());
        QStringList cards;
        for (int c = 1; c <= qn::kCardCount; ++c) {
            if (CardTicked(c)) cards << QString::number(c);
        }
        h.cards = cards.join(QLatin1Char(' '));
        return h;
    };
    parts_->recorder = std::make_unique<qn::Recorder>(std::move(o));
    qn::Recorder& rec = *parts_->recorder;
    rec.Listen(*ComPort1, qn::FrameLink::kSerial);
    rec.Listen(*IdTCPClient1, qn::FrameLink::kNetwork);
    rec.ListenWritten(transmitter(), [this] {
        return ui_.useckrad->isChecked() ? qn::FrameLink::kSerial : qn::FrameLink::kNetwork;
    });
    // A card's fault code going from 0 to another value saves a snapshot.
    connect(parts_->decoder, &qn::FrameDecoder::decoded, &rec, &qn::Recorder::Heard);

    connect(parts_->snapshotButton, &QAbstractButton::clicked, this,
            [this] { Guarded(parts_->snapshotButton, [this] { bckzbtnClick(); }); });
    connect(parts_->recordButton, &QAbstractButton::clicked, this,
            [this] { Guarded(parts_->recordButton, [this] { kslzbtnClick(); }); });
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    f11->setContext(Qt::WindowShortcut);
    connect(f11, &QShortcut::activated, this,
            [this] { Guarded(this, [this] { bckzbtnClick(); }); });

    auto status = [this](const QString& text, bool alarm) {
        parts_->status->Show(qn::StatusLine::Topic::kCommand, text, alarm);
    };
    connect(&rec, &qn::Recorder::snapshotStarted, this, [status](const QString& path, int card) {
        status(tr("卡%1 故障：快照将保存到 %2").arg(card).arg(QDir::toNativeSeparators(path)),
               true);
    });
    connect(&rec, &qn::Recorder::snapshotSaved, this, [status](const QString& path) {
        status(tr("快照已保存：%1").arg(QDir::toNativeSeparators(path)), false);
    });
    connect(&rec, &qn::Recorder::snapshotFailed, this,
            [status](const QString& path, const QString& why) {
                status(tr("快照未能保存（%1）：%2").arg(QDir::toNativeSeparators(path), why), true);
            });
    connect(
        &rec, &qn::Recorder::recordingFailed, this,
        [this, status](const QString& path, const QString& why) {
            parts_->recordButton->setText(tr("开始录制"));
            status(
                tr("录制已停止，文件无法再写入（%1）：%2").arg(QDir::toNativeSeparators(path), why),
                true);
        });

    // A link that drops while cards are refreshed saves a snapshot. Only a
    // link that ended by itself knows why (its cause); the operator's own
    // close, disconnect or reconnect leaves none and is no drop.
    for (qn::Link* link : Links()) {
        connect(link, &qn::Link::stateChanged, this,
                [this, link, was = qn::Link::State::Closed](qn::Link::State s) mutable {
                    const qn::Link::State before = std::exchange(was, s);
                    if (s != qn::Link::State::Closed || before != qn::Link::State::Open) return;
                    if (link->cause() == qn::LinkCause::kNone || closed_) return;
                    bool refreshed = false;
                    for (int c = 1; c <= qn::kCardCount; ++c)
                        refreshed = refreshed || CardTicked(c);
                    if (!refreshed) return;
                    const QString path = parts_->recorder->Snapshot(0, QStringLiteral("link-drop"));
                    parts_->status->Show(
                        qn::StatusLine::Topic::kCommand,
                        tr("链路断开：快照将保存到 %1").arg(QDir::toNativeSeparators(path)), true);
                });
    }
}

void Tmainfrm::bckzbtnClick() {
    const QString path = parts_->recorder->Snapshot(0, QStringLiteral("operator"));
    parts_->status->Show(qn::StatusLine::Topic::kCommand,
                         tr("快照：再记录 %1 秒后保存到 %2")
                             .arg(QString::fromStdString(
                                 qn::FormatFixed(parts_->recorder->followMs() / 1000.0, 0, sep_)))
                             .arg(QDir::toNativeSeparators(path)),
                         false);
}

void Tmainfrm::kslzbtnClick() {
    qn::Recorder& rec = *parts_->recorder;
    QString error;
    if (rec.recording()) {
        const QString path = rec.recordingPath();
        const bool ok = rec.StopRecording(error);
        parts_->recordButton->setText(tr("开始录制"));
        parts_->status->Show(qn::StatusLine::Topic::kCommand,
                             ok ? tr("录制已保存：%1").arg(QDir::toNativeSeparators(path))
                                : tr("录制未能写完：%1").arg(error),
                             !ok);
        return;
    }
    const std::optional<QString> path = rec.StartRecording(error);
    if (!path) {
        parts_->status->Show(qn::StatusLine::Topic::kCommand, tr("录制未能开始：%1").arg(error),
                             true);
        return;
    }
    parts_->recordButton->setText(tr("停止录制"));
    parts_->status->Show(qn::StatusLine::Topic::kCommand,
                         tr("正在录制：%1").arg(QDir::toNativeSeparators(*path)), false);
}

void Tmainfrm::Button1Click() {
    const qint32 rate = qn::BaudRateFromText(ui_.ckbtlcmb->currentText().toStdString());
    if (!ComPort1->open(ui_.ckcmb->currentText(), rate)) {
        prompter_->Tell(qn::OpenFailureText(*ComPort1));
        return;
    }
    // "串口打开" came with the link's state change.
    ui_.useiprad->setChecked(false);
    ui_.useckrad->setChecked(true);
    // After the selection: the next start opens the link opened last.
    SaveSettings();
    Button4Click();
}

void Tmainfrm::Button2Click() {
    ComPort1->close();
    ui_.cktstxt->setText(tr("串口未打开"));
}

void Tmainfrm::Button28Click() {
    if (IdTCPClient1->isOpen()) {
        userDisconnect = true;
        ui_.iptstxt->setText(tr("设备未连接"));
        Button29Click();
    }
    userDisconnect = false;
    const std::optional<quint16> port = qn::GatewayPort(ui_.svrprt->text());
    if (!port) {
        prompter_->Tell(tr("无法连接网关 %1:%2：端口应为 1 到 65535 的整数")
                            .arg(ui_.svrip->text(), ui_.svrprt->text()));
        return;
    }
    // Nothing waits here: the window works on while the connect runs (up
    // to 120 s), and Button28Done has its outcome.
    const int connect = ++connects_;
    using R = qn::NetworkLink::ConnectResult;
    IdTCPClient1->connectTo(ui_.svrip->text(), *port, this, [this, connect](R r) {
        // Another connect or the disconnect action took over.
        if (r == R::kSuperseded) return;
        Guarded(IdTCPClient1, [&] { Button28Done(connect, r == R::kConnected); });
    });
}

void Tmainfrm::Button28Done(int connect, bool connected) {
    // A later click of "连接设备" reports for both.
    if (connect != connects_) return;
    if (!connected) {
        prompter_->Tell(qn::OpenFailureText(*IdTCPClient1));
        return;
    }
    // "网络已经连接" came with the link's state change.
    ui_.useckrad->setChecked(false);
    ui_.useiprad->setChecked(true);
    SaveSettings();
}

void Tmainfrm::Button29Click() {
    IdTCPClient1->close();
    ui_.iptstxt->setText(tr("设备未连接"));
}

void Tmainfrm::IdTCPClient1Disconnected() {
    if (userDisconnect) return;
    ui_.iptstxt->setText(tr("设备未连接"));
    // Not asked for: which gateway went, and why, stays on the status line.
    ShowLinkFailure(*IdTCPClient1, true);
}

void Tmainfrm::Button33Click() {
    const qn::PiInputs in{ui_.dianzed->text().toStdString(), ui_.dianged->text().toStdString(),
                          ui_.jided->text().toStdString(), ui_.ciled->text().toStdString(),
                          ui_.guanled->text().toStdString()};
    const std::optional<qn::PiResults> out = qn::ComputePi(in, sep_);
    if (!out) {
        prompter_->Tell(tr("计算出错！"));
        return;
    }
    const std::pair<QLineEdit*, const std::string&> results[] = {{ui_.iqkped, out->iqkp},
                                                                 {ui_.iqkied, out->iqki},
                                                                 {ui_.spdkped, out->spdkp},
                                                                 {ui_.spdkied, out->spdki}};
    for (const auto& [box, text] : results) {
        box->setText(QString::fromStdString(text));
        box->setCursorPosition(0);  // a result wider than its box shows its first digits
    }
}

// -------------------------------------------------------------- commands ---

void Tmainfrm::BuildCommands() {
    parts_->status = std::make_unique<qn::StatusLine>(*ui_.zttxt);
    auto status = [this](const QString& text) {
        parts_->status->Show(qn::StatusLine::Topic::kCommand, text, false);
    };

    qn::LiveRefresh::Hooks refresh;
    // A link is up, and so is every link the operator selected: the refresh
    // never opens or connects one by itself. Otherwise a tick during a
    // connect, or after the gateway dropped while the serial port stayed
    // open, would try the selected link and fail each time.
    refresh.linksUp = [this] { return LinksUp(); };
    refresh.ticked = [this](int card) { return CardTicked(card); };
    // The answer indicators wait for a reply only to what was asked.
    refresh.asking = [this](int card) {
        if (parts_->health) parts_->health->Asked(card);
    };
    // No box from the refresh: the line under the pages says it, and the
    // card's answer indicator shows the silence.
    refresh.failed = [this](int card) {
        parts_->status->Show(qn::StatusLine::Topic::kRefresh,
                             tr("自动刷新：卡%1 的请求未能发出（链路不可用）").arg(card), true);
    };
    refresh.sent = [this](int) { parts_->status->Clear(qn::StatusLine::Topic::kRefresh); };
    refresh.stalled = [this] {
        parts_->status->Show(qn::StatusLine::Topic::kRefresh, tr("自动刷新已停止：链路断开"), true);
    };
    parts_->refresh =
        std::make_unique<qn::LiveRefresh>(*ui_.Timer1, transmitter(), std::move(refresh));

    qn::CardCommands::Hooks cards;
    cards.parameterTexts = [this](int card) {
        const QTableWidget* grid = ParameterGrid(card);
        return grid ? qn::GridParameterTexts(catalogue_, card, *grid) : qn::ParameterTexts{};
    };
    cards.status = status;
    // What did not go out stays in red until something newer is said.
    auto notSent = [this](const QString& text) {
        parts_->status->Show(qn::StatusLine::Topic::kCommand, text, true);
    };
    cards.notSent = notSent;
    cards.written = [this](int card, const qn::SendList& frames) {
        if (parts_->paramSets) parts_->paramSets->Written(card, frames);
    };
    cards.groupKnown = [this](int card, int group) {
        return parts_->paramSets && parts_->paramSets->GroupKnown(card, group);
    };
    cards.readFirst = [](int card) { return qn::ParameterSets::ReadFirstText(card); };
    cards.sent = [this](int card, qn::CardAction action) {
        if (action == qn::CardAction::kStop) StopReached(card);
    };
    parts_->commands = std::make_unique<qn::CardCommands>(transmitter(), catalogue_, *prompter_,
                                                          *parts_->refresh, std::move(cards), sep_);

    qn::MotorPanel::Controls panel;
    panel.card = [this] { return PanelCard(); };
    panel.mode = [this] { return ui_.kzmscmb->currentIndex(); };
    panel.setpointText = [this] { return ui_.kzcsed->text(); };
    panel.setSetpointText = [this](const QString& t) { ui_.kzcsed->setText(t); };
    panel.setUnit = [this](const QString& t) { ui_.csdwtxt->setText(t); };
    panel.outputState = [this] { return ui_.sucued->currentIndex(); };
    // What the card runs in: its live report, else its parameters as read.
    panel.cardMode = [this](int card) -> std::optional<int> {
        if (parts_->health && parts_->health->LiveHeard(card)) {
            if (const qn::TQNvarobj* rec = catalogue_.ByAddress(card, 10, 0)) {
                if (const auto mode = qn::ParseInt32(rec->value)) return *mode;
            }
        }
        return parts_->paramSets ? parts_->paramSets->ReportedMode(card) : std::nullopt;
    };
    panel.status = status;
    panel.notSent = notSent;
    panel.stopped = [this](int card) { StopReached(card); };
    parts_->panel =
        std::make_unique<qn::MotorPanel>(transmitter(), *prompter_, std::move(panel), sep_);

    parts_->allStop = std::make_unique<qn::AllStop>(
        transmitter(), [this](const std::vector<int>& sent, const std::vector<int>& missed) {
            parts_->stopsMissed = missed;
            parts_->status->Show(qn::StatusLine::Topic::kStop, qn::AllStopText(sent, missed),
                                 !missed.empty());
        });
    parts_->wheelGuard = std::make_unique<qn::WheelGuard>();
    parts_->stopKey =
        std::make_unique<qn::StopKey>([this] { Guarded(this, [this] { qbtzbtnClick(); }); });
}

void Tmainfrm::StopReached(int card) {
    // "未能送达" stands only while some card named in it has had no stop since.
    std::vector<int>& missed = parts_->stopsMissed;
    if (missed.empty()) return;
    std::erase(missed, card);
    if (missed.empty()) parts_->status->Clear(qn::StatusLine::Topic::kStop);
}

bool Tmainfrm::LinksUp() const {
    const bool serial = ComPort1->isOpen();
    const bool network = IdTCPClient1->isOpen();
    return (serial || network) && (serial || !ui_.useckrad->isChecked()) &&
           (network || !ui_.useiprad->isChecked());
}

int Tmainfrm::PanelCard() const {
    int card = 1;
    for (int n = 2; n <= 4; ++n) {
        if (ui_.RadioButton[static_cast<std::size_t>(n)]->isChecked()) card = n;
    }
    return card;
}

// The card buttons: one routine, the card and the action.
void Tmainfrm::Button3Click() {
    parts_->commands->Run(1, qn::CardAction::kSendChanges);
}
void Tmainfrm::Button4Click() {
    parts_->commands->Run(1, qn::CardAction::kReadAll);
}
void Tmainfrm::Button5Click() {
    parts_->commands->Run(1, qn::CardAction::kStart);
}
void Tmainfrm::Button6Click() {
    parts_->commands->Run(1, qn::CardAction::kStop);
}
void Tmainfrm::Button7Click() {
    parts_->commands->Run(1, qn::CardAction::kRestore);
}
void Tmainfrm::Button8Click() {
    parts_->commands->Run(2, qn::CardAction::kReadAll);
}
void Tmainfrm::Button9Click() {
    parts_->commands->Run(2, qn::CardAction::kStart);
}
void Tmainfrm::Button10Click() {
    parts_->commands->Run(2, qn::CardAction::kStop);
}
void Tmainfrm::Button11Click() {
    parts_->commands->Run(2, qn::CardAction::kRestore);
}
void Tmainfrm::Button12Click() {
    parts_->commands->Run(3, qn::CardAction::kReadAll);
}
void Tmainfrm::Button13Click() {
    parts_->commands->Run(3, qn::CardAction::kStart);
}
void Tmainfrm::Button14Click() {
    parts_->commands->Run(3, qn::CardAction::kStop);
}
void Tmainfrm::Button15Click() {
    parts_->commands->Run(3, qn::CardAction::kRestore);
}
void Tmainfrm::Button16Click() {
    parts_->commands->Run(4, qn::CardAction::kReadAll);
}
void Tmainfrm::Button17Click() {
    parts_->commands->Run(4, qn::CardAction::kStart);
}
void Tmainfrm::Button18Click() {
    parts_->commands->Run(4, qn::CardAction::kStop);
}
void Tmainfrm::Button19Click() {
    parts_->commands->Run(4, qn::CardAction::kRestore);
}
void Tmainfrm::Button20Click() {
    parts_->commands->Run(2, qn::CardAction::kSendChanges);
}
void Tmainfrm::Button21Click() {
    parts_->commands->Run(3, qn::CardAction::kSendChanges);
}
void Tmainfrm::Button22Click() {
    parts_->commands->Run(4, qn::CardAction::kSendChanges);
}
void Tmainfrm::Button24Click() {
    parts_->commands->Run(1, qn::CardAction::kReadLive);
}
void Tmainfrm::Button25Click() {
    parts_->commands->Run(2, qn::CardAction::kReadLive);
}
void Tmainfrm::Button26Click() {
    parts_->commands->Run(3, qn::CardAction::kReadLive);
}
void Tmainfrm::Button27Click() {
    parts_->commands->Run(4, qn::CardAction::kReadLive);
}

// The motor panel.
void Tmainfrm::Button23Click() {
    parts_->panel->SendSetpoint();
}
void Tmainfrm::Button30Click() {
    parts_->panel->SendOutputState();
}
void Tmainfrm::Button34Click() {
    parts_->panel->Start();
}
void Tmainfrm::Button35Click() {
    parts_->panel->Stop();
}
void Tmainfrm::kzmscmbChange() {
    parts_->panel->ModeChanged();
}
// The hidden slider and its box stay as designed; nothing they hold is sent.
void Tmainfrm::UpDown1Changing() {}
void Tmainfrm::UpDown1MouseUp() {}

// The automatic refresh: nothing is sent while no link is up.
void Tmainfrm::Timer1Timer() {
    parts_->refresh->Tick();
}

void Tmainfrm::qbtzbtnClick() {
    parts_->allStop->Run();
}

void Tmainfrm::sxfscmbChange() {
    parts_->refresh->SetMode(ui_.sxfscmb->currentIndex() == 1 ? qn::LiveRefresh::Mode::kFast
                                                              : qn::LiveRefresh::Mode::kStandard);
}

// ----------------------------------------------------------- current log ---

void Tmainfrm::BuildLog() {
    // The page's widgets take the log's rows, in the design's widths.
    parts_->logPage = std::make_unique<qn::LogPageUi>(*parts_->log, *ui_.DBGrid1, *ui_.DBNavigator1,
                                                      *ui_.jltstxt, *ui_.CheckBox[6], *prompter_);
    ui_.sizeLogColumns();
    ui_.wjtxt->setText(
        tr("设置文件：%1").arg(QDir::toNativeSeparators(settingsPath_)) + QLatin1Char('\n') +
        tr("电流记录文件：%1").arg(QDir::toNativeSeparators(parts_->log->store().path())));
}

void Tmainfrm::Button31Click() {
    parts_->log->ShowData();
}

void Tmainfrm::Button32Click() {
    parts_->log->DeleteAll();
}

void Tmainfrm::CheckBox6Click() {
    parts_->log->SetLogging(ui_.CheckBox[6]->isChecked());
}

// With no usable database these open nothing and throw nothing: the status
// line says why, and the serial port stays as it is.
void Tmainfrm::TabSheet4Enter() {
    parts_->log->EnterPage();
}

void Tmainfrm::TabSheet4ContextPopup() {
    parts_->log->EnterPage();
}

void Tmainfrm::DBGrid1TitleClick(int column) {
    parts_->log->TitleClick(column);
}

// ------------------------------------------ curves, faults, health, export ---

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
    connect(parts_->curves, &qn::CurvePage::controlsBuilt, this, &Tmainfrm::OrderCurveKeys);
    // The chart keeps both value axes in sight: on a screen narrower than
    // the design the pages scroll, and a chart as wide as the design would
    // put its right-hand (speed) axis beyond the screen's edge.
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("clientScroll"))) {
        auto* fit = new qn::ResizeWatch(
            [this, scroll] {
                const int left = ui_.TabSheet[5]->mapTo(scroll->widget(), QPoint(0, 0)).x();
                parts_->curves->setMaximumWidth(
                    std::max(400, scroll->viewport()->width() - left - 8));
            },
            scroll->viewport());
        scroll->viewport()->installEventFilter(fit);
    }
}

void Tmainfrm::OrderCurveKeys() {
    // The keys move through the curve page's controls right after the tabs,
    // as they did when the page was made before the others.
    QWidget* page = ui_.TabSheet[5];
    QWidget* before = page->previousInFocusChain();
    while (before != this && !(before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    std::vector<QWidget*> controls;
    for (QWidget* w = parts_->curves->nextInFocusChain(); parts_->curves->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) controls.push_back(w);
    }
    for (QWidget* w : controls) QWidget::setTabOrder(std::exchange(before, w), w);
}

void Tmainfrm::BuildHealth() {
    parts_->health = new qn::LinkHealthView(
        {ui_.ydtxt[1], ui_.ydtxt[2], ui_.ydtxt[3], ui_.ydtxt[4]},
        [this](int card) { return CardRefreshed(card); }, sep_, {}, this);
    // A dead link looks dead: "链路断开" under every card, the live grids grey
    // until each card answers again, and a gap in the card's curves.
    parts_->health->SetLinkUp([this] { return LinksUp(); });
    // A refreshed card is asked once per round: one request and its wait
    // for each ticked card.
    parts_->health->SetLivePeriod([this](int card) -> std::int64_t {
        if (!CardRefreshed(card)) return 0;
        int ticked = 0;
        for (int c = 1; c <= qn::kCardCount; ++c) ticked += CardTicked(c) ? 1 : 0;
        return ticked * (qn::LiveRefresh::kAfterRequestMs + 100);
    });
    parts_->health->SetShowStale([this](int card, bool stale) {
        qn::ShowStale(*LiveGrid(card), stale);
        if (stale) parts_->curves->Break(card);
    });
    for (qn::Link* link : Links()) {
        connect(link, &qn::Link::stateChanged, parts_->health, [this](qn::Link::State s) {
            // Values that came over an earlier link are not the cards' now.
            if (s != qn::Link::State::Connecting) parts_->health->ForgetLive();
            parts_->health->Update();
        });
    }
    parts_->health->Update();
}

bool Tmainfrm::CardTicked(int card) const {
    return qn::Catalogue::ValidCard(card) &&
           ui_.CheckBox[static_cast<std::size_t>(card)]->isChecked();
}

bool Tmainfrm::CardRefreshed(int card) const {
    return CardTicked(card) && LinksUp();
}

void Tmainfrm::dccsvbtnClick() {
    qn::RunExport(choosePath_, *prompter_, qn::CsvExport("电流记录-"), this,
                  qn::ExportContent([this] { return parts_->log->CsvFile(); }));
}

// --------------------------------------------------------- parameter sets ---

void Tmainfrm::BuildParameterSets() {
    qn::ParameterSets::Hooks hooks;
    hooks.parameterTexts = [this](int card) {
        const QTableWidget* grid = ParameterGrid(card);
        return grid ? qn::GridParameterTexts(catalogue_, card, *grid) : qn::ParameterTexts{};
    };
    auto setCell = [this](int card, int row, int col, const QString& text) {
        QTableWidget* grid = ParameterGrid(card);
        QTableWidgetItem* item = grid ? grid->item(row, col) : nullptr;
        if (item && item->text() != text) item->setText(text);
    };
    hooks.setValue = [setCell](int card, int row, const QString& text) {
        setCell(card, row, qn::kColValue, text);
    };
    hooks.setUnit = [setCell](int card, int row, const QString& text) {
        setCell(card, row, qn::kColUnit, text);
    };
    hooks.mark = [this](int card, int row, qn::CellMark mark, const QString& tip) {
        if (QTableWidget* grid = ParameterGrid(card)) qn::MarkValueCell(*grid, row, mark, tip);
    };
    hooks.status = [this](int card, const QString& text, bool alarm, const QString& detail) {
        if (qn::Catalogue::ValidCard(card))
            qn::ShowSetStatus(*ui_.csztxt[static_cast<std::size_t>(card)], text, alarm, detail);
    };
    hooks.showUnread = [this](int card, bool unread) {
        if (QTableWidget* grid = ParameterGrid(card)) qn::ShowStale(*grid, unread);
    };
    hooks.chooseSave = choosePath_;
    hooks.chooseOpen = chooseOpenPath_;
    if (!hooks.chooseOpen) hooks.chooseOpen = qn::DialogOpenPathChooser(this);
    parts_->paramSets = std::make_unique<qn::ParameterSets>(
        transmitter(), catalogue_, *prompter_, *parts_->refresh, std::move(hooks), sep_,
        QStringLiteral("qnpmsm " QNPMSM_VERSION));
    // A link opened or closed: the cards may hold other values now (another
    // gateway, a card powered again); what they reported before is not read.
    for (qn::Link* link : Links()) {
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

// ---------------------------------------------------------------- report ---

void Tmainfrm::BuildReport() {
    qn::ReportMaker::Hooks hooks;
    hooks.allRead = [this](int card) { return parts_->paramSets->AllRead(card); };
    hooks.gather = [this](int card) {
        qn::CardReport r;
        r.program = QStringLiteral("qnpmsm " QNPMSM_VERSION);
        r.made = QDateTime::currentDateTime();
        r.link =
            ui_.useckrad->isChecked()
                ? tr("串口 %1，%2 bps").arg(ui_.ckcmb->currentText(), ui_.ckbtlcmb->currentText())
                : tr("网络 %1:%2").arg(ui_.svrip->text(), ui_.svrprt->text());
        qn::ReportInput in;
        in.reported = &parts_->paramSets->Reported();
        in.live = &catalogue_;
        in.card = card;
        in.sep = sep_;
        in.ledger = &parts_->ledger;
        in.nowMs = r.made.toMSecsSinceEpoch();
        in.origin = [this, card](int row) -> std::optional<qn::ParameterOrigin> {
            const auto o = parts_->paramSets->OriginOf(card, row);
            if (!o) return std::nullopt;
            return qn::ParameterOrigin{o->verifiedAt, o->verifySame, o->verifiedText,
                                       o->fileName,   o->fileSha256, o->fileText};
        };
        in.curves = &parts_->curves->store();
        in.curvesNowMs = parts_->curves->Now();
        in.curveSeconds = parts_->curves->windowSeconds();
        qn::FillReport(r, in);
        return r;
    };
    hooks.chooseSave = choosePath_;
    hooks.status = [this](const QString& text, bool alarm) {
        parts_->status->Show(qn::StatusLine::Topic::kCommand, text, alarm);
    };
    parts_->report = std::make_unique<qn::ReportMaker>(*prompter_, std::move(hooks), this);
}

void Tmainfrm::WireReport() {
    connect(parts_->decoder, &qn::FrameDecoder::decoded, this,
            [this](const std::vector<qn::RecordUpdate>& updates) {
                parts_->ledger.Heard(updates, QDateTime::currentMSecsSinceEpoch());
            });
    for (qn::Link* link : Links()) {
        auto wasOpen = std::make_shared<bool>(false);
        connect(link, &qn::Link::stateChanged, this, [this, link, wasOpen](qn::Link::State s) {
            if (s == qn::Link::State::Open) *wasOpen = true;
            if (s != qn::Link::State::Closed || !std::exchange(*wasOpen, false)) return;
            parts_->ledger.LinkDropped(QDateTime::currentMSecsSinceEpoch(),
                                       link == ComPort1 ? tr("串口关闭") : tr("网络连接断开"));
        });
    }
    for (int card = 1; card <= qn::kCardCount; ++card) {
        QPushButton* b = ui_.scbgbtn[static_cast<std::size_t>(card)];
        connect(b, &QAbstractButton::clicked, this,
                [this, b, card] { Guarded(b, [&] { scbgbtnClick(card); }); });
    }
}

void Tmainfrm::scbgbtnClick(int card) {
    parts_->report->Make(card);
}
