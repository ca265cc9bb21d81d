#!/usr/bin/env bash
# The documents name the release that CMakeLists.txt declares, and the
# manual page renders without a warning. Every place that does not follow
# is named, all in one run.
# Usage: docs.sh SOURCE_DIR VERSION DATE CHANGELOG_DATE ("Sun, 20 Dec 2026")
set -euo pipefail
src=$1 version=$2 date=$3 day=$4
stale=()
bad() { stale+=("$1"); }

warnings=$(groff -man -Tutf8 -ww -z "$src/elapsed.1" 2>&1)
[ -z "$warnings" ] || bad "$warnings"
# As man shows it at 80 columns, in ASCII and in UTF-8, each line counted in
# characters (groff 1.23 writes some as several bytes).
for locale in C C.UTF-8; do
  page=$(LC_ALL=$locale MANWIDTH=80 man -l "$src/elapsed.1" 2>/dev/null)
  [ -n "$page" ] || { bad "man -l shows nothing of the manual page"; continue; }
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
  [ -f "$src/$doc" ] || { bad "no $doc"; continue; }
  others=$(grep -noE '[0-9]+\.[0-9]+\.[0-9]+|\b20[0-9]{2}-[0-9]{2}-[0-9]{2}\b' "$src/$doc" |
           grep -vE ":($version|$date)\$" || true)
  [ -z "$others" ] || bad "$doc names another release, on lines $(cut -d: -f1 <<<"$others" | uniq | paste -sd " " -)"
done
# The architectures that the README and HACKING name are the table's, in
# its order: each place that no longer follows it is named.
# shellcheck source=tests/common.sh
. "$(dirname "$0")/common.sh"
table=$(architectures deb triple qemu rpm static_pie packages kernel) || { echo "cmake/architectures.cmake is broken"; exit 1; }
follows() { grep -qF -- "$2" <<<"$3" || bad "$1 $4: $2"; }
list() { local IFS=, all; all="$*"; echo "${all//,/, }"; }
mapfile -t all < <(cut -f1 <<<"$table")
mapfile -t cross < <(awk -F '\t' '$3 != "-" {print $1}' <<<"$table")
mapfile -t pies < <(awk -F '\t' '$5 == "yes" {print $1}' <<<"$table")
mapfile -t rpms < <(awk -F '\t' '$4 != "-" {print $4}' <<<"$table")
readme=$(tr '\n' ' ' <"$src/README.md" | tr -s ' ')
hacking=$(tr '\n' ' ' <"$src/HACKING.md" | tr -s ' ')
follows README.md "($(list "${all[@]}");" "$readme" "does not list the table's architectures"
follows HACKING.md "\`ELAPSED_ARCH\` ($(list "${cross[@]}"))" "$hacking" "does not list the cross builds"
mapfile -t packages < <(awk -F '\t' '$3 != "-" {p = "`g++-" $2; if ($6 != "-") p = p " " $6; print p "`"}' <<<"$table")
follows HACKING.md "$(list "${packages[@]}")" "$hacking" "does not name the cross compilers"
follows HACKING.md "static PIEs where the C library allows it ($(list "${pies[@]}"))" "$hacking" \
  "does not name the static PIEs"
for rpm in "${rpms[@]}"; do
  follows README.md "elapsed-$version-1.$rpm.rpm" "$readme" "does not offer an RPM"
done
others=$(grep -oE 'elapsed-[0-9.]+-1\.[a-z0-9_]+\.rpm' "$src/README.md" | sed -E 's/.*-1\.(.*)\.rpm/\1/' |
  grep -vxF -e src "${rpms[@]/#/-e}" || true)
[ -z "$others" ] || bad "README.md offers RPMs the table does not name: $others"
# The oldest Linux of every package's program: the one most rows name, and
# each other row's own.
floors=$(architectures deb kernel | sed -E 's/\.0$//')
common=$(cut -f2 <<<"$floors" | sort | uniq -c | sort -rn | awk 'NR == 1 { print $2 }')
mapfile -t others < <(awk -F '\t' -v c="$common" '$2 != c { print $2 " on " $1 }' <<<"$floors")
floor="runs on Linux $common or later"
[ ${#others[@]} -eq 0 ] || floor+=" ($(list "${others[@]}"))"
follows README.md "$floor" "$readme" "does not name the oldest Linux that the table gives"
# The tools whose tests a new machine skips.
follows README.md "optional: $(list "${optional_tools[@]}")" "$readme" "does not name the optional tools"
# HACKING's map names every section of CI in its table of checks, and no
# other.
sections=$(bash "$src/.ci/run" --list | sort -u)
tick=$'\x60'
mapped=$(awk -F '|' '/^\| check \| what it proves/ { on = 1; next } on && /^\|---/ { next }
  on && /^\|/ { print $(NF - 1); next } on { exit }' "$src/HACKING.md" | grep -oE "${tick}[a-z]+${tick}" |
  tr -d "$tick" | sort -u)
missing=$(comm -23 <(echo "$sections") <(echo "$mapped") | paste -sd ' ' -)
extra=$(comm -13 <(echo "$sections") <(echo "$mapped") | paste -sd ' ' -)
[ -z "$missing" ] || bad "HACKING.md's map has no row for the CI sections $missing (bash .ci/run --list)"
[ -z "$extra" ] || bad "HACKING.md's map names CI sections that .ci/run does not have: $extra"
if [ ${#stale[@]} -gt 0 ]; then
  printf '%s\n' "${stale[@]}"
  echo "${#stale[@]} places do not follow the release's facts"
  exit 1
fi

echo "manual page, changelog, README and HACKING name $version of $date, the table's architectures and floors, and every CI section"
