#!/usr/bin/env bash
# Every text the sources mark for translation has a finished English one:
# lupdate reads the sources into a copy of translations/qnpmsm_en.ts, with
# the options of the build's own update, and nothing may come out
# unfinished (new, changed or never translated).
#   check_translations.sh LUPDATE TS_FILE SOURCE_ROOT FOLDER...
set -euo pipefail
lupdate=$1
ts=$2
root=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/qnpmsm_en.ts"
folders=()
for f in "$@"; do folders+=("$root/$f"); done
"$lupdate" -source-language zh_CN -locations none -no-obsolete -extensions cpp,h -I "$root" \
  -tr-function-alias translate+=UiText,QT_TRANSLATE_NOOP+=QN_TEXT_NOOP \
  "${folders[@]}" -ts "$work/qnpmsm_en.ts"
unfinished=$(grep -c 'type="unfinished"' "$work/qnpmsm_en.ts" || true)
if [ "$unfinished" -ne 0 ]; then
  echo "check_translations: $unfinished text(s) without a finished English translation:" >&2
  grep -B1 'type="unfinished"' "$work/qnpmsm_en.ts" | grep '<source>' >&2
  echo "run: cmake --build build --target update_translations, then translate them" >&2
  exit 1
fi
