#pragma once
// The frames of one transmission under short text keys: "0" for a single
// command, the group number for a parameter write. Setting a key again
// replaces its frame in its place; a new key is appended. Keys compare
// without regard to letter case. The order is that of first setting, and it
// is the order of transmission.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "link/frames.h"

namespace qn {

class SendList {
  public:
    struct Entry {
        std::string key;
        DeviceFrame frame;
    };

    void Clear() { entries_.clear(); }
    void Set(std::string_view key, const DeviceFrame& frame);

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

}  // namespace qn
