#!/usr/bin/env bash
# One architecture's RPMs, as a packager builds them, in a mount namespace
# of the caller's (unshare -m): rpmbuild takes no path with a space, and the
# packages record the folders they were built in, so every release builds
# at the same path, the top of a /tmp of its own, a fresh tmpfs. The source
# tarball comes in on descriptor 3, and where KEY_NAME is given (a signed
# release) its signature on 4 and the key on 5, laid beside it as the
# recipe names them; the packages go out as a tar on standard output: RPMS,
# and SRPMS for amd64, whose build makes the source RPM.
# Usage: rpmbuild.sh ARCH TARBALL KEY_NAME RPMBUILD_ARG... 3<TARBALL 4<SIGNATURE 5<KEY
set -euo pipefail
arch=$1 tarball=$2 key=$3
shift 3
mount -t tmpfs -o mode=0700 elapsed-rpmbuild /tmp
top=/tmp
mkdir "$top/tmp"
cat <&3 >"$top/$tarball"
if [ -n "$key" ]; then
  cat <&4 >"$top/$tarball.asc"
  cat <&5 >"$top/$key"
fi
rpmbuild "$@" --define "_topdir $top" --define "_tmppath $top/tmp" "$top/$tarball" >&2
cd "$top"
if [ "$arch" = amd64 ]; then tar -cf - RPMS SRPMS; else tar -cf - RPMS; fi
