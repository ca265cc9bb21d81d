#!/usr/bin/env bash
# The documents name the release that CMakeLists.txt declares, and the
# manual page renders without a warning.
# Usage: docs.sh SOURCE_DIR VERSION DATE CHANGELOG_DATE ("Sun, 20 Dec 2026")
set -euo pipefail
src=$1 version=$2 date=$3 day=$4
bad() { echo "$1"; exit 1; }

warnings=$(groff -man -Tutf8 -ww -z "$src/elapsed.1" 2>&1)
[ -z "$warnings" ] || bad "$warnings"
# As man shows it at 80 columns, in ASCII and in UTF-8, each line counted in
# characters (groff 1.23 writes some as several bytes).
for locale in C C.UTF-8; do
  page=$(LC_ALL=$locale MANWIDTH=80 man -l "$src/elapsed.1" 2>/dev/null)
  [ -n "$page" ] || bad "man -l shows nothing of the manual page"
  wide=$(LC_ALL=C.UTF-8; while IFS= read -r line; do
           [ ${#line} -le 80 ] || printf '%s\n' "$line"; done <<<"$page")
  [ -z "$wide" ] || bad "the manual page is wider than 80 columns in $locale: $wide"
done
grep -q "^\.TH ELAPSED 1 $date \"elapsed $version\"" "$src/elapsed.1" ||
  bad "the manual page does not name version $version of $date"

top=$(head -n 1 "$src/changelog")
[[ $top == "elapsed ($version) "* ]] || bad "the changelog's last entry is not $version: $top"
trailer=$(grep -m1 '^ -- ' "$src/changelog")
[[ $trailer == *"  $day 00:00:00 +0000" ]] || bad "the changelog's last entry is not of $day: $trailer"

# Every version and every date that the README and the developers' notes
# show is this release's.
for doc in README.md HACKING.md; do
  [ -f "$src/$doc" ] || bad "no $doc"
  others=$(grep -noE '[0-9]+\.[0-9]+\.[0-9]+|\b20[0-9]{2}-[0-9]{2}-[0-9]{2}\b' "$src/$doc" |
           grep -vE ":($version|$date)\$" || true)
  [ -z "$others" ] || bad "$doc names another release: $others"
  grep -qF "version $version, $date" "$src/$doc" || [ "$doc" != README.md ] ||
    bad "README.md does not show the banner of $version, $date"
done
echo "manual page, changelog, README and HACKING name $version of $date"
