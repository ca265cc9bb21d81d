#!/usr/bin/env bash
# Runs `bash SCRIPT ARG...` in the clone ROOT with a /tmp of its own: a fresh
# tmpfs in a mount namespace, into which only the clone and the work folder
# WORK are bound where they lie in /tmp. What the script finds or leaves in
# /tmp is its own, whatever others do in the machine's /tmp meanwhile.
# Usage: private-tmp.sh ROOT WORK SCRIPT [ARG...]   (as root)
set -euo pipefail
if [ "${ELAPSED_PRIVATE_TMP-}" != 1 ]; then
  exec env ELAPSED_PRIVATE_TMP=1 unshare --mount --propagation private bash "$0" "$@"
fi
unset ELAPSED_PRIVATE_TMP
root=$1 work=$2 script=$3
shift 3
# Both are opened first: either may itself lie in the /tmp about to be
# covered.
exec 8<"$root" 9<"$work"
mount -t tmpfs -o mode=1777 ci-tmp /tmp
for fd in 9 8; do
  dir=$work
  [ "$fd" = 9 ] || dir=$root
  case $dir in /tmp/*) mkdir -p "$dir" && mount --no-canonicalize --bind "/proc/self/fd/$fd" "$dir" ;; esac
done
exec 8<&- 9<&-
cd "$root"
exec bash "$script" "$@"
