#!/usr/bin/env bash
# Builds the release's Debian source package as Debian's build daemons do:
# sbuild in unshare mode, as a plain build user with subordinate ids, in a
# clean minimal SUITE, its build dependencies alone installed; with HOST,
# cross-built for that architecture with the nocheck profile.
# Usage: sbuild.sh SUITE DIST_DIR WORK_DIR [HOST]   (as root)
# The buildd system is made once with mmdebstrap and kept in
# ELAPSED_CHROOTS (default /var/cache/elapsed-ci) as sbuild-SUITE.tar; the
# build user elapsed-build is made where it is missing.
set -euo pipefail
suite=$1 dist=$2 work=$3 host=${4:-}
cache=${ELAPSED_CHROOTS:-/var/cache/elapsed-ci}
user=elapsed-build
# shellcheck source=tests/common.sh
. "$(dirname "$0")/../tests/common.sh"
lacking=$(missing sbuild mmdebstrap newuidmap runuser flock | paste -sd ' ' -)
[ -z "$lacking" ] || { echo "sbuild.sh: needs $lacking"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "sbuild.sh: runs as root, to make the build user"; exit 1; }

mkdir -p "$cache" "$work"
tarball=$cache/sbuild-$suite.tar
{
  flock 9
  id "$user" >/dev/null 2>&1 || useradd -m -s /bin/sh "$user"
  grep -q "^$user:" /etc/subuid || usermod --add-subuids 200000-265535 --add-subgids 200000-265535 "$user"
  if [ ! -f "$tarball" ]; then
    mmdebstrap --variant=buildd "$suite" "$cache/sbuild-$suite.new.tar" http://deb.debian.org/debian \
      >"$work/mmdebstrap.log" 2>&1 || { tail -n 20 "$work/mmdebstrap.log"; exit 1; }
    mv "$cache/sbuild-$suite.new.tar" "$tarball"
  fi
} 9>"$cache/sbuild.lock"

# The build user's own folder, with the source package in it, where that
# user can reach it (not in WORK_DIR, which may be root's alone).
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
chmod 755 "$build"
dsc=$(cd "$dist" && ls elapsed_*.dsc)
cp "$dist/$dsc" "$dist"/elapsed_*.orig.tar.gz "$dist"/elapsed_*.debian.tar.xz "$build/"
chown -R "$user" "$build"
args=(--chroot-mode=unshare --dist="$suite" --chroot="$tarball" --no-run-lintian --no-run-piuparts
  --no-run-autopkgtest --no-apt-upgrade --no-apt-distupgrade)
env=()
[ -z "$host" ] || { args+=(--host="$host" --profiles=nocheck); env=(DEB_BUILD_OPTIONS=nocheck); }
(cd "$build" && runuser -u "$user" -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$(getent passwd "$user" | cut -d: -f6)" \
  "${env[@]}" sbuild "${args[@]}" "$dsc") >"$work/sbuild.log" 2>&1 || failed=1
log=$(find "$build" -maxdepth 1 -type f -name 'elapsed_*.build' | head -n 1)
cp "$log" "$work/" 2>/dev/null || true
if [ -n "${failed:-}" ]; then tail -n 60 "${log:-$work/sbuild.log}"; exit 1; fi
grep -q '^Status: successful' "$log" || { tail -n 40 "$log"; exit 1; }
arch=${host:-$(dpkg --print-architecture)}
deb=$(ls "$build"/elapsed_*_"$arch".deb)
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || { echo "sbuild.sh: $deb is not for $arch"; exit 1; }
tests=$(grep -oE '[0-9]+% tests passed.*' "$log" || echo "no tests (nocheck)")
echo "$suite${host:+, for $host}: sbuild made $(basename "$deb"); $tests"
