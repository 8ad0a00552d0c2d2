#!/usr/bin/env bash
# Builds the libFuzzer targets with address and undefined-behaviour
# sanitizers (clang, in build-fuzz/) and runs each for SECONDS (default 60),
# one after the other.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Each target starts from its seeds in fuzz/corpus/<target>/ (never written)
# and grows its own corpus in $QNPMSM_FUZZ_CORPORA/<target> (default
# build-fuzz/corpora). A crash, a broken property, a leak, a hang (over 10 s
# on one input) or undefined behaviour is a finding: its input is kept in
# build-fuzz/findings/<target>/ and the script exits 1. Extra libFuzzer
# options go in QNPMSM_FUZZ_ARGS (e.g. "-runs=10000000").
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH="${1:-60}"
shift || true
BUILD="${QNPMSM_FUZZ_BUILD:-build-fuzz}"
CORPORA="${QNPMSM_FUZZ_CORPORA:-$BUILD/corpora}"

bash scripts/setup.sh

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQNPMSM_FUZZ=ON -DQNPMSM_BUILD_TESTS=OFF -DQNPMSM_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  "${launcher[@]}" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < "$BUILD/fuzz_targets.txt"
fi
cmake --build "$BUILD" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
for t in "${targets[@]}"; do
  corpus="$CORPORA/$t"
  findings="$BUILD/findings/$t"
  log="$BUILD/logs/$t.log"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  seeds=()
  if [ -d "fuzz/corpus/$t" ]; then seeds=("fuzz/corpus/$t"); fi
  echo "== $t: ${SECONDS_EACH} s"
  rc=0
  # shellcheck disable=SC2086 # QNPMSM_FUZZ_ARGS is a list of options
  "$BUILD/bin/$t" "$corpus" "${seeds[@]}" -max_total_time="$SECONDS_EACH" -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=1 ${QNPMSM_FUZZ_ARGS:-} >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  echo "   executions ${execs:-?}, ${rate:-?} exec/s, cov ${cov:-?}, corpus $(ls "$corpus" | wc -l) files"
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "   FINDING (exit $rc); input kept in $findings/, log in $log:"
    grep -E 'property broken|^  [^ ]|ERROR: (Address|Leak)|runtime error|SUMMARY|Test unit written' "$log" |
      head -12 | sed 's/^/   | /'
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: no findings in ${#targets[@]} targets"
