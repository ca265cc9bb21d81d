#!/usr/bin/env bash
# Two clean clones in two different folders, built with the README's build
# command and packaged, give the same program and the same package, byte for
# byte; and so do their Windows programs and ZIPs.
# Usage: reproducible.sh [REPO]   (default: the checkout this script is in)
set -euo pipefail
repo=${1:-$(cd "$(dirname "$0")/.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for dir in one "two/deeper"; do
  git clone -q "$repo" "$work/$dir"
  (cd "$work/$dir" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null &&
     cd build/release && cpack -G DEB >/dev/null 2>&1)
  (cd "$work/$dir" && cmake --preset windows >/dev/null &&
     cmake --build --preset windows --target elapsed >/dev/null &&
     cd build/windows && cpack -G ZIP >/dev/null)
done
a="$work/one/build/release"
b="$work/two/deeper/build/release"
cmp "$a/elapsed" "$b/elapsed"
cmp "$a"/elapsed_*.deb "$b"/elapsed_*.deb
cmp "$work/one/build/windows/elapsed.exe" "$work/two/deeper/build/windows/elapsed.exe"
cmp "$work"/one/build/windows/elapsed-*.zip "$work"/two/deeper/build/windows/elapsed-*.zip
echo "two builds: identical program ($(wc -c <"$a/elapsed") bytes) and package" \
  "($(wc -c <"$a"/elapsed_*.deb) bytes, $(basename "$a"/elapsed_*.deb));" \
  "identical elapsed.exe and $(basename "$work"/one/build/windows/elapsed-*.zip)"
