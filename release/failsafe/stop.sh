#!/usr/bin/env bash
# The failsafe's stopped release, as the first process of a PID namespace
# (tests/alone.sh): starts the release in CLONE with the signals at their
# defaults, as a user at a terminal has them (one ignored on entry, under
# nohup say, cannot be trapped at all); with TERM, a second release in the
# same clone must be refused meanwhile; once it builds, stops it by HOW
# (TERM, HUP, KILL, or pkill: SIGKILL to every process of its namespace
# named like it, by their ids), and
# fails if it went through or if anything is left a second after.
# Usage: stop.sh CLONE HOW
set -euo pipefail
clone=$1 how=$2
# shellcheck source=tests/common.sh
. "$(dirname "$0")/../../tests/common.sh"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
(cd "$clone" && exec env --default-signal=HUP,INT,TERM bash release/make.sh) &
first=$!
for _ in $(seq 100); do [ -e "$clone/build/release/logs" ] && break; sleep 0.1; done
if [ "$how" = TERM ]; then
  if (cd "$clone" && bash release/make.sh) >"$list" 2>&1; then
    echo "a second release ran beside the first"; exit 1
  fi
  grep -q "another release is running" "$list" || { echo "second: $(cat "$list")"; exit 1; }
  echo "second: $(cat "$list")"
fi
sleep 5
running "$list"
[ -s "$list" ] || { echo "nothing was running to stop"; exit 1; }
case $how in
  # (this namespace's own, by their ids)
  pkill) mapfile -t ids < <(pgrep -f release/make.sh); kill -KILL "${ids[@]}" ;;
  *) kill -"$how" "$first" ;;
esac
if wait "$first"; then echo "the release went through"; exit 1; fi
sleep 1
running "$list"
[ ! -s "$list" ] || { echo "left running a second after: $(tr -s ' \n' ' ' <"$list")"; exit 1; }
