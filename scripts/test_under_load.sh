#!/usr/bin/env bash
# The test suite with both cores kept busy by another program, as a shared
# CI machine may be: a test that fails here for no fault of the program is
# a test to mend. Extra arguments go to ctest (e.g. -R UpdateThrottle
# --repeat until-fail:40).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j "$(nproc)"
# One busy worker per core, at the tests' own priority, until the run ends.
stress-ng --cpu "$(nproc)" --timeout 0 --quiet &
load=$!
trap 'kill "$load" 2>/dev/null || true' EXIT
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@"
