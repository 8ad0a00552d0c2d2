#!/usr/bin/env bash
# Installs what the programs need, builds the three programs and the
# report's painter (only they, in build-run/, so that scripts/test.sh and
# this never rebuild each other's work), starts the card simulator on 127.0.0.1 and runs the program
# against it. QNPMSM_SIM_PORT picks the simulator's TCP port (2000).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --run
# -O2 without debug information: the quickest build of a program that runs
# as the package's does.
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DQNPMSM_BUILD_TESTS=OFF -DQNPMSM_BUILD_BENCH=OFF >/dev/null
cmake --build build-run -j "$(nproc)" --target qnpmsm qnpmsm-sim qnpmsm-cli qnpmsm-report

BIN="$PWD/build-run/bin"
PORT="${QNPMSM_SIM_PORT:-2000}"
PTY_LINK="$BIN/qnpmsm-sim.pty"

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

# A link left by a simulator that was killed (its terminal gone) would read
# as ready; one of a simulator still running is left alone.
if [ -L "$PTY_LINK" ] && [ ! -e "$PTY_LINK" ]; then rm -f "$PTY_LINK"; fi
"$BIN/qnpmsm-sim" --tcp "$PORT" --pty "$PTY_LINK" &
sim_pid=$!
# Ready once its pseudo-terminal link is there: it listens on the TCP port
# before it makes the link. One that could not start (the port taken) has
# said why on standard error and ended: stop here, start nothing else.
ready=""
for _ in $(seq 100); do
  if ! kill -0 "$sim_pid" 2>/dev/null; then break; fi
  if [ -L "$PTY_LINK" ]; then ready=1; break; fi
  sleep 0.1
done
if [ -z "$ready" ]; then
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  echo "run.sh: the simulator did not start on 127.0.0.1:$PORT (its message is above);" \
       "pick another port with QNPMSM_SIM_PORT=2001 scripts/run.sh" >&2
  exit 1
fi

# The demo's own settings, beside the program it built (never the user's
# own qnpmsm.ini): written at every run, so that they follow the port the
# simulator has now; the network link to 127.0.0.1, never a real gateway.
cat > "$BIN/qnpmsm.ini" <<INI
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

echo "run.sh: the simulator serves four cards on 127.0.0.1:$PORT and $PTY_LINK; starting qnpmsm."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under Xvfb (nothing will be visible)."
  xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN/qnpmsm"
else
  "$BIN/qnpmsm"
fi
