#pragma once
// The visible window of several curves as one table: a row per instant at
// which any of them has a sample, a column per curve. A curve without a
// sample at that instant leaves its cell empty rather than repeating an
// older value, so the file says exactly what arrived when.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "curves/sample_ring.h"

namespace qn {

struct CurveRow {
    std::int64_t tMs = 0;
    std::vector<std::optional<double>> values;  // one per curve
};

// Each input is one curve's samples, oldest first. Each of `breaks` (the
// moments a card's values went stale, in rising order) adds a row with
// every cell empty, before any sample of the same instant: in the file a
// line of a curve ends there.
std::vector<CurveRow> MergeByTime(const std::vector<std::vector<Sample>>& curves,
                                  const std::vector<std::int64_t>& breaks = {});

struct CurveColumn {
    std::string title;  // "卡1 转速"
    int decimals = 2;
};

// The whole file: byte-order mark, the title line ("时间", then the
// curves), then the rows. Numbers use `sep` as the grids do; `timeText`
// writes an instant as the file shows it.
std::string CurveCsv(const std::vector<CurveColumn>& columns, const std::vector<CurveRow>& rows,
                     char sep, const std::function<std::string(std::int64_t)>& timeText);

}  // namespace qn
