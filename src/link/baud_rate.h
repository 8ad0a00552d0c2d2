#pragma once
// The rate of the serial port from the text of the rate box.

#include <string_view>

namespace qn {

// "115200", "9600" and the other standard rates give themselves; any other
// text ("abc", "", " 9600") gives 9600.
int BaudRateFromText(std::string_view text);

}  // namespace qn
