#!/usr/bin/env bash
# Runs the console-API checks (console_windows.cpp) in a real wine console:
# wine inside tmux, so that the program has a console to read back.
# Usage: wine_console_api.sh PROGRAM.exe (in the wine that WINEPREFIX names)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
sock="$work/tmux"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

report="$work/report.txt"
tmux -S "$sock" new-session -d -x 80 -y 24 \
  "'$here/../cmake/wine.sh' '$1' \"\$(winepath -w '$report')\"; echo \"status=\$?\" >'$work/status'; sleep 600"
for _ in $(seq 600); do
  [ -s "$work/status" ] && break
  sleep 0.1
done
[ -s "$work/status" ] || { echo "the checks never ended:"; tmux -S "$sock" capture-pane -p; exit 1; }
cat "$report" 2>/dev/null || echo "no report"
[ "$(cat "$work/status")" = "status=0" ]
