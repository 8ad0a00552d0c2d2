#include "app/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/data_folder.h"
#include "app/ini_codec.h"

namespace qn {
namespace {

constexpr const char* kComSet = "comset";
constexpr const char* kIpSet = "ipset";
constexpr const char* kConSelect = "conselect";

// The file's texts are in the system's 8-bit code page, as every other
// program on that system writes them (GBK on a Chinese Windows, UTF-8 here).
QString Text(const IniDocument& doc, const char* section, const char* key, const QString& def) {
    const auto v = doc.Get(section, key);
    return v ? QString::fromLocal8Bit(v->data(), static_cast<qsizetype>(v->size())) : def;
}

std::string Local8Bit(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool Bool(const IniDocument& doc, const char* section, const char* key, bool def) {
    const auto v = doc.Get(section, key);
    if (!v) return def;
    const auto n = ParseIniInteger(*v);
    return n ? *n != 0 : def;
}

}  // namespace

QString SettingsFilePath() {
    return QDir(DataFolder()).filePath(QStringLiteral("qnpmsm.ini"));
}

LinkSettings ReadLinkSettings(const QString& path) {
    LinkSettings s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return s;
    const QByteArray bytes = f.readAll();
    const IniDocument doc(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    s.comname = Text(doc, kComSet, "comname", s.comname);
    s.combaud = Text(doc, kComSet, "combaud", s.combaud);
    s.svrip = Text(doc, kIpSet, "svrip", s.svrip);
    s.svrprt = Text(doc, kIpSet, "svrprt", s.svrprt);
    s.usecom = Bool(doc, kConSelect, "usecom", s.usecom);
    s.useip = Bool(doc, kConSelect, "useip", s.useip);
    return s;
}

bool WriteLinkSettings(const QString& path, const LinkSettings& s) {
    const QFileInfo info(path);
    IniDocument doc;
    if (info.exists()) {
        // A file marked read-only stays as it is, whoever runs the program.
        if (!info.isFile() || !(info.permissions() & QFileDevice::WriteOwner)) return false;
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly)) return false;  // never drop content we could not read
        const QByteArray bytes = old.readAll();
        if (old.error() != QFileDevice::NoError) return false;
        doc = IniDocument(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    doc.Set(kComSet, "comname", Local8Bit(s.comname));
    doc.Set(kComSet, "combaud", Local8Bit(s.combaud));
    doc.Set(kIpSet, "svrip", Local8Bit(s.svrip));
    doc.Set(kIpSet, "svrprt", Local8Bit(s.svrprt));
    doc.Set(kConSelect, "usecom", s.usecom ? "1" : "0");
    doc.Set(kConSelect, "useip", s.useip ? "1" : "0");

    // Written beside the old file and renamed over it in one step: a crash
    // leaves either the old file or the new one, never a half.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::string text = doc.Text();
    if (out.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size())) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

}  // namespace qn
