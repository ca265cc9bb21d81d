#!/bin/sh
# Puts valgrind's memcheck in front of a program: every error and every leak
# fails the run with status 99. The suppressions name the one block of the
# linked-in C++ runtime that only its shared form could free. No vgdb: its
# pipes in /tmp would outlive a run that is killed.
exec valgrind -q --vgdb=no --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all \
  --suppressions="$(dirname "$0")/memcheck.supp" "$@"
