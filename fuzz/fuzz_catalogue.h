#pragma once
// Building the catalogue costs more than a whole run of a target; the
// targets keep theirs and put the values back before each input instead.

#include "catalogue/catalogue.h"

namespace qnfuzz {

// Every record's value and unit as in `fresh` (nothing else changes at run time).
inline void ResetRecords(qn::Catalogue& cat, const qn::Catalogue& fresh) {
    for (int card = 1; card <= qn::kCardCount; ++card) {
        const auto& now = cat.AddressIndex(card);
        const auto& was = fresh.AddressIndex(card);
        for (std::size_t i = 0; i < now.size(); ++i) {
            now[i].second->value = was[i].second->value;
            now[i].second->unit = was[i].second->unit;
        }
    }
}

}  // namespace qnfuzz
