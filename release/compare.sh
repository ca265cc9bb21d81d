#!/usr/bin/env bash
# The release gives the same bytes whoever makes it, wherever and whenever:
# two clean clones make it at once, one plainly, the other in a folder whose
# path has a space and non-ASCII letters, under umask 077, the time zone of
# Kiritimati (UTC+14), a German locale, a clock faked years ahead, and the
# variables and the home files that compilers, make, rpm, tar and gzip read
# set as a careless maintainer's might be; their SHA256SUMS must be the same.
# Usage: compare.sh [REPO]   (default: the checkout this script is in)
set -euo pipefail
repo=${1:-$(cd "$(dirname "$0")/.." && pwd)}
for tool in git faketime localedef; do
  command -v "$tool" >/dev/null || { echo "compare.sh: not installed: $tool"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

plain=$work/plain
odd="$work/zwei/ein Ordner mit Umlauten äöü"
git clone -q "$repo" "$plain"
git clone -q "$repo" "$odd"
# A German locale of our own, so that the machine's are left alone.
mkdir -p "$work/locale"
localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" 2>/dev/null || true
[ -d "$work/locale/de_DE.UTF-8" ] || { echo "compare.sh: localedef made no de_DE.UTF-8"; exit 1; }

(cd "$plain" && bash release/make.sh >"$work/plain.log" 2>&1) &
one=$!
mkdir -p "$work/home"
printf '%%distribution Owned\n%%packager Someone Else\n' >"$work/home/.rpmmacros"
printf '[tar]\n\tumask = 0\n' >"$work/home/.gitconfig"
(cd "$odd" && umask 077 && TZ=Pacific/Kiritimati LOCPATH="$work/locale" LANG=de_DE.UTF-8 \
   LC_ALL=de_DE.UTF-8 HOME="$work/home" CXX=clang++ CXXFLAGS=-fno-omit-frame-pointer \
   LDFLAGS=-Wl,--build-id=sha1 GZIP=--rsyncable TAR_OPTIONS=--owner=1234 MAKEFLAGS=-j1 \
   faketime '2031-07-04 13:37:00' bash release/make.sh >"$work/odd.log" 2>&1) &
two=$!
failed=0
wait $one || { echo "the plain release failed:"; tail -n 40 "$work/plain.log"; failed=1; }
wait $two || { echo "the odd release failed:"; tail -n 40 "$work/odd.log"; failed=1; }
[ $failed -eq 0 ]
if ! cmp "$plain/dist/SHA256SUMS" "$odd/dist/SHA256SUMS"; then
  diff "$plain/dist/SHA256SUMS" "$odd/dist/SHA256SUMS"
  exit 1
fi
aside=$(grep -m1 "^release: not using the caller's" "$work/odd.log" || true)
for name in CXX CXXFLAGS LDFLAGS GZIP TAR_OPTIONS MAKEFLAGS; do
  [[ " $aside " == *" $name "* ]] || { echo "the odd release did not name $name as set aside: $aside"; exit 1; }
done
echo "odd: $aside"
echo "plain and odd: the same $(($(wc -l <"$plain/dist/SHA256SUMS"))) artifacts, byte for byte"
