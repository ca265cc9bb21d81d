#!/usr/bin/env bash
# Runs COMMAND as the first child of a PID namespace of its own, waits
# SETTLE seconds once it ends (0 unless given), then lists every process it
# left running and fails naming them; the kernel ends them with the
# namespace. Otherwise its status is COMMAND's.
# Usage: alone.sh [--settle SECONDS] COMMAND...
#   (as root, or as a user in a user namespace of their own)
set -euo pipefail
settle=0
if [ "${1-}" = --settle ]; then settle=$2; shift 2; fi
[ $# -gt 0 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
if [ "$$" -ne 1 ]; then
  ns=(--pid --fork --kill-child --mount-proc)
  [ "$(id -u)" -eq 0 ] || ns=(--user --map-current-user "${ns[@]}")
  exec unshare "${ns[@]}" -- "$0" --settle "$settle" "$@"
fi
status=0
"$@" || status=$?
sleep "$settle"
# ps writes straight into the file, so that no shell of ours but this
# first one is running as it lists them.
list=$(mktemp)
ps -e -o pid=,comm= >"$list"
left=$(awk '$1 != 1 && $2 != "ps"' "$list")
rm -f "$list"
if [ -n "$left" ]; then
  echo "left running: $(tr -s ' \n' ' ' <<<"$left")"
  exit 125
fi
exit "$status"
