#!/usr/bin/env bash
# lintian finds no error and no warning in the package that the package
# test made in DIR.
# Usage: lintian.sh DIR
set -euo pipefail
debs=("$1"/*.deb)
[ -f "${debs[0]}" ] || { echo "no package in $1"; exit 1; }
# Its scratch files go in the build folder, and go with the run.
export TMPDIR=$1/lintian-tmp
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT
# As root lintian adds a notice of its own; that is not a finding.
report=$(lintian --fail-on error,warning "${debs[@]}" 2>&1) || { echo "lintian: $report"; exit 1; }
echo "$(basename "${debs[0]}"): lintian clean"
