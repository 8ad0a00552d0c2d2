#pragma once
// The connection settings file: six keys in three sections. Reading gives
// each key its default when absent; writing goes to a temporary file that
// replaces the old one in one step, so a crash or a full disk never leaves
// half a file.

#include <QString>
#include <QStringList>
#include <optional>

namespace qn {

// The gateway address the window starts with and the settings default.
// Only ever a text default: nothing connects to it unless the operator does.
inline constexpr const char* kDefaultGatewayAddress = "192.168.1.10";

struct LinkSettings {
    QString comname = QStringLiteral("COM4");
    QString combaud = QStringLiteral("9600");
    QString svrip = QString::fromLatin1(kDefaultGatewayAddress);
    QString svrprt = QStringLiteral("2000");
    bool usecom = true;
    bool useip = false;
    // What the file holds that cannot be used as it stands, and what is
    // done instead, for the settings page; empty when all is well.
    QStringList notes;
};

// The most characters the window's text boxes hold. A longer value in the
// file comes back from the window cut to this; it was not changed by the
// operator, and the file keeps it whole.
inline constexpr int kSettingsBoxLimit = 32767;

// `qnpmsm.ini` in the program's data folder (data_folder.h).
QString SettingsFilePath();

// Reads the six keys from `path`; a missing file or key gives the default,
// an empty value an empty text, a boolean that is no integer its default.
LinkSettings ReadLinkSettings(const QString& path);

// What a save did. A failure leaves the file exactly as it was; a refused
// text is not written (the file keeps the value it had) while the other keys
// are.
struct SettingsSave {
    std::optional<QString> failure;  // why nothing was written, in Chinese
    QStringList refused;             // keys whose text the file cannot hold
    bool written() const { return !failure.has_value(); }
};

// Writes the six keys (booleans as "1"/"0"), keeping all other content, in
// one step: the old file stays whole until the new one is on disk. A text
// the file already holds (it reads back as the same text) keeps its bytes,
// so a value in another code page that was never changed survives a save.
// A changed text that the file cannot hold as it stands (a line break, a
// character of no 8-bit code page here, the mark of bytes that could not be
// read) is refused. Nothing is written to a read-only file or folder.
SettingsSave WriteLinkSettings(const QString& path, const LinkSettings& s);

// What the settings page says after a save: empty when all was written.
QString SettingsSaveText(const SettingsSave& save, const QString& path);

}  // namespace qn
