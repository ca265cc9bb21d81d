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
# The architectures that the README, HACKING and the presets name are the
# table's, in its order.
table=$(cmake -P "$src/cmake/architectures.cmake") || bad "cmake/architectures.cmake is broken"
mapfile -t all < <(cut -f1 <<<"$table")
mapfile -t cross < <(awk -F '\t' '$4 != "-" {print $1}' <<<"$table")
mapfile -t pies < <(awk -F '\t' '$8 == "yes" {print $1}' <<<"$table")
words() { local IFS=$1; shift; echo "$*"; }
readme=$(tr '\n' ' ' <"$src/README.md" | tr -s ' ')
grep -qF "($(words , "${all[@]}" | sed 's/,/, /g');" <<<"$readme" ||
  bad "README.md does not list the architectures of the table: ${all[*]}"
row="| \`$(words , "${cross[@]}" | sed 's/,/`, `/g')\` |"
grep -qF -- "$row" "$src/HACKING.md" || bad "HACKING.md's presets do not list the table's: $row"
packages=$(awk -F '\t' '$4 != "-" {p = "`g++-" $2; if ($9 != "-") p = p " " $9; print p "`"}' <<<"$table" |
  paste -sd, - | sed 's/,/, /g')
grep -qF -- "$packages" "$src/HACKING.md" || bad "HACKING.md does not name the cross compilers: $packages"
grep -qF "static PIEs where the C
library allows it ($(words , "${pies[@]}" | sed 's/,/, /g'))" <<<"$(cat "$src/HACKING.md")" ||
  bad "HACKING.md does not name the static PIEs of the table: ${pies[*]}"
for rpm in $(awk -F '\t' '$5 != "-" {print $5}' <<<"$table"); do
  grep -qF "elapsed-$version-1.$rpm.rpm" "$src/README.md" || bad "README.md does not offer the $rpm RPM"
done
others=$(grep -oE 'elapsed-[0-9.]+-1\.[a-z0-9_]+\.rpm' "$src/README.md" | sed -E 's/.*-1\.(.*)\.rpm/\1/' |
  grep -vxF -e src $(awk -F '\t' '$5 != "-" {print "-e " $5}' <<<"$table") || true)
[ -z "$others" ] || bad "README.md offers RPMs the table does not name: $others"
presets=$(grep -oE '"ELAPSED_ARCH": "[a-z0-9]+"' "$src/CMakePresets.json" | sed -E 's/.*: "(.*)"/\1/')
[ "$presets" = "$(printf '%s\n' "${cross[@]}")" ] ||
  bad "the cross presets ($(echo $presets)) are not the table's (${cross[*]})"
for arch in "${cross[@]}"; do
  [ "$(grep -c "\"name\": \"$arch\"" "$src/CMakePresets.json")" -eq 3 ] ||
    bad "CMakePresets.json has not a configure, a build and a test preset $arch"
done

echo "manual page, changelog, README and HACKING name $version of $date, and the table's architectures"
