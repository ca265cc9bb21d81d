#!/usr/bin/env bash
# Runs COMMAND with a /tmp of its own: a fresh tmpfs in a mount namespace,
# into which each DIR (or file) given that lies in /tmp is bound, so that what the
# command finds in /tmp is its own, whatever others do in the machine's
# /tmp meanwhile. Then fails if the command left anything in it, outside
# those folders, naming what. Otherwise its status is COMMAND's.
# Usage: private-tmp.sh [--keep DIR]... COMMAND...   (as root)
set -euo pipefail
if [ "${ELAPSED_PRIVATE_TMP-}" != 1 ]; then
  exec env ELAPSED_PRIVATE_TMP=1 unshare --mount --propagation private bash "$0" "$@"
fi
unset ELAPSED_PRIVATE_TMP
keep=()
while [ "${1-}" = --keep ]; do keep+=("$(realpath -- "$2")"); shift 2; done
[ $# -gt 0 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
# Each is opened first, since it may lie in the /tmp about to be covered.
fds=() folders=()
for dir in "${keep[@]}"; do
  exec {fd}<"$dir"
  fds+=("$fd")
  if [ -d "$dir" ]; then folders+=(1); else folders+=(0); fi
done
mount -t tmpfs -o mode=1777 elapsed-tmp /tmp
# The folders above each kept one are root's alone to change, whatever the
# umask that the command itself is given.
mask=$(umask)
umask 022
prune=()
for i in "${!keep[@]}"; do
  case ${keep[$i]} in
    /tmp/*)
      if [ "${folders[$i]}" = 1 ]; then
        mkdir -p "${keep[$i]}"
      else
        mkdir -p "$(dirname -- "${keep[$i]}")" && : >"${keep[$i]}"
      fi
      mount --no-canonicalize --bind "/proc/self/fd/${fds[$i]}" "${keep[$i]}"
      prune+=(-path "${keep[$i]}" -prune -o) ;;
  esac
  fd=${fds[$i]}
  exec {fd}<&-
done
listing() { find /tmp -xdev -mindepth 1 "${prune[@]}" -print | sort; }
before=$(listing)
umask "$mask"
status=0
"$@" || status=$?
left=$(comm -13 <(echo "$before") <(listing))
[ -z "$left" ] || { echo "left in /tmp: $(tr '\n' ' ' <<<"$left")"; exit 125; }
exit "$status"
