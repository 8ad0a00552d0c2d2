#!/usr/bin/env bash
# Builds and runs the link figures: processor time of 10 s of pacing and with
# the link down after a drop, latency from a peer's write to the grid cell
# over loopback TCP and a pty, and a 10,000 frames/s flood. Peers are
# qnpmsm-sim and small writers on 127.0.0.1 and pseudo-terminals.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j2 --target bench_link qnpmsm-sim
QT_QPA_PLATFORM=offscreen build/bin/bench_link "${1:-all}" 2>/dev/null
