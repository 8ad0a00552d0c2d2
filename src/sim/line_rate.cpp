// On its own: the kernel's termios2, which carries the rate as a number,
// cannot share a file with the C library's <termios.h>.
#include "sim/line_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace qn::sim {

int TtyBitsPerSecond(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return 0;
    return static_cast<int>(t.c_ospeed);
}

}  // namespace qn::sim
