#!/usr/bin/env bash
# Builds the Debian package from the build folder into OUT_DIR (where the
# lintian test finds it), checks what it holds, then unpacks it into a
# scratch root and uses what a user would get.
# Usage: package.sh BUILD_DIR OUT_DIR STATIC (1 when the C++ runtime is linked in)
set -euo pipefail
# shellcheck source=tests/common.sh
. "$(dirname "$0")/common.sh"
out=$2
rm -rf "$out" && mkdir -p "$out"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

(cd "$out" && cpack -G DEB --config "$1/CPackConfig.cmake" -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
debs=("$out"/*.deb)
deb=${debs[0]}
lacks=$(dpkg-deb -c "$deb" | awk '{print $6}' | absent "$1/installed.txt" ./usr/)
[ -z "$lacks" ] || { echo "missing from the package: $lacks"; dpkg-deb -c "$deb"; exit 1; }
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || { echo "section is not utils"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || { echo "no computed dependencies: '$depends'"; exit 1; }
if [ "$3" = 1 ] && grep -q 'libstdc++' <<<"$depends"; then
  echo "the C++ runtime is a dependency: $depends"; exit 1
fi

dpkg -x "$deb" "$root"
"$(dirname "$0")/smoke.sh" "$root/usr/bin/elapsed"
page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/elapsed.1.gz" 2>&1)
grep -q 'elapsed-time calculator' <<<"$page" || { echo "man -l: $page"; exit 1; }
echo "$(basename "$deb"): installed program and page work; Depends: $depends"
