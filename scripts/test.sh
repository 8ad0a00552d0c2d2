#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings are errors) and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The compiler cache, where there is one, as the sanitizer step uses it.
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${launcher[@]}"
cmake --build build -j "$(nproc)"
cd build
# Widgets run offscreen; nothing here needs a display.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
