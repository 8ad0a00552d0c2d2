/*
 * Merges several curves' samples and a list of breaks into rows by time, then writes such rows as
 * CSV text. MergeByTime walks its inputs side by side with one position per curve, so each must
 * already be in time order. CurveCsv pairs a row's cells with the columns by index, so both need
 * the same curve order.
 */
#include "curves/curve_table.h"

#include <limits>

#include "catalogue/csv_text.h"
#include "catalogue/numbers.h"

namespace qn {

std::vector<CurveRow> MergeByTime(const std::vector<std::vector<Sample>>& curves,
                                  const std::vector<std::int64_t>& breaks) {
    std::vector<CurveRow> rows;
    std::vector<std::size_t> next(curves.size(), 0);
    std::size_t nextBreak = 0;
    for (;;) {
        std::int64_t t = std::numeric_limits<std::int64_t>::max();
        bool any = false;
        for (std::size_t c = 0; c < curves.size(); ++c) {
            // With <= rather than <, a sample stamped at the largest int64 still counts as found.
            if (next[c] < curves[c].size() && curves[c][next[c]].tMs <= t) {
                t = curves[c][next[c]].tMs;
                any = true;
            }
        }
        // A break wins a tie and the samples wait for the next pass: samples at 100 and 300 with a
        // break at 300 give rows 100, 300 (empty), 300. Breaks after the last sample still get
        // their rows.
        if (nextBreak < breaks.size() && (!any || breaks[nextBreak] <= t)) {
            // Several cards that went stale at one instant make one row.
            const std::int64_t b = breaks[nextBreak];
            while (nextBreak < breaks.size() && breaks[nextBreak] == b) ++nextBreak;
            rows.push_back({b, std::vector<std::optional<double>>(curves.size())});
            continue;
        }
        if (!any) return rows;
        CurveRow row{t, std::vector<std::optional<double>>(curves.size())};
        for (std::size_t c = 0; c < curves.size(); ++c) {
            // Two samples of one curve at the same instant (a ring keeps one
            // per slot, so only from other sources) make two rows.
            if (next[c] < curves[c].size() && curves[c][next[c]].tMs == t)
                row.values[c] = curves[c][next[c]++].value;
        }
        rows.push_back(std::move(row));
    }
}

std::string CurveCsv(const std::vector<CurveColumn>& columns, const std::vector<CurveRow>& rows,
                     char sep, const std::function<std::string(std::int64_t)>& timeText) {
    std::string out(kUtf8Bom);
    std::vector<std::string> fields;
    fields.reserve(columns.size() + 1);
    fields.push_back("时间");
    for (const CurveColumn& c : columns) fields.push_back(c.title);
    AppendCsvRow(out, fields);
    for (const CurveRow& row : rows) {
        fields.clear();
        fields.push_back(timeText(row.tMs));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // A row with fewer values than there are columns is filled up with empty cells.
            const auto& v = c < row.values.size() ? row.values[c] : std::nullopt;
            fields.push_back(v ? FormatFixed(*v, columns[c].decimals, sep) : std::string());
        }
        AppendCsvRow(out, fields);
    }
    return out;
}

}  // namespace qn
