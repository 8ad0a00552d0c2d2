#!/usr/bin/env bash
# Installs the Debian packages that are missing:
#   setup.sh          everything the build, the tests, the package and CI need;
#   setup.sh --run    only what building and running the three programs needs
#                     (scripts/run.sh).
# Quick when everything is present: apt-get update runs only when a package is missing.
# Run as a normal user it asks for sudo itself, for apt-get alone.
set -euo pipefail

# Building and running the programs (and the demo without a display).
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6sql6-sqlite libsqlite3-dev qt6-charts-dev
  qt6-translations-l10n
  qt6-tools-dev qt6-l10n-tools
  librsvg2-bin
  libqt6opengl6-dev libgl-dev
  libxcb-damage0-dev
  fonts-noto-cjk fonts-wqy-microhei xvfb xauth
)
# The tests, benchmarks, fuzzing, the package's checks and CI besides.
TEST_PACKAGES=(
  dpkg-dev file lintian
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  socat
  clang libclang-rt-14-dev clang-format python3
  stress-ng poppler-utils
)

PACKAGES=("${RUN_PACKAGES[@]}")
if [ "${1:-}" != "--run" ]; then PACKAGES+=("${TEST_PACKAGES[@]}"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
