/*
 * Turns a card's parameters into text and turns such text back into checked raw values. Reading
 * has two stages: ReadSetFile handles syntax alone and yields entries with line numbers, then
 * CheckSetFile matches those entries against a catalogue and a card. Both collect problems and
 * carry on past a bad line, so one pass can report many faults. CheckSetFile starts from the
 * reader's problems, so its result covers both stages, and its values are for use only when no
 * problem is left.
 */
#include "paramset/set_file.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "catalogue/gbk.h"
#include "catalogue/ui_text.h"

namespace qn {

namespace {

// The card number's place: group 1, subindex 0.
constexpr int kCardNumberGroup = 1;

// The result is a view into the caller's text, so it lives only as long as that text does.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Width counts bytes and longer text is left whole. A long value then runs straight into the '#',
// which ReadValue still takes as the start of the comment.
std::string Padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// A text value between double quotes: a backslash escapes a quote and
// itself, control bytes are written as \xHH, so the line stays one line.
std::string Quoted(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up could be negative
        // and be escaped as control bytes.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            // High half first: a tab (0x09) gives '0' and then '9', written as \x09.
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        } else {
            out += c;
        }
    }
    return out + '"';
}

// A comment must stay on its line.
std::string OneLine(std::string s) {
    for (char& c : s) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return s;
}

// ReadSetFile uses the answer to choose between taking the bytes as they are and converting them
// from GBK, so a single malformed sequence sends the whole file through the conversion.
bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // n is the number of bytes that must follow the lead byte. Starting at 0xC2 leaves out
            // 0xC0 and 0xC1, which could only begin overlong forms.
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;  // cut off at the end
        for (std::size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            // Each following byte adds six bits. For E5 8D A1, cp goes from 0x5 to 0x14D and then
            // to 0x5361.
            cp = (cp << 6) | (t & 0x3F);
        }
        // No overlong forms, no surrogates, nothing beyond U+10FFFF.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// The first `limit` characters of a UTF-8 text, for quoting a line back.
std::string Excerpt(std::string_view s, std::size_t limit = 40) {
    std::size_t i = 0;
    std::size_t chars = 0;
    while (i < s.size() && chars < limit) {
        // Step over the lead byte and then its continuation bytes, so the cut falls between
        // characters and the message stays valid UTF-8.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    std::string out(s.substr(0, i));
    if (i < s.size()) out += "……";
    return out;
}

// The whole text must be the number: from_chars stops at the first foreign character, so "12a" is
// caught by the pointer test and an overflow by ec. Blanks and a leading '+' fail too. After a
// failure `out` may still have been changed, so callers must look at the result first.
template <typename T>
bool Whole(std::string_view s, T& out) {
    if (s.empty()) return false;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// Lowercase letters alone make a header key. A parameter key needs digits and a dash, so no key
// can be taken for both kinds.
bool IsHeaderKey(std::string_view k) {
    return !k.empty() &&
           std::all_of(k.begin(), k.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

struct ParameterKey {
    int group = 0;
    int subindex = 0;
    std::string name;
};

// "<group>-<subindex> <name>"
std::optional<ParameterKey> ReadKey(std::string_view key) {
    // For "2-2  maxcurr" the dash is at 1 and the first blank at 3, so the group is the text
    // before 1 and the subindex the single character between them. A dash after the first blank
    // belongs to the name and does not count.
    const std::size_t dash = key.find('-');
    const std::size_t space = key.find_first_of(" \t");
    if (dash == std::string_view::npos || space == std::string_view::npos || dash > space)
        return std::nullopt;
    ParameterKey k;
    // The sign test is needed because "2--2 x" reads as subindex -2, while "-1-2 x" already fails
    // on its empty group.
    if (!Whole(key.substr(0, dash), k.group) ||
        !Whole(key.substr(dash + 1, space - dash - 1), k.subindex) || k.group < 0 || k.subindex < 0)
        return std::nullopt;
    const std::string_view name = Trim(key.substr(space));
    if (name.empty()) return std::nullopt;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Names are printable ASCII without inner blanks; anything else makes the whole key
        // unreadable.
        if (u <= 0x20 || u >= 0x7F) return std::nullopt;
    }
    k.name = std::string(name);
    return k;
}

struct Value {
    std::string text;
    std::string problem;  // empty when the value was read
};

// What follows '=': a quoted text or a bare word, then at most a comment.
Value ReadValue(std::string_view rest) {
    Value v;
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '"') {
        // When there is no '#', find gives npos and substr takes everything. An empty bare value
        // is no problem here; CheckSetFile reports it once the parameter is known.
        v.text = std::string(Trim(rest.substr(0, rest.find('#'))));
        return v;
    }
    std::size_t i = 1;
    for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] != '\\') {
            v.text += rest[i];
            continue;
        }
        if (i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
            v.text += rest[++i];
            continue;
        }
        // Both hex digits must be present and consumed, hence the pointer test against i + 4.
        // Adding 3 here and 1 in the loop header steps over all four characters of \x09.
        unsigned byte = 0;
        if (i + 3 < rest.size() && rest[i + 1] == 'x' &&
            std::from_chars(rest.data() + i + 2, rest.data() + i + 4, byte, 16).ptr ==
                rest.data() + i + 4) {
            v.text += static_cast<char>(byte);
            i += 3;
            continue;
        }
        v.problem = UiText("qn::SetFile", "引号中的“\\”之后只能是 \\、\" 或 x 加两位十六进制数");
        return v;
    }
    // The loop ran off the end without meeting an unescaped closing quote.
    if (i >= rest.size()) {
        v.problem = UiText("qn::SetFile", "引号没有闭合");
        return v;
    }
    const std::string_view after = Trim(rest.substr(i + 1));
    if (!after.empty() && after.front() != '#')
        v.problem = UiText("qn::SetFile", "引号之后还有内容");
    return v;
}

std::string Line(int line) {
    return TextArg(UiText("qn::SetFile", "第 %1 行"), {std::to_string(line)});
}

}  // namespace

std::string FormatSetFile(const Catalogue& cat, int card, const SetFileHeader& header) {
    std::string out =
        "# 启南旋变电机管理 参数文件\n"
        "# 每个参数一行：“组-子索引 名称 = 值”，值与参数表格中显示的相同，小数点一律写作“.”。\n"
        "# “#”之后是注释（参数的名称和单位）；行的顺序不限，可以有空行。\n"
        "# 版本（ver）和卡编号（motindex）只作记录，载入时不改动。\n";
    out += "program = " + OneLine(header.program) + "\n";
    out += "format = " + std::to_string(kSetFileFormat) + "\n";
    out += "card = " + std::to_string(header.card) + "\n";
    out += "saved = " + OneLine(header.saved) + "\n\n";
    // An unknown card still gives a valid header, just no parameter lines.
    if (!Catalogue::ValidCard(card)) return out;

    std::vector<const TQNvarobj*> records;
    for (const auto& entry : cat.AddressIndex(card)) {
        // Index entries can be null, and the index also holds records that are not parameters.
        if (entry.second && entry.second->kind == kParameter) records.push_back(entry.second);
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const TQNvarobj* a, const TQNvarobj* b) { return a->row < b->row; });
    for (const TQNvarobj* rec : records) {
        const DisplayText shown = RawToDisplay(cat, card, *rec, kSetFileSeparator);
        const std::string key = std::to_string(rec->group) + "-" + std::to_string(rec->subindex);
        // Text is written from the stored value, quoted so that a '#' or quote inside it survives
        // reading. Numbers are written as displayed, with a point whatever separator the grid
        // uses.
        const std::string value = rec->datatype == dtText ? Quoted(rec->value) : shown.text;
        // The unit that comes with the displayed value goes first; the record's own is used when
        // that one is empty.
        const std::string unit = shown.unit.empty() ? rec->unit : shown.unit;
        out += Padded(key, 5) + Padded(rec->name, 11) + "= " + Padded(value, 9) + "# " +
               OneLine(rec->caption + " " + unit) + "\n";
    }
    return out;
}

// Size and zero bytes are checked before any decoding, and either fault ends the reading with that
// one problem. After that, faults are gathered line by line.
SetFile ReadSetFile(std::string_view bytes, std::uint64_t fileSize) {
    SetFile file;
    if (bytes.size() > kSetFileMaxBytes) {
        // A reader stops one byte past the limit: the size is the file's own.
        const std::uint64_t size = std::max<std::uint64_t>(fileSize, bytes.size());
        file.problems.push_back(
            {0, TextArg(UiText("qn::SetFile", "文件太大（%1 字节，上限 %2 字节），不是参数文件"),
                        {std::to_string(size), std::to_string(kSetFileMaxBytes)})});
        return file;
    }
    if (bytes.find('\0') != std::string_view::npos) {
        file.problems.push_back(
            {0, UiText("qn::SetFile", "文件含有零字节，不是文本文件（参数文件是 UTF-8 文本）")});
        return file;
    }
    // The mark must go before the lines are split; left in place it would stand before the first
    // '#' and be reported as unrecognised text.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // The line, key and excerpt views below point into this string, so it has to outlive the loop.
    const std::string text = ValidUtf8(bytes) ? std::string(bytes) : GbkToUtf8(bytes);

    std::map<std::string, int> headerLines;
    std::map<std::pair<int, int>, int> keyLines;
    int line = 0;
    // Using <= lets a last line without a line end be read. A text that ends in a line feed gives
    // one extra empty line, which is skipped as blank.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view raw(text.data() + start, end - start);
        start = end + 1;
        ++line;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        // Whichever of '#' and '=' comes first decides the line: '#' makes it a comment, '='
        // splits key from value. A '#' inside a quoted value comes after the '=' and so is left to
        // ReadValue.
        const std::size_t cut = raw.find_first_of("#=");
        if (cut == std::string_view::npos || raw[cut] == '#') {
            if (!Trim(raw.substr(0, cut)).empty())
                file.problems.push_back(
                    {line, TextArg(UiText("qn::SetFile", "无法识别：“%1”"), {Excerpt(Trim(raw))})});
            continue;
        }
        const std::string_view key = Trim(raw.substr(0, cut));
        const Value value = ReadValue(raw.substr(cut + 1));

        if (IsHeaderKey(key)) {
            const std::string k(key);
            if (const auto seen = headerLines.find(k); seen != headerLines.end()) {
                file.problems.push_back({line, TextArg(UiText("qn::SetFile", "“%1”重复（%2已有）"),
                                                       {k, Line(seen->second)})});
                continue;
            }
            // Recorded before the value is judged: a second line with this key is a duplicate even
            // if the first was bad, and the first line is the one that counts.
            headerLines[k] = line;
            if (!value.problem.empty()) {
                file.problems.push_back({line, value.problem});
            } else if (k == "program") {
                file.header.program = value.text;
            } else if (k == "saved") {
                file.header.saved = value.text;
            } else if (k == "format") {
                int format = 0;
                if (!Whole(std::string_view(value.text), format) || format != kSetFileFormat) {
                    file.problems.push_back(
                        {line,
                         TextArg(UiText("qn::SetFile", "文件格式“%1”不受支持（本程序读格式 %2）"),
                                 {Excerpt(value.text), std::to_string(kSetFileFormat)})});
                }
            } else if (k == "card") {
                int c = 0;
                if (Whole(std::string_view(value.text), c) && Catalogue::ValidCard(c)) {
                    file.header.card = c;
                } else {
                    file.problems.push_back(
                        {line, TextArg(UiText("qn::SetFile", "卡号“%1”不是 1 到 4"),
                                       {Excerpt(value.text)})});
                }
            } else {
                file.problems.push_back(
                    {line, TextArg(UiText("qn::SetFile", "未知的项“%1”"), {Excerpt(k)})});
            }
            continue;
        }

        const std::optional<ParameterKey> pk = ReadKey(key);
        if (!pk) {
            file.problems.push_back(
                {line, TextArg(UiText("qn::SetFile", "无法识别：“%1”"), {Excerpt(Trim(raw))})});
            continue;
        }
        // The name is not part of this key, so two lines for 2-2 under different names are
        // duplicates as well.
        const std::pair<int, int> place{pk->group, pk->subindex};
        if (const auto seen = keyLines.find(place); seen != keyLines.end()) {
            file.problems.push_back(
                {line, TextArg(UiText("qn::SetFile", "%1-%2 %3 重复（%4已有）"),
                               {std::to_string(pk->group), std::to_string(pk->subindex), pk->name,
                                Line(seen->second)})});
            continue;
        }
        // A line with an unreadable value still claims its key, so the closing test does not also
        // complain that the file has no parameters.
        keyLines[place] = line;
        if (!value.problem.empty()) {
            file.problems.push_back({line, value.problem});
            continue;
        }
        file.entries.push_back({line, pk->group, pk->subindex, pk->name, value.text});
    }
    // A bad card line leaves the card at 0 too but was reported at its own line; this message is
    // for a file with no card line at all.
    if (file.header.card == 0 && !headerLines.count("card"))
        file.problems.push_back({0, UiText("qn::SetFile", "文件中没有卡号（card = 1 到 4）")});
    if (keyLines.empty()) file.problems.push_back({0, UiText("qn::SetFile", "文件中没有参数")});
    return file;
}

// CheckSetFile asks this both when it collects values and when it looks for missing ones, so a
// parameter that is not loaded is not called missing either.
bool LoadedFromSetFile(const TQNvarobj& rec) {
    return Writable(rec) && !(rec.group == kCardNumberGroup && rec.subindex == 0);
}

// Goes through the entries twice. Lines may come in any order, so the first pass finds the control
// mode and the second checks every value with that mode known.
SetFileCheck CheckSetFile(const Catalogue& cat, int card, const SetFile& file,
                          std::uint8_t modeOutsideFile) {
    SetFileCheck check;
    check.fileCard = file.header.card;
    check.problems = file.problems;
    if (!Catalogue::ValidCard(card)) {
        check.problems.push_back(
            {0, TextArg(UiText("qn::SetFile", "没有卡%1"), {std::to_string(card)})});
        return check;
    }

    // The record a line names, or why it names none.
    auto recordOf = [&](const SetFileEntry& e, std::string* why) -> const TQNvarobj* {
        const TQNvarobj* rec = cat.ByAddress(card, e.group, e.subindex);
        const std::string key = std::to_string(e.group) + "-" + std::to_string(e.subindex);
        if (!rec || rec->kind != kParameter) {
            if (why) *why = TextArg(UiText("qn::SetFile", "没有参数 %1（%2）"), {key, e.name});
            return nullptr;
        }
        // The name guards against a mistyped number: a key that exists but belongs to another
        // parameter is refused, not loaded into the wrong place.
        if (rec->name != e.name) {
            if (why)
                *why = TextArg(UiText("qn::SetFile", "%1 是 %2（%3），不是 %4"),
                               {key, rec->name, ShownCaption(*rec), e.name});
            return nullptr;
        }
        return rec;
    };

    // The control mode a send of these values puts in force.
    std::uint8_t mode = modeOutsideFile;
    for (const SetFileEntry& e : file.entries) {
        const TQNvarobj* rec = recordOf(e, nullptr);
        if (!rec || rec->group != 0 || rec->subindex != 2) continue;
        const TypedNumber t = ReadTyped(PlaceOf(cat, card, *rec), e.value, kSetFileSeparator);
        // A mode that does not fit leaves modeOutsideFile in force; the second pass then reports
        // that line.
        if (t.fit == Fit::kFits) mode = static_cast<std::uint8_t>(t.raw);
    }

    for (const SetFileEntry& e : file.entries) {
        std::string why;
        const TQNvarobj* rec = recordOf(e, &why);
        if (!rec) {
            check.problems.push_back({e.line, why});
            continue;
        }
        if (rec->datatype == dtText) continue;  // the version: any text, never loaded
        const bool control = IsControlParameter(*rec);
        Place place = PlaceOf(cat, card, *rec);
        if (control) {
            // The same rule as SendPlace: the place comes from the mode, the datatype from the
            // record.
            place = ControlParameterPlace(mode);
            place.datatype = rec->datatype;
        }
        const TypedNumber t = ReadTyped(place, e.value, kSetFileSeparator);
        if (t.fit == Fit::kNoNumber) {
            check.problems.push_back(
                {e.line, e.value.empty()
                             ? TextArg(UiText("qn::SetFile", "%1没有值"), {ShownCaption(*rec)})
                             : TextArg(UiText("qn::SetFile", "%1的值“%2”不是数字"),
                                       {ShownCaption(*rec), Excerpt(e.value)})});
            continue;
        }
        if (t.fit == Fit::kTooFine) {
            check.problems.push_back(
                {e.line, TextArg(UiText("qn::SetFile", "%1的值 %2：%3"),
                                 {ShownCaption(*rec), Excerpt(e.value),
                                  TypedRefusal(place, t.fit, kSetFileSeparator)})});
            continue;
        }
        // Only the modes the cards have: those the motor panel lists.
        if (t.fit == Fit::kFits && IsControlModeParameter(*rec) && !KnownControlMode(t.raw)) {
            // A number can fit the mode's datatype and still name no mode. One that is out of
            // range skips this test and gets the range message below.
            check.problems.push_back(
                {e.line, TextArg(UiText("qn::SetFile", "没有控制模式 %1（只有 0 到 %2）"),
                                 {std::to_string(t.raw), std::to_string(kControlModeCount - 1)})});
            continue;
        }
        if (t.fit == Fit::kOutOfRange) {
            std::string range = PlaceRange(place, kSetFileSeparator);
            // The control parameter's range depends on the mode, so the message names the mode and
            // its unit; the number alone would not explain the refusal.
            if (control) {
                const std::string unit = ControlModeDisplay(mode).unit;
                if (!unit.empty()) range += " " + unit;
                range += TextArg(UiText("qn::SetFile", "，控制模式 %1"), {std::to_string(mode)});
            }
            check.problems.push_back(
                {e.line, TextArg(UiText("qn::SetFile", "%1的值 %2 超出范围（%3）"),
                                 {ShownCaption(*rec), Excerpt(e.value), range})});
            continue;
        }
        // The card number is dropped only here, after its checks, so a bad value for it still
        // refuses the file.
        if (LoadedFromSetFile(*rec)) check.values.push_back({rec, place, t.raw});
    }

    for (const auto& entry : cat.AddressIndex(card)) {
        const TQNvarobj* rec = entry.second;
        if (!rec || rec->kind != kParameter || !LoadedFromSetFile(*rec)) continue;
        // Matched by number alone, so a parameter whose line was refused for its name or value is
        // not listed as missing too. Missing parameters do not affect ok().
        const bool named = std::any_of(
            file.entries.begin(), file.entries.end(),
            [&](const auto& e) { return e.group == rec->group && e.subindex == rec->subindex; });
        if (!named) check.missing.push_back(rec);
    }
    const auto byRow = [](const auto& a, const auto& b) { return a->row < b->row; };
    std::stable_sort(check.missing.begin(), check.missing.end(), byRow);
    std::stable_sort(
        check.values.begin(), check.values.end(),
        [](const SetFileValue& a, const SetFileValue& b) { return a.record->row < b.record->row; });
    std::stable_sort(
        check.problems.begin(), check.problems.end(),
        [](const SetFileProblem& a, const SetFileProblem& b) { return a.line < b.line; });
    return check;
}

std::string SetFileProblemsText(const std::vector<SetFileProblem>& problems, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < problems.size() && i < limit; ++i) {
        if (!out.empty()) out += "\n";
        const SetFileProblem& p = problems[i];
        out +=
            p.line > 0 ? TextArg(UiText("qn::SetFile", "%1：%2"), {Line(p.line), p.text}) : p.text;
    }
    // The count of the rest takes a line of its own: 35 problems with a limit of 30 give 30 lines
    // and one more that says 5.
    if (problems.size() > limit)
        out += "\n" + TextArg(UiText("qn::SetFile", "……另有 %1 处"),
                              {std::to_string(problems.size() - limit)});
    return out;
}

}  // namespace qn
