#!/usr/bin/env bash
# Runs COMMAND as the first child of a PID namespace of its own, waits
# SETTLE seconds once it ends (0 unless given), then fails if it left
# anything running, naming each process; the kernel ends them with the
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
  exec unshare "${ns[@]}" -- bash "$0" --settle "$settle" "$@"
fi
# shellcheck source=tests/common.sh
. "$(dirname "$0")/common.sh"
status=0
"$@" || status=$?
sleep "$settle"
list=$(mktemp)
running "$list"
left=$(tr -s ' \n' ' ' <"$list")
rm -f "$list"
[ -z "$left" ] || { echo "left running:$left"; exit 125; }
exit "$status"
