#!/usr/bin/env bash
# Two clean clones in two different folders, each running the release
# command, give the same artifacts byte for byte.
# Usage: reproducible.sh [REPO]   (default: the checkout this script is in)
set -euo pipefail
repo=${1:-$(cd "$(dirname "$0")/.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
for dir in one "two/a deeper folder"; do
  git clone -q "$repo" "$work/$dir"
  (cd "$work/$dir" && bash cmake/release.sh >"$work/${dir%%/*}.log" 2>&1) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || { tail -n 40 "$work"/*.log; exit 1; }; done
a="$work/one/dist"
b="$work/two/a deeper folder/dist"
if ! cmp "$a/SHA256SUMS" "$b/SHA256SUMS"; then
  diff "$a/SHA256SUMS" "$b/SHA256SUMS"
  exit 1
fi
echo "two clones: the same $(($(wc -l <"$a/SHA256SUMS"))) artifacts, byte for byte"
