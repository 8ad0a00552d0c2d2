#pragma once
// The connection settings file: six keys in three sections. Reading gives
// each key its default when absent; writing goes to a temporary file that
// replaces the old one in one step, so a crash never leaves half a file.

#include <QString>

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
};

// `qnpmsm.ini` in the program's data folder (data_folder.h).
QString SettingsFilePath();

// Reads the six keys from `path`; a missing file or key gives the default,
// an empty value an empty text, a boolean that is no integer its default.
LinkSettings ReadLinkSettings(const QString& path);

// Writes the six keys (booleans as "1"/"0"), keeping all other content.
// False, with the file untouched, when it cannot be written (read-only file
// or folder, disk full, ...).
bool WriteLinkSettings(const QString& path, const LinkSettings& s);

}  // namespace qn
