#pragma once
// Frames written as the hex the README and the logs use.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "link/frames.h"

namespace simtest {

inline qn::DeviceFrame F(const std::string& hex) {
    std::istringstream in(hex);
    qn::DeviceFrame f{};
    for (auto& b : f) {
        unsigned v = 0;
        in >> std::hex >> v;
        b = static_cast<std::uint8_t>(v);
    }
    return f;
}

inline std::vector<std::string> Hex(const std::vector<qn::DeviceFrame>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(qn::FrameHex(f));
    return out;
}

}  // namespace simtest
