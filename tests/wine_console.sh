#!/usr/bin/env bash
# The Windows program in a real console: wine inside tmux, typed at as a
# person would. wine's console redraws as it likes, so what is compared is
# the screen, not the bytes. C leaves Set 1 on the top line; Ctrl-Z Enter
# ends with status 0.
# Usage: wine_console.sh PROGRAM.exe VERSION DATE (in the wine that
# WINEPREFIX names)
set -euo pipefail
# shellcheck source=tests/pane.sh
. "$(dirname "$0")/pane.sh"

# The terminal must not turn Ctrl-Z into a stop signal before wine sees it.
pane "stty susp undef; '$wine' '$1'; echo \"status=\$?\"; sleep 600"
top_is() { [ "$(screen | sed -n 1p)" = "$1" ]; }
top_line() {
  waits top_is "$1" || { echo "the top line never read, in $patience s: $1"; screen; exit 1; }
}

shows "or 'Q' to quit the program."
top_line "Elapsed time calculator, version $2, $3"
keys 17:30 Enter
shows "Enter starting time"
keys c Enter
top_line "Set 1"
shows "Enter starting time"
keys 9:15 Enter
shows "Elapsed time is : 8.250, running total is 8.250"
shows "Set 2"
keys C-z Enter
shows "status=0"
echo "console: cleared at start and on C, a set computed, Ctrl-Z Enter ends with status 0"
