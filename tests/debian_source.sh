#!/usr/bin/env bash
# The Debian source package's debian/ says what the project says: its
# copyright file is the one the build makes from LICENSE, its changelog the
# project's at revision 1, its description the packages' own.
# Usage: debian_source.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
src=$1 build=$2 version=$3
stale=()
cmp -s "$src/debian/copyright" "$build/copyright" ||
  stale+=("debian/copyright is not what the build makes from LICENSE: $(diff "$build/copyright" "$src/debian/copyright" | head -n 5)")
top=$(head -n 1 "$src/debian/changelog")
[[ $top == "elapsed ($version-1) "* ]] || stale+=("debian/changelog's last entry is not $version-1: $top")
[ "$(sed 1d "$src/debian/changelog")" = "$(sed 1d "$src/changelog")" ] ||
  stale+=("debian/changelog's entries are not the changelog's")
# The binary package's Description: the summary, then each line indented.
want=$(sed '1s/^/Description: /; 2,$s/^/ /' "$build/description.txt")
got=$(sed -n '/^Description:/,/^$/p' "$src/debian/control" | sed '/^$/d')
[ "$got" = "$want" ] || stale+=("debian/control's Description is not the packages': $got")
if [ ${#stale[@]} -gt 0 ]; then printf '%s\n' "${stale[@]}"; exit 1; fi
echo "debian/ follows LICENSE, the changelog and the packages' description"
