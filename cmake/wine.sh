#!/bin/sh
# Runs a Windows program under wine: wine.sh PREFIX PROGRAM [ARG...]
# The wineserver is a daemon: started by wine itself it would keep the
# caller's pipes open, and whoever reads them would wait for ever. So it is
# started here first, holding nothing but /dev/null, and then reused.
set -e
WINEPREFIX=$1
WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX WINEDEBUG
shift
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true
exec wine "$@"
