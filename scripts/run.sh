#!/usr/bin/env bash
# Installs what is missing, builds, starts the card simulator on 127.0.0.1
# and runs the program against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"

BIN="$PWD/build/bin"
PORT="${QNPMSM_SIM_PORT:-2000}"
PTY_LINK="$BIN/qnpmsm-sim.pty"

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

if [ -x "$BIN/qnpmsm-sim" ]; then
  "$BIN/qnpmsm-sim" --tcp "$PORT" --pty "$PTY_LINK" &
  sim_pid=$!
  # Ready once its pseudo-terminal link is there (at most 5 s).
  for _ in $(seq 50); do [ -L "$PTY_LINK" ] && break; sleep 0.1; done
fi

# First run of the demo: point the program at the simulator on 127.0.0.1,
# network selected, never at a real gateway. An existing settings file is
# left alone (the program saves the link it opened last).
INI="$BIN/qnpmsm.ini"
if [ ! -e "$INI" ]; then
  cat > "$INI" <<INI
[comset]
comname=$PTY_LINK
combaud=115200
[ipset]
svrip=127.0.0.1
svrprt=$PORT
[conselect]
usecom=0
useip=1
INI
fi

if [ ! -x "$BIN/qnpmsm" ]; then
  echo "qnpmsm is not built yet; the simulator is running on 127.0.0.1:$PORT (Ctrl+C stops it)."
  [ -n "$sim_pid" ] && wait "$sim_pid"
  exit 0
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under Xvfb (nothing will be visible)."
  xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN/qnpmsm"
else
  "$BIN/qnpmsm"
fi
