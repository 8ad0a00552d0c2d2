#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings are errors) and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j "$(nproc)"
cd build
# Widgets run offscreen; nothing here needs a display.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
