#!/bin/sh
# Runs a Windows program under wine, in the prefix that WINEPREFIX names and
# with the wineserver that the tests' fixture started: wine.sh PROGRAM [ARG...]
# wine's loader maps a page of its own at a fixed address (the shared user
# data, 0x7ffe0000) as a process starts; in an address space laid out at
# random something else sometimes lies there already, and wine ends with
# status 1 before the program runs ("failed to map the shared user data:
# c0000018", which WINEDEBUG=-all hides): about once in 6,000 starts on a
# busy machine. So the tests' wine starts without that randomisation, where
# the system lets a process ask for it.
WINEDEBUG=${WINEDEBUG:--all}
export WINEDEBUG
arch=$(uname -m)
if setarch "$arch" -R true 2>/dev/null; then
  exec setarch "$arch" -R wine "$@"
fi
exec wine "$@"
