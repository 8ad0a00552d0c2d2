#!/usr/bin/env bash
# The layer check is only worth what it catches: in a copy of the checkout,
# each fault planted alone must fail it with its own message, and the copy
# as it is must pass.
#   check_layers_catches.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for d in src scripts tests bench fuzz; do cp -r "$source/$d" "$work/$d"; done
check() { QNPMSM_LAYERS_ROOT="$work" python3 "$work/scripts/check_layers.py"; }

check >/dev/null || { echo "check_layers_catches: the copy as it is fails"; check; exit 1; }

# name | file | line appended | words the fault must say
cases=(
  "an include in angle brackets across the table|src/catalogue/numbers.cpp|#include <app/mainu.h>|catalogue/ may not include app/"
  "a test's include in angle brackets across the table|tests/catalogue/test_numbers.cpp|#include <app/mainu.h>|a test of catalogue/ may not include app/"
  "the plain core linked with the widgets|src/catalogue/CMakeLists.txt|target_link_libraries(qnpmsm_catalogue PUBLIC Qt6::Widgets)|qnpmsm_catalogue: links Qt6::Widgets, but it is plain C++"
  "a library that does not export its own folder only|src/link/CMakeLists.txt|add_library(qnpmsm_link_extra STATIC link.cpp)|qnpmsm_link_extra is made with add_library"
  "a folder that widens what its targets see|src/commands/CMakeLists.txt|target_include_directories(qnpmsm_commands PUBLIC \${PROJECT_SOURCE_DIR}/src)|include folders of its own"
  "a folder's library linking the tests' whole core|src/cli/CMakeLists.txt|target_link_libraries(qnpmsm_cli PUBLIC qnpmsm_core)|qnpmsm_cli links qnpmsm_core, which is for tests only"
  "a link line across the table|src/link/CMakeLists.txt|target_link_libraries(qnpmsm_link PUBLIC qnpmsm_paramset)|qnpmsm_link links qnpmsm_paramset of paramset/, which link/ may not use"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name file line says <<<"$c"
  cp "$work/$file" "$work/$file.orig"
  printf '%s\n' "$line" >>"$work/$file"
  if out=$(check 2>&1); then
    echo "check_layers_catches: not caught: $name"; failed=1
  elif ! grep -qF -- "$says" <<<"$out"; then
    echo "check_layers_catches: $name: caught, but not as \"$says\":"; echo "$out"; failed=1
  fi
  mv "$work/$file.orig" "$work/$file"
done
exit $failed
