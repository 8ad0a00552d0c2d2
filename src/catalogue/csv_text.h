#pragma once
// Comma-separated text as spreadsheets read it: fields quoted only where
// they must be (a comma, a double quote, a line break), quotes doubled
// inside, lines ended by CR LF. Files start with the UTF-8 byte-order mark,
// without which a spreadsheet takes Chinese titles for another code page.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One field, quoted where needed.
std::string CsvField(std::string_view text);

// Appends one line: the fields, separated by commas, then CR LF.
void AppendCsvRow(std::string& out, std::span<const std::string> fields);

// A whole file: the byte-order mark, the title line, then one line per row.
std::string CsvDocument(std::span<const std::string> titles,
                        const std::vector<std::vector<std::string>>& rows);

}  // namespace qn
