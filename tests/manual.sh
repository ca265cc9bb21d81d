#!/usr/bin/env bash
# The manual page renders without a warning and names this version and date.
# Usage: manual.sh PAGE VERSION DATE
set -euo pipefail
warnings=$(groff -man -Tutf8 -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
grep -q "^\.TH ELAPSED 1 $3 \"elapsed $2\"" "$1" || { echo "the page does not name version $2 of $3"; exit 1; }
