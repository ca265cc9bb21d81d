#!/usr/bin/env bash
# The manual page renders without a warning and names this version.
# Usage: manual.sh PAGE VERSION
set -euo pipefail
warnings=$(groff -man -Tutf8 -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
grep -q "^\.TH ELAPSED 1 .* \"elapsed $2\"" "$1" || { echo "the page does not name version $2"; exit 1; }
