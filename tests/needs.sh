#!/bin/sh
# Runs a test that needs tools a machine may lack: needs.sh TOOL... -- COMMAND...
# Where a tool is missing, the test is skipped (status 77), naming the tool.
missing=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  command -v "$1" >/dev/null 2>&1 || missing="$missing $1"
  shift
done
if [ -n "$missing" ]; then
  echo "skipped: not installed:$missing"
  exit 77
fi
[ $# -gt 1 ] || exit 0
shift
exec "$@"
