#!/usr/bin/env bash
# Builds the Debian package from the build folder into OUT_DIR (where the
# lintian test finds it), checks what it holds (contents.sh), then unpacks
# it into a scratch root and uses what a user would get.
# Usage: package.sh BUILD_DIR OUT_DIR LINK (shared, runtime or static: see contents.sh)
set -euo pipefail
out=$2
rm -rf "$out" && mkdir -p "$out"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

(cd "$out" && cpack -G DEB --config "$1/CPackConfig.cmake" -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
debs=("$out"/*.deb)
deb=${debs[0]}
"$(dirname "$0")/contents.sh" deb "$deb" "$(dpkg --print-architecture)" "$1/installed.txt" "$3"
depends=$(dpkg-deb -f "$deb" Depends)

dpkg -x "$deb" "$root"
"$(dirname "$0")/smoke.sh" "$root/usr/bin/elapsed"
page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/elapsed.1.gz" 2>&1)
grep -q 'elapsed-time calculator' <<<"$page" || { echo "man -l: $page"; exit 1; }
echo "$(basename "$deb"): installed program and page work; Depends: $depends"
