#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks what it holds.
# Usage: package.sh BUILD_DIR
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$out" && cpack -G DEB --config "$1/CPackConfig.cmake" -B "$out" >/dev/null)
deb=$(ls "$out"/*.deb)
files=$(dpkg-deb -c "$deb")
for f in ./usr/bin/elapsed ./usr/share/man/man1/elapsed.1; do
  grep -qE " $f\$" <<<"$files" || { echo "$f missing from the package:"; echo "$files"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || { echo "section is not utils"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<<"$depends" || { echo "no computed dependencies: '$depends'"; exit 1; }
echo "$(basename "$deb"): usr/bin/elapsed, the manual page, Depends: $depends"
