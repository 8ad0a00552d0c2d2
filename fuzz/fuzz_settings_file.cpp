// The settings file reader and writer, through a real file in a temporary
// folder (in memory where the system has /dev/shm).
//
// Input: four texts and two booleans to save, then the file's bytes.
//
// Properties:
// - read, save what was read, read again: the same six values, and a text
//   read is written back as the bytes it came from; a second save changes no
//   byte;
// - saving into the file keeps every line that is not one of the six keys,
//   byte for byte and in order: the save only replaces those keys' lines,
//   inserts missing keys and appends missing sections;
// - save any six values, read them: each text reads back as saved, unless
//   the file cannot hold it (a line break, U+FFFD, a character that does not
//   survive the 8-bit code page): then the save names it as refused and the
//   file keeps the value it had.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fuzz_check.h"
#include "fuzzer/FuzzedDataProvider.h"
#include "settings/settings_file.h"

namespace {

using qn::LinkSettings;

const QString& FilePath() {
    static QTemporaryDir dir(QDir("/dev/shm").exists()
                                 ? QStringLiteral("/dev/shm/qnpmsm-fuzz-XXXXXX")
                                 : QDir::tempPath() + "/qnpmsm-fuzz-XXXXXX");
    static const QString path = dir.filePath(QStringLiteral("qnpmsm.ini"));
    return path;
}

void WriteBytes(const QString& path, std::string_view bytes) {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the test file");
    FUZZ_CHECK(f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                   static_cast<qint64>(bytes.size()),
               "short write of the test file");
}

std::string ReadBytes(const QString& path) {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly), "cannot read the test file back");
    return f.readAll().toStdString();
}

// The oracle for what the file can hold, written apart from the code under test.
bool Holdable(const QString& s) {
    if (s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar::ReplacementCharacter))
        return false;
    return QString::fromLocal8Bit(s.toLocal8Bit()) == s;
}

bool Same(const LinkSettings& a, const LinkSettings& b) {
    return a.comname == b.comname && a.combaud == b.combaud && a.svrip == b.svrip &&
           a.svrprt == b.svrprt && a.usecom == b.usecom && a.useip == b.useip;
}

struct Line {
    std::string content;
    std::string end;  // "\r\n", "\n"; for the last line also "\r" or ""
};

std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            // A lone CR at the very end is that line's end.
            std::string_view piece = text.substr(start);
            if (piece.back() == '\r')
                out.push_back({std::string(piece.substr(0, piece.size() - 1)), "\r"});
            else
                out.push_back({std::string(piece), ""});
            break;
        }
        std::string_view piece = text.substr(start, lf - start);
        if (!piece.empty() && piece.back() == '\r')
            out.push_back({std::string(piece.substr(0, piece.size() - 1)), "\r\n"});
        else
            out.push_back({std::string(piece), "\n"});
        start = lf + 1;
    }
    return out;
}

std::string_view Trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// "key = value" for one of the six keys.
bool IsOurKeyLine(std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = Trim(line.substr(0, eq));
    for (const char* k : {"comname", "combaud", "svrip", "svrprt", "usecom", "useip"})
        if (SameName(key, k)) return true;
    return false;
}

constexpr std::string_view kMarker = "qnfuzz-";

bool IsSectionWeAppend(const std::string& l) {
    return l == "[comset]" || l == "[ipset]" || l == "[conselect]";
}

// A key line as the save writes a new one: the key's own name, "=", the value.
bool IsNewKeyLine(const std::string& l) {
    for (const char* k : {"comname=", "combaud=", "svrip=", "svrprt=", "usecom=", "useip="})
        if (l.rfind(k, 0) == 0) return true;
    return false;
}

// Our key lines without their values: those the save may rewrite.
std::string WithoutOurValue(const std::string& l) {
    return IsOurKeyLine(l) ? l.substr(0, l.find('=') + 1) : l;
}

// `after` is `before` with the values of our key lines replaced, new key
// lines inserted and sections appended at the end; every other line, its
// line end included, is kept. (That the right line of a key took the value
// is checked by reading the values back.)
void CheckOtherLinesKept(std::string_view before, std::string_view after) {
    // A byte-order mark is the file's, not its first line's: a file of only
    // the mark gains its sections after it.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    const bool bom = before.substr(0, kBom.size()) == kBom;
    FUZZ_CHECK(bom == (after.substr(0, kBom.size()) == kBom), "the byte-order mark not kept");
    if (bom) {
        before.remove_prefix(kBom.size());
        after.remove_prefix(kBom.size());
    }
    const std::vector<Line> a = Lines(before);
    const std::vector<Line> b = Lines(after);
    std::size_t i = 0;
    int added = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (b[j].content.find(kMarker) != std::string::npos)
            FUZZ_CHECK(IsOurKeyLine(b[j].content), "a saved text outside its key's line");
        const std::string bj = WithoutOurValue(b[j].content);
        if (i < a.size() && WithoutOurValue(a[i].content) == bj) {
            // Only a last line without a line feed may gain one, when lines
            // follow: a lone CR gains its LF, no end at all the file's line end.
            const bool open = i + 1 == a.size() && a[i].end.find('\n') == std::string::npos;
            const bool gained =
                open && (b[j].end == a[i].end + "\n" || (a[i].end.empty() && b[j].end == "\r\n"));
            FUZZ_CHECK(a[i].end == b[j].end || gained,
                       "line %zu kept its text but not its line end", i + 1);
            ++i;
        } else {
            FUZZ_CHECK(IsNewKeyLine(b[j].content) || (i == a.size() && IsSectionWeAppend(bj)),
                       "line %zu ('%.60s') not kept", i + 1,
                       i < a.size() ? a[i].content.c_str() : "");
            ++added;
        }
    }
    FUZZ_CHECK(i == a.size(), "line %zu ('%.60s') and after lost", i + 1,
               i < a.size() ? a[i].content.c_str() : "");
    FUZZ_CHECK(added <= 9, "%d lines added", added);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    LinkSettings wanted;
    wanted.comname = QString::fromStdString(in.ConsumeRandomLengthString(40));
    wanted.combaud = QString::fromStdString(in.ConsumeRandomLengthString(40));
    wanted.svrip = QString::fromStdString(in.ConsumeRandomLengthString(40));
    wanted.svrprt = QString::fromStdString(in.ConsumeRandomLengthString(40));
    wanted.usecom = in.ConsumeBool();
    wanted.useip = in.ConsumeBool();
    const std::string original = in.ConsumeRemainingBytesAsString();
    const QString& path = FilePath();

    // Read, save what was read, read again.
    WriteBytes(path, original);
    const LinkSettings first = qn::ReadLinkSettings(path);
    const qn::SettingsSave firstSave = qn::WriteLinkSettings(path, first);
    FUZZ_CHECK(firstSave.written(), "save failed");
    FUZZ_CHECK(firstSave.refused.isEmpty(), "a text just read was refused");
    const LinkSettings second = qn::ReadLinkSettings(path);
    FUZZ_CHECK(Same(second, first), "read, save, read changed a value");
    const std::string saved = ReadBytes(path);
    FUZZ_CHECK(qn::WriteLinkSettings(path, second).written(), "second save failed");
    FUZZ_CHECK(ReadBytes(path) == saved, "saving the same values again changed the file");

    // Save values that cannot be in the file: every other line stays.
    if (original.find(kMarker) == std::string::npos) {
        WriteBytes(path, original);
        LinkSettings marked;
        marked.comname = "\x01qnfuzz-comname";
        marked.combaud = "qnfuzz-combaud";
        marked.svrip = "qnfuzz-svrip ";
        marked.svrprt = " qnfuzz-svrprt";
        marked.usecom = wanted.usecom;
        marked.useip = wanted.useip;
        FUZZ_CHECK(qn::WriteLinkSettings(path, marked).written(),
                   "save of the marked values failed");
        CheckOtherLinesKept(original, ReadBytes(path));
        FUZZ_CHECK(Same(qn::ReadLinkSettings(path), marked), "marked values not read back");
    }

    // Save any values over the file, read them back.
    WriteBytes(path, original);
    const qn::SettingsSave any = qn::WriteLinkSettings(path, wanted);
    FUZZ_CHECK(any.written(), "save of the fuzzed values failed");
    const LinkSettings back = qn::ReadLinkSettings(path);
    const std::tuple<const char*, QString LinkSettings::*> texts[] = {
        {"comname", &LinkSettings::comname},
        {"combaud", &LinkSettings::combaud},
        {"svrip", &LinkSettings::svrip},
        {"svrprt", &LinkSettings::svrprt}};
    for (const auto& [key, field] : texts) {
        const bool kept = wanted.*field == first.*field || Holdable(wanted.*field);
        FUZZ_CHECK(any.refused.contains(QLatin1String(key)) == !kept,
                   "%s refused or written against the rule", key);
        FUZZ_CHECK(back.*field == (kept ? wanted.*field : first.*field),
                   "%s did not read back as saved or as it was", key);
    }
    FUZZ_CHECK(back.usecom == wanted.usecom && back.useip == wanted.useip,
               "a boolean did not read back");
    return 0;
}
