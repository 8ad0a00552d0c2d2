/*
 * Builds CSV text in memory: the document writer starts with the byte-order mark and sends titles
 * and rows alike through one row writer, which quotes field by field.
 */
#include "catalogue/csv_text.h"

namespace qn {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // The extra quote goes in ahead of the original, so a"b comes out as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void AppendCsvRow(std::string& out, std::span<const std::string> fields) {
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) out += ',';
        first = false;
        out += CsvField(f);
    }
    out += "\r\n";
}

std::string CsvDocument(std::span<const std::string> titles,
                        const std::vector<std::vector<std::string>>& rows) {
    std::string out(kUtf8Bom);
    AppendCsvRow(out, titles);
    for (const std::vector<std::string>& row : rows) AppendCsvRow(out, row);
    return out;
}

}  // namespace qn
