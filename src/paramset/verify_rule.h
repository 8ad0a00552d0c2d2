#pragma once
// After a write: does the card hold what the frames carried? Every
// parameter of every group written is compared, as the card reports it on
// a read that came after the write. Plain C++.

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "link/frames.h"

namespace qn {

struct VerifiedParameter {
    const TQNvarobj* record = nullptr;  // in `reported`
    std::string sent;                   // as the grid shows it, under the mode sent
    std::string reported;               // as the grid shows it, under the mode reported
    bool same = false;
};

// `writes` are group writes (code 0x40 + group) to `card`; others are
// passed over. `reported` holds what the card reported after them. In row
// order.
std::vector<VerifiedParameter> VerifyWrites(const Catalogue& reported, int card,
                                            const std::vector<DeviceFrame>& writes, char sep);

}  // namespace qn
