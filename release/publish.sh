#!/usr/bin/env bash
# Puts a made release in the place of the last one, so that the place holds
# one of them whole at every moment, whatever fails: the files are first
# copied into a new folder beside it, on its own file system; the old folder
# is then renamed away, the new one renamed into its place, and only then is
# the old one removed. A place that is a link is followed, never replaced.
# Usage: publish.sh STAGE DIST
#   STAGE  a folder of the artifacts and their SHA256SUMS
#   DIST   where the release goes (a folder, a link to one, or nothing yet)
set -euo pipefail
[ $# -eq 2 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
stage=$1 dist=$2
fail() { echo "release: $*" >&2; exit 1; }

[ -f "$stage/SHA256SUMS" ] || fail "no SHA256SUMS in $stage"
place=$dist
if [ -L "$dist" ]; then
  place=$(readlink -f -- "$dist") || fail "$dist is a link that leads nowhere"
  [ -d "$place" ] || fail "$dist is a link to $place, which is not a folder"
fi
parent=$(dirname -- "$place")
new=$(mktemp -d "$parent/.dist-new.XXXXXX") || fail "cannot make a folder beside $place"
old=""
cleanup() {
  rm -rf -- "$new"
  [ -z "$old" ] || rm -rf -- "$old"
}
trap cleanup EXIT
# SHA256SUMS last, so that a folder with it is a whole release.
for f in "$stage"/*; do
  [ "${f##*/}" = SHA256SUMS ] || cp -p -- "$f" "$new/" ||
    fail "cannot copy ${f##*/} beside $place; $dist is as it was"
done
cp -p -- "$stage/SHA256SUMS" "$new/" || fail "cannot copy SHA256SUMS beside $place; $dist is as it was"
chmod 755 "$new"

if [ -e "$place" ]; then
  old=$(mktemp -d "$parent/.dist-old.XXXXXX") || fail "cannot make a folder beside $place"
  mv -T -- "$place" "$old/dist" 2>/dev/null ||
    fail "cannot move $place aside (a mount point?); $dist is as it was"
  if ! mv -T -- "$new" "$place"; then
    if ! mv -T -- "$old/dist" "$place"; then
      kept=$old old=""
      fail "cannot put the new release in $place, nor the old one back: it is in $kept/dist"
    fi
    fail "cannot put the new release in $place; $dist is as it was"
  fi
else
  mv -T -- "$new" "$place" || fail "cannot put the new release in $place"
fi
