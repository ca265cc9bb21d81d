#!/usr/bin/env bash
# What differs between two files, as diffoscope reports it, within a size
# and a time limit: in a mount namespace of its own, the copies and every
# file that diffoscope unpacks are in a fresh tmpfs of at most SIZE, and it
# is stopped after SECONDS, so that a decompression bomb fills that and
# nothing else. Prints the report's first 100 lines; fails where diffoscope
# made none.
# Usage: differs.sh SIZE SECONDS MADE_AGAIN GIVEN OWNER [RUN_AS...]
#   OWNER   the uid that diffoscope runs as, through RUN_AS (setpriv ...);
#           empty for the caller
set -euo pipefail
if [ "${ELAPSED_DIFFERS_INSIDE-}" != 1 ]; then
  ns=(--mount)
  [ "$(id -u)" -eq 0 ] || ns=(--user --map-current-user --mount)
  exec env ELAPSED_DIFFERS_INSIDE=1 unshare "${ns[@]}" bash "$0" "$@"
fi
size=$1 seconds=$2 again=$3 given=$4 owner=$5
shift 5
dir=$(mktemp -d)
mount -t tmpfs -o size="$size",mode=700 elapsed-differs "$dir"
# Regular files alone are copied: a link is not followed.
for f in "$again" "$given"; do
  { [ -f "$f" ] && [ ! -L "$f" ]; } || { echo "(not a regular file: $f)"; exit 1; }
done
{ cp -- "$again" "$dir/made-again" && cp -- "$given" "$dir/given"; } 2>/dev/null ||
  { echo "(the two files do not fit in $size)"; exit 1; }
[ -z "$owner" ] || chown -R "$owner:$owner" "$dir"
timeout -k 5 "$seconds" "$@" env -i PATH="$PATH" HOME="$dir" TMPDIR="$dir" \
  diffoscope --text "$dir/report" "$dir/made-again" "$dir/given" >/dev/null 2>&1 || true
[ -s "$dir/report" ] || exit 1
sed -n 1,100p "$dir/report"
