#include "link/baud_rate.h"

#include <string>

namespace qn {

int BaudRateFromText(std::string_view text) {
    // The standard rates by name; anything else is 9600. Digits have no
    // letter case, so comparing as typed is comparing without it.
    static constexpr int kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                     19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (const int rate : kRates) {
        if (text == std::to_string(rate)) return rate;
    }
    return 9600;
}

}  // namespace qn
