#!/bin/sh
# The smoke session, the least that any built, packaged or installed program
# must do: one set, from 9:15 to 17:30, answers 8.250.
# Usage: smoke.sh COMMAND [ARG...]   (the program, with whatever starts it)
want='Elapsed time is : 8.250, running total is 8.250'
got=$(printf '17:30\n9:15\nq\n' | "$@" 2>&1)
# (no pipefail in sh: the status is grep's alone)
if printf '%s\n' "$got" | grep -qxF "$want"; then
  exit 0
fi
echo "$* did not answer the smoke session: $got"
exit 1
