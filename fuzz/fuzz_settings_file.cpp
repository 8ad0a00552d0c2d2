// The settings file reader and writer, through a real file in a temporary
// folder (in memory where the system has /dev/shm).
//
// Input: four texts and two booleans to save, then the file's bytes.
//
// Properties:
// - read, save what was read, read again: the same six values (a text is cut
//   at its first line break on saving, so a value that holds a CR comes back
//   cut there); a second save changes no byte;
// - saving into the file keeps every line that is not one of the six keys,
//   byte for byte and in order: the save only replaces those keys' lines,
//   inserts missing keys and appends missing sections;
// - save any six values, read them: the same values, cut at a line break.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_file.h"
#include "fuzz_check.h"
#include "fuzzer/FuzzedDataProvider.h"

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

QString CutAtLineBreak(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == u'\r' || s[i] == u'\n') return s.left(i);
    return s;
}

LinkSettings Cut(LinkSettings s) {
    s.comname = CutAtLineBreak(s.comname);
    s.combaud = CutAtLineBreak(s.combaud);
    s.svrip = CutAtLineBreak(s.svrip);
    s.svrprt = CutAtLineBreak(s.svrprt);
    return s;
}

bool Same(const LinkSettings& a, const LinkSettings& b) {
    return a.comname == b.comname && a.combaud == b.combaud && a.svrip == b.svrip &&
           a.svrprt == b.svrprt && a.usecom == b.usecom && a.useip == b.useip;
}

struct Line {
    std::string content;
    std::string end;  // "\r\n", "\n", or "" for a last line without one
};

std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            out.push_back({std::string(text.substr(start)), ""});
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

bool IsSectionWeAppend(const Line& l) {
    return l.content == "[comset]" || l.content == "[ipset]" || l.content == "[conselect]";
}

bool IsBooleanLine(const Line& l) {
    const auto eq = l.content.find('=');
    if (eq == std::string::npos) return false;
    const std::string_view key = Trim(std::string_view(l.content).substr(0, eq));
    const std::string_view value = std::string_view(l.content).substr(eq + 1);
    return (SameName(key, "usecom") || SameName(key, "useip")) && (value == "0" || value == "1");
}

// `after` is `before` with at most six of our key lines replaced, keys
// inserted and sections appended; every other line kept with its line end.
// The texts were saved as markers, so their lines are known; the booleans
// are recognised by form.
void CheckOtherLinesKept(std::string_view before, std::string_view after) {
    const std::vector<Line> a = Lines(before);
    std::vector<Line> b;
    int texts = 0;
    for (Line& l : Lines(after)) {
        if (l.content.find(kMarker) != std::string::npos) {
            FUZZ_CHECK(IsOurKeyLine(l.content), "a saved text outside its key's line");
            ++texts;
        } else {
            b.push_back(std::move(l));
        }
    }
    FUZZ_CHECK(texts == 4, "%d lines hold the four saved texts", texts);
    std::size_t i = 0, j = 0;
    int dropped = 0, added = 0;
    while (i < a.size()) {
        if (j < b.size() && a[i].content == b[j].content) {
            FUZZ_CHECK(a[i].end == b[j].end || (a[i].end.empty() && i + 1 == a.size()),
                       "line %zu kept its text but not its line end", i + 1);
            ++i, ++j;
        } else if (IsOurKeyLine(a[i].content)) {
            ++i, ++dropped;  // replaced by the save
        } else if (j < b.size() && IsBooleanLine(b[j])) {
            ++j, ++added;  // a boolean inserted into its section
        } else {
            FUZZ_CHECK(false, "line %zu ('%.60s') not kept", i + 1, a[i].content.c_str());
        }
    }
    for (; j < b.size(); ++j, ++added)
        FUZZ_CHECK(IsSectionWeAppend(b[j]) || IsBooleanLine(b[j]), "line '%.60s' added at the end",
                   b[j].content.c_str());
    FUZZ_CHECK(dropped <= 6 && added <= 5, "%d lines replaced, %d added", dropped, added);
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
    FUZZ_CHECK(qn::WriteLinkSettings(path, first), "save failed");
    const LinkSettings second = qn::ReadLinkSettings(path);
    FUZZ_CHECK(Same(second, Cut(first)), "read, save, read changed a value");
    const std::string saved = ReadBytes(path);
    FUZZ_CHECK(qn::WriteLinkSettings(path, second), "second save failed");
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
        FUZZ_CHECK(qn::WriteLinkSettings(path, marked), "save of the marked values failed");
        CheckOtherLinesKept(original, ReadBytes(path));
        FUZZ_CHECK(Same(qn::ReadLinkSettings(path), marked), "marked values not read back");
    }

    // Save any values over the file, read them back.
    WriteBytes(path, original);
    FUZZ_CHECK(qn::WriteLinkSettings(path, wanted), "save of the fuzzed values failed");
    FUZZ_CHECK(Same(qn::ReadLinkSettings(path), Cut(wanted)), "saved values not read back");
    return 0;
}
