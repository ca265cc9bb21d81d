#!/usr/bin/env bash
# The benchmark's awk reading of the dialogue writes, byte for byte, what
# the program writes, for each input given: a rule changed in one and not
# in the other fails here, not only in a hand-run benchmark.
# Usage: oracle.sh PROGRAM DIALOGUE_AWK VERSION DATE INPUT...
set -euo pipefail
program=$1 oracle=$2 version=$3 date=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
differ=()
for input in "$@"; do
  "$program" <"$input" >"$work/program"
  LC_ALL=C awk -v version="$version" -v date="$date" -f "$oracle" <"$input" >"$work/oracle"
  cmp -s "$work/program" "$work/oracle" && continue
  differ+=("${input##*/}")
  echo "== ${input##*/}: the program (<) and ${oracle##*/} (>) differ:"
  diff "$work/program" "$work/oracle" >"$work/diff" || true
  sed -n 1,20p "$work/diff"
done
[ ${#differ[@]} -eq 0 ] || { echo "${oracle##*/} does not read ${differ[*]} as the program does"; exit 1; }
echo "${oracle##*/} writes what the program writes for $# inputs"
