#!/usr/bin/env bash
# One architecture's RPMs, as a packager builds them, in a mount namespace
# of the caller's (unshare -m): rpmbuild takes no path with a space, and the
# packages record the folders they were built in, so every release builds
# at the same path, the top of a /tmp of its own, a fresh tmpfs. The source
# tarball comes in on descriptor 3 and the packages go out as a tar on
# standard output: RPMS, and SRPMS for amd64, whose build makes the source
# RPM.
# Usage: rpmbuild.sh ARCH TARBALL RPMBUILD_ARG... 3<TARBALL
set -euo pipefail
arch=$1 tarball=$2
shift 2
mount -t tmpfs -o mode=0700 elapsed-rpmbuild /tmp
top=/tmp
mkdir "$top/tmp"
cat <&3 >"$top/$tarball"
rpmbuild "$@" --define "_topdir $top" --define "_tmppath $top/tmp" "$top/$tarball" >&2
cd "$top"
if [ "$arch" = amd64 ]; then tar -cf - RPMS SRPMS; else tar -cf - RPMS; fi
