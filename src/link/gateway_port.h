#pragma once
// The gateway's port from the text of the port box or the settings file.

#include <QString>
#include <optional>

namespace qn {

// A whole decimal number 1 to 65535 gives itself; anything else, nothing.
inline std::optional<quint16> GatewayPort(const QString& text) {
    bool ok = false;
    const uint port = text.toUInt(&ok, 10);
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    return static_cast<quint16>(port);
}

}  // namespace qn
