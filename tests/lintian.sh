#!/usr/bin/env bash
# lintian finds no error and no warning in the Debian packages named, or in
# those in a folder (where the package test made its own).
# Usage: lintian.sh DIR | lintian.sh DEB...
set -euo pipefail
if [ $# -eq 1 ] && [ -d "$1" ]; then debs=("$1"/*.deb); else debs=("$@"); fi
[ -f "${debs[0]-}" ] || { echo "no package in $*"; exit 1; }
# Its scratch files go in a folder of its own, and go with the run.
TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
# As root lintian adds a notice of its own; that is not a finding.
report=$(lintian --fail-on error,warning "${debs[@]}" 2>&1) || { echo "lintian: $report"; exit 1; }
echo "$(basename -a "${debs[@]}" | tr '\n' ' '): lintian clean"
