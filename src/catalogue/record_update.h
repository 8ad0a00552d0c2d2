#pragma once
// What decoding one record means for its grid cell and for everything else
// that takes decoded values (the log, the curves, the answer indicators).

#include <string>

#include "catalogue/varobj.h"

namespace qn {

struct RecordUpdate {
    int card = 0;
    int group = 0;
    int subindex = 0;
    TQNvarobj* record = nullptr;
    std::string text;      // grid column 2
    bool setUnit = false;  // grid column 3 changes ...
    std::string unit;      // ... to this; otherwise it keeps what it shows
};

}  // namespace qn
