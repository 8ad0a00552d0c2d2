/*
 * A linear scan matches each key against entries_, so one vector holds both the lookup and the
 * sending order.
 */
#include "link/send_list.h"

#include <algorithm>
#include <cctype>

namespace qn {
namespace {

bool SameKey(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower is undefined for a negative char, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

void SendList::Set(std::string_view key, const DeviceFrame& frame) {
    for (Entry& e : entries_) {
        if (SameKey(e.key, key)) {
            e.frame = frame;
            return;
        }
    }
    // The entry owns a copy, since the caller's view may not outlive it.
    entries_.push_back({std::string(key), frame});
}

}  // namespace qn
