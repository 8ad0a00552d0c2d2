#pragma once
// The rate a serial client set on the pseudo-terminal, read from our end.

namespace qn::sim {

// Bits per second of the terminal behind `fd` (a pty's master reads its
// slave's settings), also rates that have no B constant; 0 when unknown.
int TtyBitsPerSecond(int fd);

}  // namespace qn::sim
