#!/bin/sh
# Runs a Windows program under wine, in the prefix that WINEPREFIX names and
# with the wineserver that the tests' fixture started: wine.sh PROGRAM [ARG...]
WINEDEBUG=${WINEDEBUG:--all}
export WINEDEBUG
exec wine "$@"
