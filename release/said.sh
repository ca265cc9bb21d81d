#!/bin/sh
# A hostile caller's stand-in for a tool earlier in PATH (bin/NAME), a git
# hook (hooks/NAME) or a command that git runs: it says that it ran, in the
# file "said" of the folder above it, then does what it stands in for (tar
# runs the real tar). The check copies it where each is looked for.
here=$(dirname "$0")
case $here in */bin | */hooks) here=$(dirname "$here") ;; esac
echo "$(basename "$0") ran" >>"$here/said"
case $(basename "$0") in tar) exec /bin/tar "$@" ;; esac
exit 0
