#!/usr/bin/env bash
# Builds the Debian package from a built build folder, into a temporary
# folder, and checks it: its fields, that it holds exactly the files it
# should, and lintian (no error, no warning).
#   check_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

start=$SECONDS
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb="$out/qnpmsm_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb"
echo "package built in $((SECONDS - start)) s: $(basename "$deb"), $(stat -c %s "$deb") bytes"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = qnpmsm ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# A placeholder a packager would have to replace (the reserved example
# domains, a no-reply address) is no maintainer.
case "$(field Maintainer)" in
  *.example\>* | *example.com\>* | *example.org\>* | *noreply* | *localhost*)
    fail "Maintainer is a placeholder: $(field Maintainer)" ;;
esac
description=$(field Description)  # not piped into grep -q: its early exit breaks the pipe
[[ $description == *"PMSM drive cards"* ]] || fail "Description: $description"
# Found by dpkg-shlibdeps from the programs' libraries, and the two that the
# libraries do not tell (the SQLite plug-in, a font with Chinese glyphs).
depends=$(field Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 \
  libqt6serialport6 libqt6sql6 libqt6charts6 libqt6sql6-sqlite fonts-noto-cjk; do
  grep -Fqx "$dep" <<<"$names" || fail "Depends lacks $dep: $depends"
done

# Exactly these files: nothing of the tests, benchmarks or build.
want=$(cat <<'LIST'
./usr/bin/qnpmsm
./usr/bin/qnpmsm-cli
./usr/bin/qnpmsm-sim
./usr/libexec/qnpmsm/qnpmsm-report
./usr/share/applications/qnpmsm.desktop
./usr/share/doc/qnpmsm/NEWS
./usr/share/doc/qnpmsm/README.md
./usr/share/doc/qnpmsm/changelog.gz
./usr/share/doc/qnpmsm/copyright
./usr/share/icons/hicolor/128x128/apps/qnpmsm.png
./usr/share/icons/hicolor/16x16/apps/qnpmsm.png
./usr/share/icons/hicolor/24x24/apps/qnpmsm.png
./usr/share/icons/hicolor/256x256/apps/qnpmsm.png
./usr/share/icons/hicolor/32x32/apps/qnpmsm.png
./usr/share/icons/hicolor/48x48/apps/qnpmsm.png
./usr/share/icons/hicolor/64x64/apps/qnpmsm.png
./usr/share/icons/hicolor/scalable/apps/qnpmsm.svg
./usr/share/man/man1/qnpmsm-cli.1.gz
./usr/share/man/man1/qnpmsm-sim.1.gz
./usr/share/man/man1/qnpmsm.1.gz
LIST
)
have=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
[ "$have" = "$(LC_ALL=C sort <<<"$want")" ] ||
  fail "contents differ:
$(diff <(LC_ALL=C sort <<<"$want") <(echo "$have") || true)"
dpkg-deb --contents "$deb" | awk '$2 != "root/root" {exit 1}' || fail "a file not owned by root"

lint=$SECONDS
# Root gets a notice that lintian prefers a user; it changes nothing.
lintian --fail-on error,warning --pedantic "$deb" 2> >(grep -v 'root privileges' >&2) ||
  fail "lintian found errors or warnings"
# Built as a Debian maintainer would: hardened (fortify, relro, bindnow,
# PIE) and without the compiler's notes; lintian says so only when asked
# for its informational tags.
info=$(lintian -I --pedantic "$deb" 2> >(grep -v 'root privileges' >&2) || true)
if grep -E 'hardening-|binary-has-unneeded-section' <<<"$info"; then
  fail "lintian -I: the programs are not built as a Debian package's should be"
fi
echo "lintian clean in $((SECONDS - lint)) s; all checks $((SECONDS - start)) s"
