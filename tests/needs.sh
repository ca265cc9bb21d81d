#!/usr/bin/env bash
# Runs a test that needs tools a machine may lack: needs.sh TOOL... -- COMMAND...
# Where a tool is missing, the test is skipped (status 77), naming the tool.
# shellcheck source=tests/common.sh
. "$(dirname "$0")/common.sh"
tools=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do tools+=("$1"); shift; done
lacking=$(missing "${tools[@]}" | paste -sd ' ' -)
if [ -n "$lacking" ]; then
  echo "skipped: not installed: $lacking"
  exit 77
fi
[ $# -gt 1 ] || exit 0
shift
exec "$@"
