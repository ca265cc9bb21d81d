#!/usr/bin/env bash
# Builds the release's Debian source package as Debian's build daemons do,
# and checks it as Debian's own pipeline does: sbuild in unshare mode, as a
# plain build user with subordinate ids, in a clean minimal SUITE, its build
# dependencies alone installed; then sbuild's lintian at the pedantic level,
# autopkgtest (in an unshare system of that SUITE), piuparts on the package
# it made (install, purge, install again) and blhc on its build log.
# With HOST, it is cross-built for that architecture with the nocheck
# profile, and only built.
# Usage: sbuild.sh SUITE DIST_DIR WORK_DIR [HOST]   (as root)
# The buildd system is made once with mmdebstrap and kept in
# ELAPSED_CHROOTS (default /var/cache/elapsed-ci) as sbuild-SUITE.tar.
# The build user is made for this run alone: ids that no account has, with
# subordinate ids of its own, named in copies of /etc/passwd, /etc/group,
# /etc/subuid and /etc/subgid that only this run's mount namespace sees.
# Everything after runs in that namespace and a PID namespace of its own,
# with a /tmp of its own, the user's files in a tmpfs there: whatever ends
# the run, nothing of the user's is left, neither a process, a file nor an
# account.
set -euo pipefail
suite=$1 dist=$2 work=$3 host=${4:-}
cache=${ELAPSED_CHROOTS:-/var/cache/elapsed-ci}
# shellcheck source=tests/common.sh
. "$(dirname "$0")/../tests/common.sh"
lacking=$(missing sbuild mmdebstrap newuidmap setpriv flock lintian autopkgtest piuparts blhc | paste -sd ' ' -)
[ -z "$lacking" ] || { echo "sbuild.sh: needs $lacking"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "sbuild.sh: runs as root, to make the build user"; exit 1; }

mkdir -p "$cache" "$work"
tarball=$cache/sbuild-$suite.tar
if [ -z "${ELAPSED_SBUILD_ID-}" ]; then
  # The ids are chosen here, where every process of the machine is seen.
  # sbuild lays its chroots in /tmp whatever TMPDIR says: that /tmp too is
  # the run's own (tests/private-tmp.sh), and must be left empty.
  new_builder || exit 1
  mkdir -p "$work"
  exec env ELAPSED_SBUILD_ID="$builder_uid" unshare --mount --pid --fork --kill-child --mount-proc -- \
    bash "$(dirname "$0")/../tests/private-tmp.sh" --keep "$dist" --keep "$work" bash "$0" "$@"
fi
id=$ELAPSED_SBUILD_ID user=elapsed-build-$ELAPSED_SBUILD_ID
{
  flock 9
  if [ ! -f "$tarball" ]; then
    mmdebstrap --variant=buildd "$suite" "$cache/sbuild-$suite.new.tar" http://deb.debian.org/debian \
      >"$work/mmdebstrap.log" 2>&1 || { tail -n 20 "$work/mmdebstrap.log"; exit 1; }
    mv "$cache/sbuild-$suite.new.tar" "$tarball"
  fi
} 9>"$cache/sbuild.lock"

# The build user's own folder, in this run's /tmp (a tmpfs), with the
# source package in it, where that user can reach it (not in WORK_DIR,
# which may be root's alone), and its home; its account, in this
# namespace's /etc alone.
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
chmod 755 "$top"
mkdir -m 700 "$top/etc" "$top/root" "$top/user"
mkdir -m 700 "$top/user/home" "$top/user/tmp"
for f in passwd group subuid subgid; do cp "/etc/$f" "$top/etc/$f" 2>/dev/null || : >"$top/etc/$f"; done
echo "$user:x:$id:$id:build user of one CI run:$top/user/home:/bin/sh" >>"$top/etc/passwd"
echo "$user:x:$id:" >>"$top/etc/group"
for f in subuid subgid; do echo "$user:$((id + 1)):65536" >>"$top/etc/$f"; done
for f in passwd group subuid subgid; do
  chmod 644 "$top/etc/$f"
  # (an empty file of the shadow suite's own where none is there yet)
  [ -e "/etc/$f" ] || : >>"/etc/$f"
  mount --bind "$top/etc/$f" "/etc/$f"
done
dsc=$(cd "$dist" && ls elapsed_*.dsc)
cp "$dist/$dsc" "$dist"/elapsed_*.orig.tar.gz* "$dist"/elapsed_*.debian.tar.xz "$top/user/"
chown -R "$id:$id" "$top/user"
as_user=(setpriv --reuid="$id" --regid="$id" --clear-groups env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin
  HOME="$top/user/home" TMPDIR="$top/user/tmp" USER="$user" LOGNAME="$user")
build=$top/user
args=(--chroot-mode=unshare --dist="$suite" --chroot="$tarball" --no-apt-upgrade --no-apt-distupgrade
  --no-run-piuparts)
env=()
if [ -n "$host" ]; then
  args+=(--host="$host" --profiles=nocheck --no-run-lintian --no-run-autopkgtest)
  env=(DEB_BUILD_OPTIONS=nocheck)
else
  # lintian: every tag at the pedantic level, but the one that every package
  # not yet in Debian has (its first upload closes no ITP bug), the
  # changelog's unstable beside the suite built for here, and in Debian 12
  # the policy newer than its lintian knows.
  quiet=initial-upload-closes-no-bugs,distribution-and-changes-mismatch
  [ "$suite" != bookworm ] || quiet+=,newer-standards-version
  args+=(--run-lintian --lintian-opt=--pedantic "--lintian-opt=--fail-on=error,warning,pedantic"
    "--lintian-opt=--suppress-tags=$quiet"
    --no-run-autopkgtest)
fi
(cd "$build" && "${as_user[@]}" "${env[@]}" sbuild "${args[@]}" "$dsc") >"$work/sbuild.log" 2>&1 || failed=1
log=$(find "$build" -maxdepth 1 -type f -name 'elapsed_*.build' -print -quit)
cp "$log" "$work/" 2>/dev/null || true
if [ -n "${failed:-}" ]; then tail -n 60 "${log:-$work/sbuild.log}"; exit 1; fi
grep -q '^Status: successful' "$log" || { tail -n 40 "$log"; exit 1; }
arch=${host:-$(dpkg --print-architecture)}
deb=$(ls "$build"/elapsed_*_"$arch".deb)
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || { echo "sbuild.sh: $deb is not for $arch"; exit 1; }
tests=$(grep -oE '[0-9]+% tests passed.*' "$log" || echo "no tests (nocheck)")
if [ -z "$host" ]; then
  # sbuild's summary says how lintian went.
  grep -qE "^Lintian: pass" "$log" || { tail -n 60 "$log"; echo "sbuild.sh: lintian did not pass"; exit 1; }
  # autopkgtest, as the build user, in an unshare system of the suite made
  # from the same buildd tarball, whose package lists are fetched first
  # (Debian 12's sbuild knows no unshare testbed of its own).
  (cd "$build" && "${as_user[@]}" autopkgtest --setup-commands='apt-get update' "$deb" "$build/$dsc" -- unshare \
    --tarball "$tarball" --release "$suite") >"$work/autopkgtest.log" 2>&1 ||
    { tail -n 40 "$work/autopkgtest.log"; echo "sbuild.sh: autopkgtest failed"; exit 1; }
  # piuparts, as root of this run's namespaces, on a copy of the minimal
  # system that debian.sh keeps (its debconf keeps a scratch folder of its
  # own), and on root's own copy of the package, a regular file taken from
  # the build user's folder without following a link; blhc, on the build
  # log.
  mine=$top/root
  { [ -f "$deb" ] && [ ! -L "$deb" ]; } || { echo "sbuild.sh: $deb is no regular file"; exit 1; }
  cp -- "$deb" "$mine/"
  piuparts --existing-chroot="$cache/$suite" --distribution="$suite" --mirror=http://deb.debian.org/debian \
    --ignore=/var/cache/debconf/tmp.ci/ "$mine/${deb##*/}" >"$work/piuparts.log" 2>&1 ||
    { tail -n 40 "$work/piuparts.log"; echo "sbuild.sh: piuparts failed"; exit 1; }
  blhc --debian "$log" >"$work/blhc.log" 2>&1 || { cat "$work/blhc.log"; echo "sbuild.sh: blhc"; exit 1; }
  tests+="; lintian --pedantic, autopkgtest ($(grep -cE '^[a-z0-9-]+ +PASS' "$work/autopkgtest.log") PASS), piuparts and blhc pass"
fi
echo "$suite${host:+, for $host}: sbuild made $(basename "$deb"); $tests"
