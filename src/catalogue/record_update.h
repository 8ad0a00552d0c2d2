#pragma once
// What decoding one record means for its grid cell and for everything else
// that takes decoded values (the log, the curves, the answer indicators).

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/varobj.h"

namespace qn {

struct RecordUpdate {
    int card = 0;
    int group = 0;
    int subindex = 0;
    TQNvarobj* record = nullptr;
    std::string text;  // grid column 2
    // The value itself, beside its text: the raw integer the card sent and,
    // for a number, what the grid shows of it (raw over the factor). Whoever
    // computes with a value takes these, never the text parsed back.
    std::int64_t raw = 0;
    std::optional<double> number;
    bool setUnit = false;  // grid column 3 changes ...
    std::string unit;      // ... to this; otherwise it keeps what it shows
    // When the frame was read from its link, in ms since the epoch (UTC);
    // 0 when not known. Rows and samples carry this time, not the time the
    // frame was decoded: under a flood the two can be far apart.
    std::int64_t arrivedMs = 0;
};

}  // namespace qn
