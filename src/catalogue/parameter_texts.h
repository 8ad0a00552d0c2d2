#pragma once
// The value texts of a card's parameters as the operator has them (typed,
// loaded, or as the card reported them), by the parameter's place in a
// frame: what a send reads and what the pending marks compare. A parameter
// without a text is left alone.

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"

namespace qn {

// (group, subindex) -> text.
using ParameterTexts = std::map<std::pair<int, int>, std::string>;

inline std::pair<int, int> PlaceKey(const TQNvarobj& rec) {
    return {rec.group, rec.subindex};
}

// The card's parameters in the order of their rows, the first of a row
// only (as a lookup by row finds it).
inline std::vector<const TQNvarobj*> ParametersByRow(const Catalogue& cat, int card) {
    std::vector<const TQNvarobj*> out;
    if (!Catalogue::ValidCard(card)) return out;
    for (const auto& [key, rec] : cat.RowIndex(card)) {
        if (rec->kind == kParameter && cat.ByRow(card, rec->row, kParameter) == rec)
            out.push_back(rec);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TQNvarobj* a, const TQNvarobj* b) { return a->row < b->row; });
    return out;
}

}  // namespace qn
