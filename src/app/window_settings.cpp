#include "app/window_settings.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <utility>

#include "app/mainu_design.h"
#include "app/status_line.h"
#include "settings/settings_file.h"

namespace qn {

namespace {

// A loaded text that is one of the list's items selects that item, so the
// opened list highlights it; any other text stays as loaded, no item selected.
void ShowLoadedText(QComboBox* box, const QString& text) {
    box->setCurrentIndex(box->findText(text));
    box->setEditText(text);
}

}  // namespace

WindowSettings::WindowSettings(Ui::Tmainfrm& ui, QString path) : ui_(ui), path_(std::move(path)) {}

void WindowSettings::Load(StatusLine& status) {
    // No file: nothing chosen yet, so nothing is opened. A port or an
    // address picked for the operator may be a device of someone else's, and
    // its failure would greet a newcomer with a box; the settings page says
    // how, and the port box offers this machine's first port.
    const bool firstStart = !QFileInfo::exists(path_);
    LinkSettings s = ReadLinkSettings(path_);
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
        status.Show(StatusLine::Topic::kLink,
                    tr("尚未选择链路：请在“软件设置”页选择串口后点“打开串口”，"
                       "或填写网关地址和端口后点“连接设备”"),
                    false);
    }
}

void WindowSettings::Save() {
    LinkSettings s;
    s.comname = ui_.ckcmb->currentText();
    s.combaud = ui_.ckbtlcmb->currentText();
    s.svrip = ui_.svrip->text();
    s.svrprt = ui_.svrprt->text();
    s.usecom = ui_.useckrad->isChecked();
    s.useip = ui_.useiprad->isChecked();
    // The link that has just opened stays open, and nobody is asked.
    ui_.sztstxt->setText(SettingsSaveText(WriteLinkSettings(path_, s), path_));
}

}  // namespace qn
