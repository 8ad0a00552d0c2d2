#include "app/link_view.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>
#include <optional>

#include "app/mainu_design.h"
#include "app/status_line.h"
#include "catalogue/numbers.h"
#include "link/baud_rate.h"
#include "link/gateway_port.h"
#include "link/link_error.h"
#include "operator/prompter.h"
#include "station/link_control.h"

namespace qn {

LinkView::LinkView(Ui::Tmainfrm& ui, LinkControl& links, StatusLine& status, Prompter& prompter,
                   char sep, Guard guard, QWidget* window)
    : ui_(ui),
      links_(links),
      status_(status),
      prompter_(prompter),
      sep_(sep),
      guard_(std::move(guard)) {
    using S = Link::State;
    for (QRadioButton* r : {ui_.useckrad, ui_.useiprad}) {
        QObject::connect(r, &QAbstractButton::toggled, window, [this] { SelectionClicked(); });
    }
    QObject::connect(&links_, &LinkControl::selectionChanged, window,
                     [this](bool serial, bool network) { ShowSelection(serial, network); });
    SelectionClicked();  // the design's own selection, until the settings say otherwise
    // An open or connect the operator asked for and that failed: a box.
    QObject::connect(&links_, &LinkControl::openFailed, window, [this](Link* link) {
        guard_(link, [&] { prompter_.Tell(OpenFailureText(*link)); });
    });
    QObject::connect(&links_, &LinkControl::serialClosed, window,
                     [this] { ui_.cktstxt->setText(tr("串口未打开")); });
    QObject::connect(&links_, &LinkControl::networkClosed, window,
                     [this] { ui_.iptstxt->setText(tr("设备未连接")); });
    // Not asked for: which gateway went, and why, stays on the status line.
    QObject::connect(&links_, &LinkControl::disconnected, window, [this] {
        guard_(&links_.network(), [&] {
            ui_.iptstxt->setText(tr("设备未连接"));
            ShowFailure(links_.network(), true);
        });
    });
    // A link that failed, also one the transmitter opened by itself or one
    // that went away under us, says which and why on the status line (a
    // program started from the desktop has no terminal), and on standard
    // error for whoever started it from one.
    for (Link* link : links_.links()) {
        QObject::connect(link, &Link::failed, window, [this, link] { ShowFailure(*link); });
    }
    // The status texts follow the real state. A connect is never silent: it
    // shows while it runs, and its failure stays until the next connect.
    QObject::connect(&links_, &LinkControl::linkStateChanged, window, [this](Link* l, S s) {
        if (l == &links_.serial()) {
            if (s == S::Open) ui_.cktstxt->setText(tr("串口打开"));
            if (s == S::Closed) ui_.cktstxt->setText(tr("串口未打开"));
            if (s == S::Open) status_.Clear(StatusLine::Topic::kLink);
            return;
        }
        const NetworkLink& net = links_.network();
        if (s == S::Connecting) {
            status_.Show(StatusLine::Topic::kLink,
                         tr("正在连接 %1:%2…").arg(net.host()).arg(net.port()), false);
        } else if (s == S::Open || net.cause() == LinkCause::kNone) {
            // A failure says so itself (failed), before or after this.
            status_.Clear(StatusLine::Topic::kLink);
        }
        if (s == S::Open) ui_.iptstxt->setText(tr("网络已经连接"));
    });
    // Received frames that wait to be shown make every grid old: said while
    // it lasts.
    for (Link* link : links_.links()) {
        QObject::connect(link, &Link::backlog, window, [this](qint64 ageMs) {
            if (ageMs <= 0) {
                status_.Clear(StatusLine::Topic::kBacklog);
                return;
            }
            status_.Show(StatusLine::Topic::kBacklog,
                         tr("接收积压 %1 秒")
                             .arg(QString::fromStdString(FormatFixed(ageMs / 1000.0, 1, sep_))),
                         true);
        });
    }
}

void LinkView::SelectionClicked() {
    if (showing_) return;
    links_.Select(ui_.useckrad->isChecked(), ui_.useiprad->isChecked());
}

void LinkView::ShowSelection(bool serial, bool network) {
    showing_ = true;
    // The one cleared first, as the operator would.
    if (!serial) ui_.useckrad->setChecked(false);
    if (!network) ui_.useiprad->setChecked(false);
    ui_.useckrad->setChecked(serial);
    ui_.useiprad->setChecked(network);
    showing_ = false;
}

void LinkView::Open() {
    // "串口打开" comes with the link's state change.
    links_.OpenSerial(ui_.ckcmb->currentText(),
                      BaudRateFromText(ui_.ckbtlcmb->currentText().toStdString()));
}

void LinkView::Close() {
    links_.CloseSerial();
}

void LinkView::Connect() {
    // Nothing waits here: the window works on while the connect runs (up
    // to 120 s); the control says how it ended.
    const std::optional<quint16> port = GatewayPort(ui_.svrprt->text());
    if (!links_.Connect(ui_.svrip->text(), port)) {
        prompter_.Tell(tr("无法连接网关 %1:%2：端口应为 1 到 65535 的整数")
                           .arg(ui_.svrip->text(), ui_.svrprt->text()));
    }
}

void LinkView::Disconnect() {
    links_.Disconnect();
}

void LinkView::ShowFailure(const Link& link, bool dropped) {
    const QString text = dropped || link.isOpen() || link.cause() == LinkCause::kGone
                             ? DropText(link)
                             : OpenFailureText(link);
    status_.Show(StatusLine::Topic::kLink, text, true);
    std::fprintf(stderr, "qnpmsm: %s\n", qPrintable(text));
}

}  // namespace qn
