#include "app/mainu.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "app/data_folder.h"
#include "app/decimal_separator.h"
#include "app/link_health_view.h"
#include "app/settings_file.h"
#include "app/status_line.h"
#include "app/stop_key.h"
#include "app/update_throttle.h"
#include "catalogue/fault_marks_ui.h"
#include "catalogue/grids_ui.h"
#include "commands/all_stop.h"
#include "commands/card_commands.h"
#include "commands/live_refresh.h"
#include "commands/motor_panel.h"
#include "currentlog/current_log.h"
#include "currentlog/log_page_ui.h"
#include "curves/curve_page.h"
#include "link/baud_rate.h"
#include "link/frame_decoder.h"
#include "link/network_link.h"
#include "link/serial_link.h"
#include "link/transmitter.h"
#include "operator/dialogs_ui.h"
#include "operator/export_file.h"
#include "paramset/parameter_sets.h"
#include "paramset/set_marks_ui.h"
#include "tuning/pi_calc.h"

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A loaded text that is one of the list's items selects that item, so the
// opened list highlights it; any other text stays as loaded, no item selected.
void ShowLoadedText(QComboBox* box, const QString& text) {
    box->setCurrentIndex(box->findText(text));
    box->setEditText(text);
}

}  // namespace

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
      // The log database lives beside the settings file unless a test says otherwise.
      log_(std::make_unique<qn::CurrentLog>(options.logFolder.isEmpty() ? qn::DataFolder()
                                                                        : options.logFolder)),
      choosePath_(options.choosePath),
      chooseOpenPath_(options.chooseOpenPath) {
    if (!choosePath_) choosePath_ = qn::DialogPathChooser(this);
    BuildDesign();
    BuildLinks();
    BuildCommands();
    BuildParameterSets();
    BuildHealth();
    Wire();
    WireLinks();
    Guarded(this, [this] { FormCreate(); });
}

Tmainfrm::~Tmainfrm() {
    Guarded(this, [this] { FormDestroy(); });
    // The links close with their components and say nothing on the way:
    // nothing of the window may run once it is being taken apart.
    ComPort1->disconnect(this);
    IdTCPClient1->disconnect(this);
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
    for (int n = 1; n <= 35; ++n) wire(Button[n], &QAbstractButton::clicked, clicks[n]);
    wire(CheckBox[6], &QAbstractButton::clicked, &Tmainfrm::CheckBox6Click);
    // A mode picked by the operator (the same one again too); not the
    // window's own writes.
    wire(kzmscmb, &QComboBox::activated, &Tmainfrm::kzmscmbChange);
    wire(UpDown1, &QSlider::valueChanged, &Tmainfrm::UpDown1Changing);
    wire(UpDown1, &QSlider::sliderReleased, &Tmainfrm::UpDown1MouseUp);
    wire(Timer1, &QTimer::timeout, &Tmainfrm::Timer1Timer);
    wire(dccsvbtn, &QAbstractButton::clicked, &Tmainfrm::dccsvbtnClick);
    wire(qbtzbtn, &QAbstractButton::clicked, &Tmainfrm::qbtzbtnClick);
    wire(sxfscmb, &QComboBox::activated, &Tmainfrm::sxfscmbChange);
    for (int card = 1; card <= qn::kCardCount; ++card) {
        QPushButton* save = bccsbtn[static_cast<std::size_t>(card)];
        QPushButton* load = zrcsbtn[static_cast<std::size_t>(card)];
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
                    Guarded(grid, [&] { paramSets_->CellsChanged(card); });
                });
    }

    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheet[4]) {
            Guarded(TabSheet[4], [this] { TabSheet4Enter(); });
        }
    });
    TabSheet[4]->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TabSheet[4], &QWidget::customContextMenuRequested, this,
            [this] { Guarded(TabSheet[4], [this] { TabSheet4ContextPopup(); }); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded(DBGrid1, [&] { DBGrid1TitleClick(column); }); });

    for (int n = 1; n <= 8; ++n) {
        QTableWidget* grid = StringGrid[n];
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
    // 1. The card indexes live in the catalogue, which came with the window;
    //    the send list comes with the transmitter.
    // 2. Widgets here always paint through an off-screen buffer.
    // 3.
    BuildCatalogue();
    // 4.
    LoadSettings();
    // 5.
    OpenLogDatabase();
}

void Tmainfrm::FormShow() {
    PageControl1->setCurrentWidget(TabSheet[1]);
    if (useckrad->isChecked()) {
        Button1Click();
        return;
    }
    if (useiprad->isChecked()) Button28Click();
}

void Tmainfrm::FormDestroy() {
    // Nothing is sent, saved or asked on the way out; the timer must not tick
    // into a half-destroyed window.
    Timer1->stop();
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
    for (int n = 1; n <= 4; ++n) qn::SetupGrid(*StringGrid[n], qn::kLiveGridType);
    for (int n = 5; n <= 8; ++n) qn::SetupGrid(*StringGrid[n], qn::kParameterGridType);
    for (int card = 1; card <= qn::kCardCount; ++card) {
        qn::FillGrids(catalogue_, card, catalogue_.AddressIndex(card), *LiveGrid(card),
                      *ParameterGrid(card), sep_);
    }
}

void Tmainfrm::LoadSettings() {
    const qn::LinkSettings s = qn::ReadLinkSettings(settingsPath_);
    ShowLoadedText(ckcmb, s.comname);
    ShowLoadedText(ckbtlcmb, s.combaud);
    svrip->setText(s.svrip);
    svrprt->setText(s.svrprt);
    useckrad->setChecked(s.usecom);
    useiprad->setChecked(s.useip);
}

void Tmainfrm::SaveSettings() {
    qn::LinkSettings s;
    s.comname = ckcmb->currentText();
    s.combaud = ckbtlcmb->currentText();
    s.svrip = svrip->text();
    s.svrprt = svrprt->text();
    s.usecom = useckrad->isChecked();
    s.useip = useiprad->isChecked();
    // A file that cannot be written stays as it was and the settings page
    // says why; the link that has just opened stays open, and nobody is asked.
    sztstxt->setText(qn::SettingsSaveText(qn::WriteLinkSettings(settingsPath_, s), settingsPath_));
}

QTableWidget* Tmainfrm::LiveGrid(int card) const {
    return qn::Catalogue::ValidCard(card) ? StringGrid[static_cast<std::size_t>(card)] : nullptr;
}

QTableWidget* Tmainfrm::ParameterGrid(int card) const {
    return qn::Catalogue::ValidCard(card) ? StringGrid[static_cast<std::size_t>(card + 4)]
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
    hooks.useSerial = [this] { return useckrad->isChecked(); };
    hooks.useNetwork = [this] { return useiprad->isChecked(); };
    hooks.closeAction = [this] {
        try {
            Button2Click();
        } catch (...) {
            // The close action's own failure is dropped.
        }
    };
    transmitter_ = new qn::Transmitter(*ComPort1, *IdTCPClient1, std::move(hooks), this);
    // Frames from either link are decoded whichever link is selected.
    decoder_ = new qn::FrameDecoder(catalogue_, sep_, this);
    decoder_->Listen(*ComPort1);
    decoder_->Listen(*IdTCPClient1);
    gridUpdates_ = new qn::UpdateThrottle(
        [this](const std::vector<qn::RecordUpdate>& updates) { ApplyRecordUpdates(updates); },
        this);
}

void Tmainfrm::WireLinks() {
    // Every decoding, in this order: the grids take it at once while the
    // link is quiet (under a flood only the newest text of a cell is
    // painted); the log sees every value; the curves stamp the same values
    // on arrival; the frames tell whether each card answers; and the fast
    // refresh asks again once the card's reply is in.
    connect(decoder_, &qn::FrameDecoder::decoded, gridUpdates_, &qn::UpdateThrottle::Take);
    connect(decoder_, &qn::FrameDecoder::decoded, log_.get(), &qn::CurrentLog::Capture);
    connect(decoder_, &qn::FrameDecoder::decoded, curves_, &qn::CurvePage::Feed);
    connect(decoder_, &qn::FrameDecoder::decoded, health_, &qn::LinkHealthView::Heard);
    connect(decoder_, &qn::FrameDecoder::decoded, refresh_.get(), &qn::LiveRefresh::Heard);
    // What the cards hold: pending cells, and the reads of a save or verify.
    connect(decoder_, &qn::FrameDecoder::decoded, paramSets_.get(), &qn::ParameterSets::Heard);
    for (qn::Link* link :
         {static_cast<qn::Link*>(ComPort1), static_cast<qn::Link*>(IdTCPClient1)}) {
        connect(link, &qn::Link::failed, this, [link](const QString& detail) {
            std::fprintf(stderr, "qnpmsm: %s: %s\n", qPrintable(link->objectName()),
                         qPrintable(detail));
        });
    }
    // The status texts follow the real state, also of a link that the
    // transmitter opened by itself or that went away under us.
    connect(ComPort1, &qn::Link::stateChanged, this, [this](qn::Link::State s) {
        if (s == qn::Link::State::Open) cktstxt->setText(U("串口打开"));
        if (s == qn::Link::State::Closed) cktstxt->setText(U("串口未打开"));
    });
    // A connect that failed was never a connection: only the end of an open
    // one is a disconnection.
    connect(IdTCPClient1, &qn::Link::stateChanged, this,
            [this, was = qn::Link::State::Closed](qn::Link::State s) mutable {
                const qn::Link::State before = std::exchange(was, s);
                if (s == qn::Link::State::Open) iptstxt->setText(U("网络已经连接"));
                if (s == qn::Link::State::Closed && before == qn::Link::State::Open) {
                    Guarded(IdTCPClient1, [this] { IdTCPClient1Disconnected(); });
                }
            });
}

void Tmainfrm::DecodeFrames(const QByteArray& bytes) {
    decoder_->Decode(bytes);
}

void Tmainfrm::Button1Click() {
    const qint32 rate = qn::BaudRateFromText(ckbtlcmb->currentText().toStdString());
    if (!ComPort1->open(ckcmb->currentText(), rate)) {
        prompter_->Tell(U("串口打开失败"));
        return;
    }
    // "串口打开" came with the link's state change.
    useiprad->setChecked(false);
    useckrad->setChecked(true);
    // After the selection: the next start opens the link opened last.
    SaveSettings();
    Button4Click();
}

void Tmainfrm::Button2Click() {
    ComPort1->close();
    cktstxt->setText(U("串口未打开"));
}

void Tmainfrm::Button28Click() {
    if (IdTCPClient1->isOpen()) {
        userDisconnect = true;
        iptstxt->setText(U("设备未连接"));
        Button29Click();
    }
    userDisconnect = false;
    bool ok = false;
    const int port = svrprt->text().toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535) {
        prompter_->Tell(U("网络连接失败"));
        return;
    }
    // Nothing waits here: the window works on while the connect runs (up
    // to 120 s), and Button28Done has its outcome.
    const int connect = ++connects_;
    using R = qn::NetworkLink::ConnectResult;
    IdTCPClient1->connectTo(svrip->text(), static_cast<quint16>(port), this, [this, connect](R r) {
        // Another connect or the disconnect action took over.
        if (r == R::kSuperseded) return;
        Guarded(IdTCPClient1, [&] { Button28Done(connect, r == R::kConnected); });
    });
}

void Tmainfrm::Button28Done(int connect, bool connected) {
    // A later click of "连接设备" reports for both.
    if (connect != connects_) return;
    if (!connected) {
        prompter_->Tell(U("网络连接失败"));
        return;
    }
    // "网络已经连接" came with the link's state change.
    useckrad->setChecked(false);
    useiprad->setChecked(true);
    SaveSettings();
}

void Tmainfrm::Button29Click() {
    IdTCPClient1->close();
    iptstxt->setText(U("设备未连接"));
}

void Tmainfrm::IdTCPClient1Disconnected() {
    if (userDisconnect) return;
    iptstxt->setText(U("设备未连接"));
}

void Tmainfrm::Button33Click() {
    const qn::PiInputs in{dianzed->text().toStdString(), dianged->text().toStdString(),
                          jided->text().toStdString(), ciled->text().toStdString(),
                          guanled->text().toStdString()};
    const std::optional<qn::PiResults> out = qn::ComputePi(in, sep_);
    if (!out) {
        prompter_->Tell(U("计算出错！"));
        return;
    }
    const std::pair<QLineEdit*, const std::string&> results[] = {
        {iqkped, out->iqkp}, {iqkied, out->iqki}, {spdkped, out->spdkp}, {spdkied, out->spdki}};
    for (const auto& [box, text] : results) {
        box->setText(QString::fromStdString(text));
        box->setCursorPosition(0);  // a result wider than its box shows its first digits
    }
}

// -------------------------------------------------------------- commands ---

void Tmainfrm::BuildCommands() {
    status_ = std::make_unique<qn::StatusLine>(*zttxt);
    auto status = [this](const QString& text) {
        status_->Show(qn::StatusLine::Topic::kCommand, text, false);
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
        if (health_) health_->Asked(card);
    };
    // No box from the refresh: the line under the pages says it, and the
    // card's answer indicator shows the silence.
    refresh.failed = [this](int card) {
        status_->Show(qn::StatusLine::Topic::kRefresh,
                      U("自动刷新：卡%1 的请求未能发出（链路不可用）").arg(card), true);
    };
    refresh.sent = [this](int) { status_->Clear(qn::StatusLine::Topic::kRefresh); };
    refresh.stalled = [this] {
        status_->Show(qn::StatusLine::Topic::kRefresh, U("自动刷新已停止：链路断开"), true);
    };
    refresh_ = std::make_unique<qn::LiveRefresh>(*Timer1, transmitter(), std::move(refresh));

    qn::CardCommands::Hooks cards;
    cards.parameterTexts = [this](int card) {
        std::vector<std::string> texts;
        if (const QTableWidget* grid = ParameterGrid(card)) {
            for (int row = 0; row < grid->rowCount(); ++row)
                texts.push_back(qn::CellText(*grid, row, qn::kColValue).toStdString());
        }
        return texts;
    };
    cards.status = status;
    cards.written = [this](int card, const qn::SendList& frames) {
        if (paramSets_) paramSets_->Written(card, frames);
    };
    commands_ = std::make_unique<qn::CardCommands>(transmitter(), catalogue_, *prompter_, *refresh_,
                                                   std::move(cards), sep_);

    qn::MotorPanel::Controls panel;
    panel.card = [this] { return PanelCard(); };
    panel.mode = [this] { return kzmscmb->currentIndex(); };
    panel.setpointText = [this] { return kzcsed->text(); };
    panel.setSetpointText = [this](const QString& t) { kzcsed->setText(t); };
    panel.setUnit = [this](const QString& t) { csdwtxt->setText(t); };
    panel.outputState = [this] { return sucued->currentIndex(); };
    panel.status = status;
    panel_ = std::make_unique<qn::MotorPanel>(transmitter(), *prompter_, std::move(panel), sep_);

    allStop_ = std::make_unique<qn::AllStop>(transmitter(), [this](const std::vector<int>& sent,
                                                                   const std::vector<int>& missed) {
        status_->Show(qn::StatusLine::Topic::kStop, qn::AllStopText(sent, missed), !missed.empty());
    });
    stopKey_ = std::make_unique<qn::StopKey>([this] { Guarded(this, [this] { qbtzbtnClick(); }); });
}

bool Tmainfrm::LinksUp() const {
    const bool serial = ComPort1->isOpen();
    const bool network = IdTCPClient1->isOpen();
    return (serial || network) && (serial || !useckrad->isChecked()) &&
           (network || !useiprad->isChecked());
}

int Tmainfrm::PanelCard() const {
    int card = 1;
    for (int n = 2; n <= 4; ++n) {
        if (RadioButton[static_cast<std::size_t>(n)]->isChecked()) card = n;
    }
    return card;
}

// The card buttons: one routine, the card and the action.
void Tmainfrm::Button3Click() {
    commands_->Run(1, qn::CardAction::kSendChanges);
}
void Tmainfrm::Button4Click() {
    commands_->Run(1, qn::CardAction::kReadAll);
}
void Tmainfrm::Button5Click() {
    commands_->Run(1, qn::CardAction::kStart);
}
void Tmainfrm::Button6Click() {
    commands_->Run(1, qn::CardAction::kStop);
}
void Tmainfrm::Button7Click() {
    commands_->Run(1, qn::CardAction::kRestore);
}
void Tmainfrm::Button8Click() {
    commands_->Run(2, qn::CardAction::kReadAll);
}
void Tmainfrm::Button9Click() {
    commands_->Run(2, qn::CardAction::kStart);
}
void Tmainfrm::Button10Click() {
    commands_->Run(2, qn::CardAction::kStop);
}
void Tmainfrm::Button11Click() {
    commands_->Run(2, qn::CardAction::kRestore);
}
void Tmainfrm::Button12Click() {
    commands_->Run(3, qn::CardAction::kReadAll);
}
void Tmainfrm::Button13Click() {
    commands_->Run(3, qn::CardAction::kStart);
}
void Tmainfrm::Button14Click() {
    commands_->Run(3, qn::CardAction::kStop);
}
void Tmainfrm::Button15Click() {
    commands_->Run(3, qn::CardAction::kRestore);
}
void Tmainfrm::Button16Click() {
    commands_->Run(4, qn::CardAction::kReadAll);
}
void Tmainfrm::Button17Click() {
    commands_->Run(4, qn::CardAction::kStart);
}
void Tmainfrm::Button18Click() {
    commands_->Run(4, qn::CardAction::kStop);
}
void Tmainfrm::Button19Click() {
    commands_->Run(4, qn::CardAction::kRestore);
}
void Tmainfrm::Button20Click() {
    commands_->Run(2, qn::CardAction::kSendChanges);
}
void Tmainfrm::Button21Click() {
    commands_->Run(3, qn::CardAction::kSendChanges);
}
void Tmainfrm::Button22Click() {
    commands_->Run(4, qn::CardAction::kSendChanges);
}
void Tmainfrm::Button24Click() {
    commands_->Run(1, qn::CardAction::kReadLive);
}
void Tmainfrm::Button25Click() {
    commands_->Run(2, qn::CardAction::kReadLive);
}
void Tmainfrm::Button26Click() {
    commands_->Run(3, qn::CardAction::kReadLive);
}
void Tmainfrm::Button27Click() {
    commands_->Run(4, qn::CardAction::kReadLive);
}

// The motor panel.
void Tmainfrm::Button23Click() {
    panel_->SendSetpoint();
}
void Tmainfrm::Button30Click() {
    panel_->SendOutputState();
}
void Tmainfrm::Button34Click() {
    panel_->Start();
}
void Tmainfrm::Button35Click() {
    panel_->Stop();
}
void Tmainfrm::kzmscmbChange() {
    panel_->ModeChanged();
}
// The hidden slider and its box stay as designed; nothing they hold is sent.
void Tmainfrm::UpDown1Changing() {}
void Tmainfrm::UpDown1MouseUp() {}

// The automatic refresh: nothing is sent while no link is up.
void Tmainfrm::Timer1Timer() {
    refresh_->Tick();
}

void Tmainfrm::qbtzbtnClick() {
    allStop_->Run();
}

void Tmainfrm::sxfscmbChange() {
    refresh_->SetMode(sxfscmb->currentIndex() == 1 ? qn::LiveRefresh::Mode::kFast
                                                   : qn::LiveRefresh::Mode::kStandard);
}

// ----------------------------------------------------------- current log ---

void Tmainfrm::OpenLogDatabase() {
    log_->OpenLogDatabase();
}

void Tmainfrm::CaptureLogValue(int card, int group, int subindex, const QString& text) {
    log_->CaptureLogValue(card, group, subindex, text);
}

void Tmainfrm::Button31Click() {
    log_->ShowData();
}

void Tmainfrm::Button32Click() {
    log_->DeleteAll();
}

void Tmainfrm::CheckBox6Click() {
    log_->SetLogging(CheckBox[6]->isChecked());
}

// With no usable database these open nothing and throw nothing: the status
// line says why, and the serial port stays as it is.
void Tmainfrm::TabSheet4Enter() {
    log_->EnterPage();
}

void Tmainfrm::TabSheet4ContextPopup() {
    log_->EnterPage();
}

void Tmainfrm::DBGrid1TitleClick(int column) {
    log_->TitleClick(column);
}

// ------------------------------------------ curves, faults, health, export ---

void Tmainfrm::BuildHealth() {
    health_ = new qn::LinkHealthView(
        {ydtxt[1], ydtxt[2], ydtxt[3], ydtxt[4]}, [this](int card) { return CardRefreshed(card); },
        sep_, {}, this);
    // A dead link looks dead: "链路断开" under every card, the live grids grey
    // until each card answers again, and a gap in the card's curves.
    health_->SetLinkUp([this] { return LinksUp(); });
    health_->SetShowStale([this](int card, bool stale) {
        qn::ShowStale(*LiveGrid(card), stale);
        if (stale) curves_->Break(card);
    });
    for (qn::Link* link : {static_cast<qn::Link*>(ComPort1), static_cast<qn::Link*>(IdTCPClient1)})
        connect(link, &qn::Link::stateChanged, health_, &qn::LinkHealthView::Update);
    health_->Update();
}

bool Tmainfrm::CardTicked(int card) const {
    return qn::Catalogue::ValidCard(card) && CheckBox[static_cast<std::size_t>(card)]->isChecked();
}

bool Tmainfrm::CardRefreshed(int card) const {
    return CardTicked(card) && LinksUp();
}

void Tmainfrm::dccsvbtnClick() {
    qn::RunExport(choosePath_, *prompter_, qn::CsvExport("电流记录-"),
                  [this] { return log_->CsvFile(); });
}

// --------------------------------------------------------- parameter sets ---

void Tmainfrm::BuildParameterSets() {
    qn::ParameterSets::Hooks hooks;
    hooks.parameterTexts = [this](int card) {
        std::vector<std::string> texts;
        if (const QTableWidget* grid = ParameterGrid(card)) {
            for (int row = 0; row < grid->rowCount(); ++row)
                texts.push_back(qn::CellText(*grid, row, qn::kColValue).toStdString());
        }
        return texts;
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
            qn::ShowSetStatus(*csztxt[static_cast<std::size_t>(card)], text, alarm, detail);
    };
    hooks.chooseSave = choosePath_;
    hooks.chooseOpen = chooseOpenPath_;
    if (!hooks.chooseOpen) {
        hooks.chooseOpen = [this](const QString& title, const QString& start,
                                  const QString& filter) {
            return QFileDialog::getOpenFileName(this, title, start, filter);
        };
    }
    paramSets_ = std::make_unique<qn::ParameterSets>(transmitter(), catalogue_, *prompter_,
                                                     *refresh_, std::move(hooks), sep_,
                                                     QStringLiteral("qnpmsm " QNPMSM_VERSION));
}

void Tmainfrm::bccsbtnClick(int card) {
    paramSets_->Save(card);
}

void Tmainfrm::zrcsbtnClick(int card) {
    paramSets_->Load(card);
}
