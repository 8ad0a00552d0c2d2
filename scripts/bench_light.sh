#!/usr/bin/env bash
# What the program costs where it sits all day, side by side with a bare Qt
# Widgets window (one 22 x 4 table of Chinese texts: build/bin/bare_window)
# as the yardstick, in one run:
#   - peak memory after start and processor time of start plus 3 s idle,
#     offscreen and under Xvfb (whole processes, measured from outside by
#     build/bin/start_probe; the program runs from a folder of its own whose
#     settings select no link);
#   - time from process start to the window mapped and to its first pixels
#     drawn, under Xvfb;
#   - the 10,000 frames/s flood (build/bin/bench_link flood) under Xvfb, in
#     1 ms and 5 ms batches, and offscreen for comparison: processor time,
#     longest event-loop stall, frames decoded, the X server's share; beside
#     it, as its yardstick, an empty window that only reads and counts the
#     same flood (bench_link flood --bare);
#   - memory over one simulated hour with four cards and the curve page
#     shown (build/bin/program_sim hour), under Xvfb.
# Figures are medians of RUNS runs (default 5; the flood FLOOD_RUNS, default
# 3). Everything runs on this machine: its own Xvfb display, peers on
# 127.0.0.1 only.
#
# BASE=DIR measures a second build side by side in the same runs: DIR holds
# its qnpmsm, bench_link and program_sim (copied from its build/bin), for
# instance the build before a change. DISPLAY_NUMBER=N starts the Xvfb on
# display :N (default: the first free one).
#
#   bash scripts/bench_light.sh [start|flood|hour|all]
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-all}"
RUNS="${RUNS:-5}"
FLOOD_RUNS="${FLOOD_RUNS:-3}"

bash scripts/setup.sh
[ -d build ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j2 --target qnpmsm bare_window start_probe bench_link program_sim >/dev/null

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Our own X server, reached through its local socket only.
if [ -n "${DISPLAY_NUMBER:-}" ]; then
  Xvfb ":$DISPLAY_NUMBER" -nolisten tcp -screen 0 1280x1024x24 2>/dev/null &
  xvfb_pid=$!
  display=":$DISPLAY_NUMBER"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done
else
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(cat "$work/display")"
fi

# The program in its own language, Chinese, like the yardstick's table,
# whatever the machine's; PROGRAM_LANG=en (or empty: the system's) otherwise.
LANG_ARG=""
if [ -n "${PROGRAM_LANG-zh}" ]; then LANG_ARG="--lang ${PROGRAM_LANG-zh}"; fi

# The builds measured: this one, and BASE's beside it when given.
builds=(build/bin)
names=(program)
if [ -n "${BASE:-}" ]; then
  builds=("$BASE" build/bin)
  names=(base program)
fi

# The program in a folder of its own (bin/ with nothing installed beside it),
# so its settings and log are made there: no link selected, and the gateway,
# were one chosen, on this machine.
for i in "${!builds[@]}"; do
  mkdir -p "$work/${names[$i]}/bin"
  cp "${builds[$i]}/qnpmsm" "$work/${names[$i]}/bin/"
  printf '[ipset]\nsvrip=127.0.0.1\nsvrprt=2000\n[conselect]\nusecom=0\nuseip=0\n' \
    >"$work/${names[$i]}/bin/qnpmsm.ini"
done

# median FILE KEY: the median of KEY=value over the lines of FILE.
median() {
  grep -ow "$2=[-0-9.]*" "$1" | cut -d= -f2 | sort -g |
    awk '{v[NR]=$1} END {if (NR == 0) print "-"; else if (NR % 2) print v[(NR+1)/2];
      else printf "%g\n", (v[NR/2] + v[NR/2+1]) / 2}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f MiB", k / 1024}'; }

echo "machine: $(nproc) cores, $(uptime | sed 's/.*load average/load average/')"

if [ "$what" = all ] || [ "$what" = start ]; then
  probe() {  # probe PLATFORM OUT PROGRAM
    local platform="$1" out="$2"
    shift 2
    if [ "$platform" = xcb ]; then
      DISPLAY="$display" QT_QPA_PLATFORM=xcb build/bin/start_probe --seconds 3 -- "$@" \
        >>"$out" 2>/dev/null
    else
      env -u DISPLAY QT_QPA_PLATFORM=offscreen build/bin/start_probe --seconds 3 -- "$@" \
        >>"$out" 2>/dev/null
    fi
  }
  # One warm-up of each (file caches), then all in turn, so that the load of
  # the machine falls on each alike.
  for platform in offscreen xcb; do
    probe "$platform" /dev/null build/bin/bare_window
    for n in "${names[@]}"; do probe "$platform" /dev/null "$work/$n/bin/qnpmsm" $LANG_ARG; done
  done
  for _ in $(seq "$RUNS"); do
    for platform in offscreen xcb; do
      probe "$platform" "$work/bare.$platform" build/bin/bare_window
      for n in "${names[@]}"; do probe "$platform" "$work/$n.$platform" "$work/$n/bin/qnpmsm" $LANG_ARG; done
    done
  done
  echo
  header="$(printf '%-40s %-11s' "start, then 3 s idle (median of $RUNS runs)" "bare window")"
  for n in "${names[@]}"; do header+="$(printf ' %-17s' "$n (ratio)")"; done
  echo "$header  goal"
  row() {  # row TITLE PLATFORM KEY UNIT GOAL [kib]
    local title="$1" platform="$2" key="$3" unit="$4" goal="$5" b p line
    b=$(median "$work/bare.$platform" "$key")
    if [ "${6:-}" = kib ]; then
      line="$(printf '  %-38s %-11s' "$title" "$(mib "$b")")"
    else
      line="$(printf '  %-38s %-11s' "$title" "$b$unit")"
    fi
    for n in "${names[@]}"; do
      p=$(median "$work/$n.$platform" "$key")
      if [ "${6:-}" = kib ]; then
        line+="$(printf ' %-17s' "$(mib "$p") ($(ratio "$p" "$b"))")"
      else
        line+="$(printf ' %-17s' "$p$unit ($(ratio "$p" "$b"))")"
      fi
    done
    echo "$line  $goal"
  }
  for platform in offscreen xcb; do
    name=$([ "$platform" = xcb ] && echo "Xvfb" || echo "offscreen")
    row "peak memory, $name" "$platform" peak_kb "" "<= 1.5 x" kib
    row "processor time, $name" "$platform" cpu_s " s" "<= 2 x"
  done
  row "process start to window mapped, Xvfb" xcb map_ms " ms" ""
  row "process start to first pixels, Xvfb" xcb paint_ms " ms" "< 150 ms"
fi

if [ "$what" = all ] || [ "$what" = flood ]; then
  echo
  echo "flood of 10,000 frames/s for 10 s, loopback TCP in real time (median of $FLOOD_RUNS runs;"
  echo "  goal under Xvfb: < 3 % of a core, longest stall < 20 ms, every frame decoded)"
  # The yardstick first: an empty window beside a socket that only counts
  # the frames (bench_link flood --bare), what any Qt program pays.
  subjects=("bare reader|build/bin|--bare")
  for i in "${!builds[@]}"; do subjects+=("${names[$i]}|${builds[$i]}|"); done
  for batch in 1 5; do
    for platform in xcb offscreen; do
      for subject in "${subjects[@]}"; do
        IFS='|' read -r n bin extra <<<"$subject"
        out="$work/flood.${n// /_}.$platform.$batch"
        for _ in $(seq "$FLOOD_RUNS"); do
          if [ "$platform" = xcb ]; then
            DISPLAY="$display" QT_QPA_PLATFORM=xcb "$bin/bench_link" flood $extra \
              --batch-ms "$batch" --server-pid "$xvfb_pid" 2>/dev/null | tr ';,' '\n\n' >>"$out.raw"
          else
            env -u DISPLAY QT_QPA_PLATFORM=offscreen "$bin/bench_link" flood $extra \
              --batch-ms "$batch" 2>/dev/null | tr ';,' '\n\n' >>"$out.raw"
          fi
        done
        # One name=value per figure, for median().
        sed -nE 's/.* ([0-9]+) decoded.*/decoded=\1/p;
          s/.*program thread .* = ([0-9.]+) %.*/thread=\1/p;
          s/.*whole program ([0-9.]+) %.*/process=\1/p;
          s/.*longest event-loop stall ([0-9]+) ms.*/stall=\1/p;
          s/.*X server ([0-9.]+) %.*/server=\1/p' "$out.raw" >"$out"
        pname=$([ "$platform" = xcb ] && echo "Xvfb" || echo "offscreen")
        server=""
        if [ "$platform" = xcb ]; then server=", X server $(median "$out" server) %"; fi
        printf '  %-11s %-9s every %d ms: %s %% of a core (its thread %s %%), longest stall %s ms, %s of 100000 decoded%s\n' \
          "$n" "$pname" "$batch" "$(median "$out" process)" "$(median "$out" thread)" \
          "$(median "$out" stall)" "$(median "$out" decoded)" "$server"
      done
    done
  done
  echo
  echo "the same flood on a simulated clock (build/bin/program_sim flood: the program's own work,"
  echo "  without the noise of real time; 10 simulated s, live page shown)"
  for batch in 1 5; do
    for platform in xcb offscreen; do
      for i in "${!builds[@]}"; do
        pname=$([ "$platform" = xcb ] && echo "Xvfb" || echo "offscreen")
        if [ "$platform" = xcb ]; then
          line=$(DISPLAY="$display" QT_QPA_PLATFORM=xcb "${builds[$i]}/program_sim" flood 10 "$batch" 2>/dev/null)
        else
          line=$(env -u DISPLAY QT_QPA_PLATFORM=offscreen "${builds[$i]}/program_sim" flood 10 "$batch" 2>/dev/null)
        fi
        printf '  %-11s %-9s every %d ms: %s\n' "${names[$i]}" "$pname" "$batch" \
          "$(echo "$line" | sed -nE 's/.*= ([0-9.]+ % of a core).*/\1/p')"
      done
    done
  done
fi

if [ "$what" = all ] || [ "$what" = hour ]; then
  echo
  echo "one simulated hour, four cards, the curve page shown (Xvfb; goal: < 2 MB growth after"
  echo "  the first 10 minutes)"
  for i in "${!builds[@]}"; do
    echo "  ${names[$i]}:"
    DISPLAY="$display" QT_QPA_PLATFORM=xcb "${builds[$i]}/program_sim" hour 1 2>/dev/null | sed 's/^/    /'
  done
fi
