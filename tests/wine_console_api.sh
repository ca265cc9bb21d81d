#!/usr/bin/env bash
# Runs the console-API checks (console_windows.cpp) in a real wine console:
# wine inside tmux, so that the program has a console to read back.
# Usage: wine_console_api.sh PROGRAM.exe (in the wine that WINEPREFIX names)
set -euo pipefail
# shellcheck source=tests/pane.sh
. "$(dirname "$0")/pane.sh"

report="$work/report.txt"
# The checks write all over the screen, so the status goes to a file.
pane "'$wine' '$1' \"\$(winepath -w '$report')\"; echo \"status=\$?\" >'$work/status'; sleep 600"
waits test -s "$work/status" || { echo "the checks never ended, in $patience s:"; screen; exit 1; }
cat "$report" 2>/dev/null || echo "no report"
[ "$(cat "$work/status")" = "status=0" ]
