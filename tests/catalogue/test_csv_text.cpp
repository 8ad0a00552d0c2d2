// The CSV text: quoting only where a spreadsheet needs it, doubled quotes,
// CR LF lines, and Chinese passing through as UTF-8.

#include <gtest/gtest.h>

#include "catalogue/csv_text.h"

using namespace qn;

// A comma, a quote, a line feed or a carriage return makes the whole field quoted. Spaces, minus
// signs and Chinese text do not. The eight characters of say "hi" grow to twelve: two doubled
// quotes and two around the field. A lone quote becomes four.
TEST(CsvText, QuotesOnlyWhereNeeded) {
    struct Case {
        const char* name;
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"plain number", "1500", "1500"},
        {"negative number", "-0.05", "-0.05"},
        {"empty", "", ""},
        {"Chinese title", "卡1 转速", "卡1 转速"},
        {"trailing space kept", "2024-03-05 14:07:09-042 ", "2024-03-05 14:07:09-042 "},
        {"comma as decimal separator", "1,50", "\"1,50\""},
        {"quote doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"only a quote", "\"", "\"\"\"\""},
        {"line feed", "a\nb", "\"a\nb\""},
        {"carriage return", "a\rb", "\"a\rb\""},
        {"Chinese with comma", "转速,R/M", "\"转速,R/M\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CsvField(c.text), c.field);
    }
}

TEST(CsvText, RowsEndInCrLfAndKeepEmptyFields) {
    // AppendCsvRow adds to the string and does not clear it, so the three calls build up one text.
    std::string out;
    const std::vector<std::string> titles = {"序号", "卡编号", "转速", "IQ"};
    const std::vector<std::string> row = {"1", "", "1,5", ""};
    AppendCsvRow(out, titles);
    AppendCsvRow(out, row);
    // A row without fields still writes its line end, which is why the expected text closes with
    // two in a row.
    AppendCsvRow(out, std::vector<std::string>{});
    // An empty field keeps its comma: the second row ends in one because its fourth field is
    // empty.
    EXPECT_EQ(out, "序号,卡编号,转速,IQ\r\n1,,\"1,5\",\r\n\r\n");
}

TEST(CsvText, DocumentOfTheLogTable) {
    const std::vector<std::string> titles = {"序号", "卡编号", "转速", "IQ", "IU", "IV", "时间"};
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::string body;
    };
    const Case cases[] = {
        {"empty log", {}, ""},
        {"rows as stored, trailing space kept",
         {{"1", "1", "1500", "2.40", "-0.05", "1.97", "2024-03-05 14:07:09-042 "},
          {"2", "1", "", "", "", "", "2024-03-05 14:07:10-001 "}},
         "1,1,1500,2.40,-0.05,1.97,2024-03-05 14:07:09-042 \r\n"
         "2,1,,,,,2024-03-05 14:07:10-001 \r\n"},
        {"an edited cell with a comma and a quote",
         {{"1", "1", "1,5", "say \"x\"", "", "", ""}},
         "1,1,\"1,5\",\"say \"\"x\"\"\",,,\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The UTF-8 byte order mark stands once, before the titles, and an empty log still yields
        // mark and title line.
        EXPECT_EQ(CsvDocument(titles, c.rows),
                  "\xEF\xBB\xBF序号,卡编号,转速,IQ,IU,IV,时间\r\n" + c.body);
    }
}
