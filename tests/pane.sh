# shellcheck shell=bash
# Sourced by the tests that drive the Windows program in a real wine console:
# a tmux server of the test's own, and what they do with its one pane.
#   pane COMMAND  starts COMMAND in an 80x24 pane (UTF-8, as the environment)
#   screen        prints what the pane shows
#   keys KEY...   types into the pane
#   shows TEXT    waits for TEXT on the screen, else fails
#   waits CHECK   runs the command CHECK until it succeeds, for up to $patience
#                 seconds (wine starts slowly on a busy machine); else fails
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC2034  # for the scripts that source this
wine="$here/wine.sh"
work=$(mktemp -d)
sock="$work/tmux"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
pane() { tmux -u -S "$sock" new-session -d -x 80 -y 24 "$1"; }
screen() { tmux -u -S "$sock" capture-pane -p; }
keys() { tmux -S "$sock" send-keys "$@"; }
# Set, with every test's patience, where the test is registered.
patience=${ELAPSED_PATIENCE:?ELAPSED_PATIENCE is not set}
waits() {
  local end=$((SECONDS + patience))
  while [ $SECONDS -lt $end ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
on_screen() { grep -qF -- "$1" <<<"$(screen)"; }
shows() {
  waits on_screen "$1" || { echo "the screen never showed, in $patience s: $1"; screen; exit 1; }
}
