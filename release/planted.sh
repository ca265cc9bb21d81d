#!/usr/bin/env bash
# Runs COMMAND in a mount namespace of its own whose /usr/local, the
# machine's own additions, holds what a careless admin or another user may
# have put there: a <poll.h> before the C library's, a GoogleTest package
# before Debian's, a perl Dpkg module before dpkg's. Each fails whatever
# reads it: a build that saw one cannot succeed. And rpm macros of the
# machine's, in its /etc (a copy of it there), that change every RPM's
# bytes: another vendor, another compression.
# Usage: planted.sh COMMAND...   (as root, or as a user, root of a user namespace)
set -euo pipefail
if [ "${ELAPSED_PLANTED_INSIDE-}" != 1 ]; then
  ns=(--mount)
  # (root of a user namespace of its own, who may mount there)
  [ "$(id -u)" -eq 0 ] || ns=(--user --map-root-user --mount)
  exec env ELAPSED_PLANTED_INSIDE=1 unshare "${ns[@]}" bash "$0" "$@"
fi
unset ELAPSED_PLANTED_INSIDE
mount -t tmpfs -o mode=755 elapsed-planted /usr/local
mkdir -p /usr/local/include /usr/local/lib/cmake/GTest
echo '#error a header in /usr/local/include was compiled in' >/usr/local/include/poll.h
echo 'message(FATAL_ERROR "a CMake package in /usr/local was read")' >/usr/local/lib/cmake/GTest/GTestConfig.cmake
perl=$(perl -e 'print((grep { m{^/usr/local/share/perl} } @INC)[0] // "")')
if [ -n "$perl" ]; then
  mkdir -p "$perl"
  printf '%s\n' 'die "a perl module in /usr/local was loaded\n";' >"$perl/Dpkg.pm"
fi
# (the copy in that /usr/local's tmpfs, which goes with the namespace)
etc=/usr/local/.etc
mkdir "$etc"
# (all that the caller can read: a user does not read /etc/shadow)
cp -a /etc/. "$etc/" 2>/dev/null || true
mkdir -p "$etc/rpm"
printf '%s\n' '%vendor Planted' '%_binary_payload w9.xzdio' '%_source_payload w9.xzdio' >"$etc/rpm/macros.planted"
mount --bind "$etc" /etc
exec "$@"
