/*
 * Breaks an INI text into lines that each keep their own end, and joins them back into the same
 * bytes when nothing was set. No index is kept: Get and Set scan the lines afresh with the same
 * two recognisers, for sections and for keys, so a value stored by one is found by the other. New
 * lines go through InsertLine, which sees to their ends. The integer parser stands apart and works
 * on a value already fetched.
 */
#include "settings/ini_codec.h"

#include <cstdint>

namespace qn {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
}

// Folds only A to Z, whatever the locale; bytes from 0x80 up must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "[name]" → name; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    // Blanks before the bracket and text after it are ignored: " [ ipset ] x" gives "ipset".
    // Without a closing bracket the line is no section and may still be read as a key.
    const std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// For "key=value": the key (trimmed) and where the value starts.
std::optional<std::pair<std::string_view, std::size_t>> KeyOf(std::string_view line) {
    // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c". Comments get
    // no special case: ";svrip=1" has the key ";svrip", which does not match "svrip".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(Trim(line.substr(0, eq)), eq + 1);
}

}  // namespace

IniDocument::IniDocument(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom) {
        bom_ = std::string(kBom);
        text.remove_prefix(kBom.size());
    }
    if (text.empty()) return;
    const auto firstLf = text.find('\n');
    if (firstLf != std::string_view::npos && firstLf > 0 && text[firstLf - 1] == '\r')
        eol_ = "\r\n";
    std::size_t start = 0;
    // A text that ends in a line feed gets no extra empty line: "a\n" is one line, "a\n\n" two.
    while (start < text.size()) {
        auto lf = text.find('\n', start);
        const bool last = lf == std::string_view::npos;
        if (last) lf = text.size();
        std::string_view line = text.substr(start, lf - start);
        std::string end = last ? "" : "\n";
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            end.insert(0, "\r");
        }
        lines_.push_back({std::string(line), std::move(end)});
        start = lf + 1;
    }
}

void IniDocument::InsertLine(std::size_t at, std::string text) {
    Line line{std::move(text), eol_};
    if (at == lines_.size() && !lines_.empty() &&
        lines_.back().end.find('\n') == std::string::npos) {
        // The old last line had no line feed: it gets one (a lone CR there
        // just gains its LF, so a CR in the text before it stays text), and
        // the new last line takes over the lack of one.
        std::string& end = lines_.back().end;
        end = end.empty() ? eol_ : end + "\n";
        line.end.clear();
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (const Line& l : lines_) {
        const std::string& line = l.text;
        if (const auto name = SectionName(line)) {
            if (inSection) return std::nullopt;  // the first section of that name holds the keys
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        // With duplicate keys the first one counts, here and in Set, so both work on the same
        // line.
        if (const auto kv = KeyOf(line); kv && SameName(kv->first, key))
            return line.substr(kv->second);
    }
    return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    const auto cut = value.find_first_of("\r\n");
    if (cut != std::string_view::npos) value = value.substr(0, cut);

    std::size_t sectionLine = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (const auto name = SectionName(lines_[i].text); name && SameName(*name, section)) {
            sectionLine = i;
            break;
        }
    }
    if (sectionLine == lines_.size()) {
        // If the text was "a=1" with no line feed, this call ends that line and leaves "[s]" open;
        // the next call ends "[s]" in turn. The size must therefore be read anew for each.
        InsertLine(lines_.size(), "[" + std::string(section) + "]");
        InsertLine(lines_.size(), std::string(key) + "=" + std::string(value));
        return;
    }
    // A new key goes after the section's last line that is not blank, so the blank lines before
    // the next section stay there. For "[s]", "a=1", "", "[t]" it lands at index 2.
    std::size_t lastContent = sectionLine;
    for (std::size_t i = sectionLine + 1; i < lines_.size(); ++i) {
        std::string& line = lines_[i].text;
        if (SectionName(line)) break;
        if (const auto kv = KeyOf(line); kv && SameName(kv->first, key)) {
            // Everything up to and including '=' stays: "Key =old" becomes "Key =new".
            line = line.substr(0, kv->second) + std::string(value);
            return;
        }
        if (!Trim(line).empty()) lastContent = i;
    }
    InsertLine(lastContent + 1, std::string(key) + "=" + std::string(value));
}

std::string IniDocument::Text() const {
    std::string out = bom_;
    for (const Line& l : lines_) {
        out += l.text;
        out += l.end;
    }
    return out;
}

std::optional<long long> ParseIniInteger(std::string_view text) {
    std::string_view t = Trim(text);
    bool neg = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" stays decimal and fails at the 'x'.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return std::nullopt;
    long long v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * base + d;
        // Checked after each digit, so a long run of digits is refused before the sum can
        // overflow.
        if (v > 0xFFFFFFFFLL) return std::nullopt;
    }
    // Hex spells the 32 bits of the integer; decimal must fit the signed range.
    if (base == 10 && v > (neg ? 2147483648LL : 2147483647LL)) return std::nullopt;
    // 0xFFFFFFFF becomes -1, while 0x7FFFFFFF stays 2147483647.
    if (base == 16 && v > 0x7FFFFFFFLL)
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return neg ? -v : v;
}

}  // namespace qn
