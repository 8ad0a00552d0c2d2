#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"
cd build
# Widgets run offscreen; nothing here needs a display.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
