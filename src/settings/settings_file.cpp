#include "settings/settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "files/save_whole.h"
#include "files/utf8.h"
#include "settings/data_folder.h"
#include "settings/ini_codec.h"

namespace qn {
namespace {

// What this file shows, in the window's language.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(SettingsFile)
};

constexpr const char* kComSet = "comset";
constexpr const char* kIpSet = "ipset";
constexpr const char* kConSelect = "conselect";

// The file's texts are in the system's 8-bit code page, as every other
// program on that system writes them (GBK on a Chinese Windows, UTF-8 here).
QString FromLocal8Bit(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString Text(const IniDocument& doc, const char* section, const char* key, const QString& def) {
    const auto v = doc.Get(section, key);
    return v ? FromLocal8Bit(*v) : def;
}

std::string Local8Bit(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A text the file can hold on a line of its own and give back unchanged: no
// line break, and every character in the 8-bit code page. U+FFFD stands for
// bytes that could not be read; written out it would replace them for good.
bool Representable(const QString& text) {
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar::ReplacementCharacter) return false;
    }
    return QString::fromLocal8Bit(text.toLocal8Bit()) == text;
}

const char* SectionOf(const char* key) {
    const std::string_view k(key);
    return k == "comname" || k == "combaud" ? kComSet : kIpSet;
}

// The key as the settings page names it.
QString Caption(const QString& key) {
    if (key == QLatin1String("comname")) return Text::tr("“串口”");
    if (key == QLatin1String("combaud")) return Text::tr("“波特率”");
    if (key == QLatin1String("svrip")) return Text::tr("“设备IP地址”");
    if (key == QLatin1String("svrprt")) return Text::tr("“设备端口”");
    return key;
}

bool Bool(const IniDocument& doc, const char* section, const char* key, bool def,
          QStringList* notes) {
    const auto v = doc.Get(section, key);
    if (!v) return def;
    const auto n = ParseIniInteger(*v);
    if (!n) {
        *notes << Text::tr("设置文件中 %1=%2 不是数字，按 %3 处理")
                      .arg(QString::fromLatin1(key), FromLocal8Bit(*v), def ? U("1") : U("0"));
    }
    return n ? *n != 0 : def;
}

// The text the window gives back for a stored one: the same, or the same
// cut to what its box holds.
bool SameAsStored(const QString& stored, const QString& text) {
    return stored == text || (stored.size() > kSettingsBoxLimit &&
                              text.size() == kSettingsBoxLimit && stored.startsWith(text));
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
    s.usecom = Bool(doc, kConSelect, "usecom", s.usecom, &s.notes);
    s.useip = Bool(doc, kConSelect, "useip", s.useip, &s.notes);
    bool portOk = false;
    const uint port = s.svrprt.toUInt(&portOk, 10);
    if (!portOk || port < 1 || port > 65535) {
        s.notes << Text::tr(
                       "设置文件中的设备端口“%1”不是 1 到 65535 的数字，无法连接；"
                       "请改为正确的端口（默认 2000）")
                       .arg(s.svrprt.left(40));
    }
    return s;
}

SettingsSave WriteLinkSettings(const QString& path, const LinkSettings& s) {
    SettingsSave result;
    const QFileInfo info(path);
    IniDocument doc;
    if (info.exists() && info.isFile()) {
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly)) {
            // Never drop content we could not read.
            result.failure = Text::tr("无法读取原设置文件");
            return result;
        }
        const QByteArray bytes = old.readAll();
        if (old.error() != QFileDevice::NoError) {
            result.failure = Text::tr("无法读取原设置文件");
            return result;
        }
        doc = IniDocument(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    const std::pair<const char*, const QString*> texts[] = {{"comname", &s.comname},
                                                            {"combaud", &s.combaud},
                                                            {"svrip", &s.svrip},
                                                            {"svrprt", &s.svrprt}};
    for (const auto& [key, text] : texts) {
        const char* section = SectionOf(key);
        const auto stored = doc.Get(section, key);
        // Unchanged: the bytes stay, whatever code page they are in.
        if (stored && SameAsStored(FromLocal8Bit(*stored), *text)) continue;
        if (!Representable(*text)) {
            result.refused << QString::fromLatin1(key);
            continue;
        }
        doc.Set(section, key, Local8Bit(*text));
    }
    doc.Set(kConSelect, "usecom", s.usecom ? "1" : "0");
    doc.Set(kConSelect, "useip", s.useip ? "1" : "0");

    const std::string text = doc.Text();
    result.failure = SaveWhole(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    if (result.failure) result.refused.clear();
    return result;
}

QString SettingsSaveText(const SettingsSave& save, const QString& path) {
    if (save.failure) {
        return Text::tr("设置未保存：%1，原设置文件未改动（%2）")
            .arg(*save.failure, QDir::toNativeSeparators(path));
    }
    if (save.refused.isEmpty()) return {};
    QStringList captions;
    for (const QString& key : save.refused) captions << Caption(key);
    return Text::tr("%1含有设置文件无法保存的字符，未保存，文件中保留原来的值")
        .arg(captions.join(Text::tr("、")));
}

}  // namespace qn
