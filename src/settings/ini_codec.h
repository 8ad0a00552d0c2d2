#pragma once
// A plain INI text kept as its lines, so that a save rewrites only the keys
// it sets and leaves every other line (sections, keys, comments, blank
// lines, bytes of other code pages) exactly as it was.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

class IniDocument {
  public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    // The value of `key` in `section` (both matched without regard to
    // ASCII case), exactly as stored: no trimming. Nullopt when absent.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Replaces the value of an existing key in place, or appends the key at
    // the end of its section, or appends the section at the end of the text.
    // A line break inside `value` would end the line early and make a new
    // line of the rest, so the value is cut at the first CR or LF.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    std::string Text() const;

  private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\r\n", "\n"; for the last line also "\r" or ""
    };
    // A file edited by several tools may mix line ends: each line keeps its own.
    std::vector<Line> lines_;
    std::string eol_ = "\n";  // for the lines a save adds: the first line's end
    // A UTF-8 byte-order mark that began the text: not part of the first
    // line (whose section would go unrecognised), and given back on save.
    std::string bom_;

    void InsertLine(std::size_t at, std::string text);
};

// Integer as the settings file holds booleans and numbers: optional blanks,
// optional sign, decimal digits or "0x"/"0X" hex digits; 32-bit range.
std::optional<long long> ParseIniInteger(std::string_view text);

}  // namespace qn
