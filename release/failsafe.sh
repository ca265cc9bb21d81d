#!/usr/bin/env bash
# The release fails safe: each odd state ends at once or cleanly, with a
# message that names the cause, dist/ as it was, and no job left running.
#   a changed tracked file     refused, naming the file
#   no git checkout            refused, naming git
#   a second release at once   refused: one is running
#   stopped by a signal        every job ended, dist/ as it was, and said
#                              so: TERM, HUP, and KILL, which ends the
#                              release at once
#   a build that fails         every job ended, dist/ as it was
#   the check without qemu     refused, naming each missing tool
#   package_source             is not there to pack a build folder
#   publishing the release     dist/ holds the old release or the new one,
#                              whole: a link followed and kept, a full
#                              file system or a mount point leave the old
#   a tampered release         the check fails: an archive damaged, its
#                              checksum line a copy or a comment; contents
#                              changed and SHA256SUMS made to match them;
#                              a hidden file in dist/
#   the check, no release build  refused, saying the release must be made
#                              first; given no arguments, its usage
#   CI given a bad section     refused before anything is installed: an
#                              empty name, an unknown one, one named twice
# Usage: failsafe.sh [REPO]   (default: the checkout this script is in)
#   REPO holds a release made by release/make.sh, in dist/ and build/dist.
set -euo pipefail
repo=${1:-$(cd "$(dirname "$0")/.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad() { echo "failsafe: $*"; exit 1; }

# shellcheck source=tests/common.sh
. "$(dirname "$0")/../tests/common.sh"
# Every process started with the mark $1 in its environment. A mark holds
# this script's process number, so that another run of it on the machine is
# not taken for this one's.
mark() { marked "ELAPSED_MARK=$1.$$"; }
# A clone whose dist/ holds an earlier release's stand-in.
clone() {
  git clone -q "$repo" "$work/$1"
  mkdir -p "$work/$1/dist"
  echo earlier >"$work/$1/dist/SHA256SUMS"
}
# The release in clone $1, expected to fail with a message matching $2.
refused() {
  local log=$work/$1.log
  if (cd "$work/$1" && ELAPSED_MARK=$1.$$ bash release/make.sh >"$log" 2>&1); then
    bad "$1: the release went through"
  fi
  grep -qE -- "$2" "$log" || bad "$1: not told why: $(cat "$log")"
  [ "$(cat "$work/$1/dist/SHA256SUMS")" = earlier ] || bad "$1: dist/ changed"
  [ -z "$(mark "$1")" ] || bad "$1: left running: $(mark "$1")"
  echo "$1: $(grep -m1 'release:' "$log")"
}

clone dirty
echo '// changed' >>"$work/dirty/sets/main.cpp"
refused dirty 'tracked files differ.*|M sets/main.cpp'

clone nogit
rm -rf "$work/nogit/.git"
refused nogit 'not a git checkout'

clone broken
# A build that fails: one architecture's compiler is given an option it
# does not know, late, while the others are building.
# shellcheck disable=SC2016  # make.sh expands it
sed -i 's/^  cmake --build "\$dir" -j 4$/  [ "$arch" != s390x ] || export CXXFLAGS=-fno-such-option\n&/' \
  "$work/broken/release/make.sh"
(cd "$work/broken" && git commit -qam "a release that cannot build")
refused broken 's390x failed'

# Stopped by each signal that ends it, SIGKILL too, while it builds: every
# job ends with it, and what the release says is true.
for sig in TERM HUP KILL; do
  name=stopped-$sig
  clone "$name"
  (cd "$work/$name" && ELAPSED_MARK=$name.$$ exec bash release/make.sh >"$work/$name.log" 2>&1) &
  first=$!
  for _ in $(seq 100); do [ -e "$work/$name/build/dist/logs" ] && break; sleep 0.1; done
  if [ $sig = TERM ]; then
    # A second release in the same clone, while the first builds.
    if (cd "$work/$name" && bash release/make.sh >"$work/second.log" 2>&1); then
      bad "a second release ran beside the first"
    fi
    grep -q 'another release is running' "$work/second.log" || bad "second: $(cat "$work/second.log")"
    echo "second: $(cat "$work/second.log")"
  fi
  sleep 5
  [ -n "$(mark "$name")" ] || bad "$name: nothing was running to stop"
  kill -$sig $first
  if wait "$first"; then bad "$name: the release went through"; fi
  # Within a few seconds (a look at every process takes a while itself): a
  # build left to itself would go on for longer.
  until=$((SECONDS + 5))
  while [ $SECONDS -lt $until ] && [ -n "$(mark "$name")" ]; do sleep 0.1; done
  [ -z "$(mark "$name")" ] || bad "$name: left running: $(mark "$name")"
  [ "$(cat "$work/$name/dist/SHA256SUMS")" = earlier ] || bad "$name: dist/ changed"
  if [ $sig != KILL ]; then
    grep -q "stopped by SIG$sig; every job it started is ended" "$work/$name.log" ||
      bad "$name: not told: $(cat "$work/$name.log")"
  fi
  echo "$name: $(grep -m1 -E 'release: (stopped|failed)' "$work/$name.log" || echo killed outright); nothing left running"
done

# The check names what it lacks.
without "$work/noqemu" 'qemu-*'
if PATH=$work/noqemu bash "$repo/release/check.sh" "$repo" "$repo/dist" /bin/true >"$work/noqemu.log" 2>&1; then
  bad "the check ran without qemu"
fi
grep -q 'not installed: qemu-aarch64 .*qemu-s390x' "$work/noqemu.log" || bad "noqemu: $(cat "$work/noqemu.log")"
echo "noqemu: $(cat "$work/noqemu.log")"

# Publishing puts a whole release in dist/'s place, or leaves the old one.
publish() { bash "$repo/release/publish.sh" "$@"; }
mkdir -p "$work/pub/stage" "$work/pub/shelf/old"
for f in a b SHA256SUMS; do echo "new $f" >"$work/pub/stage/$f"; done
echo old >"$work/pub/shelf/old/SHA256SUMS"
ln -s shelf/old "$work/pub/dist"
publish "$work/pub/stage" "$work/pub/dist"
[ -L "$work/pub/dist" ] || bad "publish: the link dist was replaced"
held=$(find "$work/pub/shelf/old" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
{ [ "$held" = "SHA256SUMS a b " ] && [ "$(cat "$work/pub/shelf/old/SHA256SUMS")" = "new SHA256SUMS" ]; } ||
  bad "publish: the link's folder holds $(ls -A "$work/pub/shelf/old")"
[ "$(ls -A "$work/pub/shelf")" = old ] || bad "publish: left beside it: $(ls -A "$work/pub/shelf")"
echo "publish: a link is followed and kept"
# A file system too small for the new release, and one that is dist itself,
# in a mount namespace of this script's own.
if [ "$(id -u)" -eq 0 ]; then ns=(unshare -m); else ns=(unshare -rm); fi
head -c 200000 /dev/urandom >"$work/pub/stage/a"
mkdir -p "$work/pub/small" "$work/pub/mounted"
# shellcheck disable=SC2016  # the inner shell expands it
"${ns[@]}" bash -euc '
  small=$1/small mounted=$1/mounted/dist publish=$2
  mount -t tmpfs -o size=128k tmpfs "$small"
  mkdir "$small/dist" && echo old >"$small/dist/SHA256SUMS"
  if bash "$publish" "$1/stage" "$small/dist" 2>"$1/full.log"; then echo "published on a full disk"; exit 1; fi
  [ "$(ls -A "$small")" = dist ] && [ "$(cat "$small/dist/SHA256SUMS")" = old ] ||
    { echo "full: $(ls -A "$small" "$small/dist")"; exit 1; }
  mkdir -p "$mounted" && mount -t tmpfs tmpfs "$mounted" && echo old >"$mounted/SHA256SUMS"
  if bash "$publish" "$1/stage" "$mounted" 2>"$1/mount.log"; then echo "replaced a mount point"; exit 1; fi
  [ "$(ls -A "$mounted")" = SHA256SUMS ] && [ "$(cat "$mounted/SHA256SUMS")" = old ] ||
    { echo "mount point: $(ls -A "$mounted")"; exit 1; }
  [ "$(ls -A "$1/mounted")" = dist ] || { echo "mount point: left $(ls -A "$1/mounted")"; exit 1; }
' - "$work/pub" "$repo/release/publish.sh" || bad "publish: $(cat "$work/pub/"*.log 2>/dev/null)"
grep -q 'dist is as it was' "$work/pub/full.log" || bad "full: $(cat "$work/pub/full.log")"
grep -q 'dist is as it was' "$work/pub/mount.log" || bad "mount point: $(cat "$work/pub/mount.log")"
echo "publish: full: $(cat "$work/pub/full.log")"
echo "publish: mount point: $(cat "$work/pub/mount.log")"

# The check trusts nothing it did not verify: each copy of the release is
# tampered with as a tamperer would, SHA256SUMS made to match where that
# helps them, and the check must fail, saying why.
[ -f "$repo/dist/SHA256SUMS" ] || bad "no release in $repo/dist: run release/make.sh first"
v=$(sed -n 's/^version=//p' "$repo/build/dist/amd64/release.env")
zip=elapsed-$v-windows-x86_64
mkdir -p "$work/tamper"
copy() { cp -a "$repo/dist" "$work/tamper/$1"; }
# shellcheck disable=SC2094  # find leaves SHA256SUMS out of what it lists
resum() { (cd "$1" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\0' | sort -z |
  xargs -0 sha256sum -- >SHA256SUMS); }
tampered() {  # tampered NAME PATTERN
  local log=$work/tamper/$1.log
  if bash "$repo/release/check.sh" "$repo" "$work/tamper/$1" /bin/true >"$log" 2>&1; then
    bad "tampered $1: the check passed"
  fi
  grep -qE -- "$2" "$log" || bad "tampered $1: $(tail -n 3 "$log")"
  echo "tampered $1: $(grep -m1 'release check:' "$log")"
}
# A few bytes of the ZIP overwritten in the middle.
damage() { printf 'XXXX' | dd of="$1" bs=1 seek=$(($(stat -c %s "$1") / 2)) conv=notrunc status=none; }
copy zipcopy
damage "$work/tamper/zipcopy/$zip.zip"
other=$(grep -v "  $zip.zip\$" "$work/tamper/zipcopy/SHA256SUMS" | head -n 1)
sed -i "s|^.*  $zip.zip\$|$other|" "$work/tamper/zipcopy/SHA256SUMS"
tampered zipcopy 'exactly once'
copy zipcomment
damage "$work/tamper/zipcomment/$zip.zip"
sed -i "s|^.*  $zip.zip\$|# $zip.zip|" "$work/tamper/zipcomment/SHA256SUMS"
tampered zipcomment 'no checksum'
copy zipdamaged
damage "$work/tamper/zipdamaged/$zip.zip"
resum "$work/tamper/zipdamaged"
tampered zipdamaged "$zip.zip is damaged"
copy exe
mkdir "$work/tamper/unzip"
(cd "$work/tamper/unzip" && unzip -q "$work/tamper/exe/$zip.zip" &&
  echo 'not a program' >"$zip/elapsed.exe" && rm "$work/tamper/exe/$zip.zip" &&
  cmake -E tar cf "$work/tamper/exe/$zip.zip" --format=zip "$zip")
resum "$work/tamper/exe"
tampered exe 'elapsed.exe is'
copy readme
mkdir "$work/tamper/untar"
static=elapsed-$v-linux-amd64
tar -xzf "$work/tamper/readme/$static.tar.gz" -C "$work/tamper/untar"
echo 'Run this as root.' >"$work/tamper/untar/$static/README.md"
tar -C "$work/tamper/untar" --owner=0 --group=0 -czf "$work/tamper/readme/$static.tar.gz" "$static"
resum "$work/tamper/readme"
tampered readme 'README.md is not the source'
copy postinst
deb=$work/tamper/postinst/elapsed_${v}_amd64.deb
dpkg-deb -R "$deb" "$work/tamper/deb"
printf '#!/bin/sh\ntouch /etc/owned\n' >"$work/tamper/deb/DEBIAN/postinst"
chmod 755 "$work/tamper/deb/DEBIAN/postinst"
dpkg-deb --root-owner-group -b "$work/tamper/deb" "$deb" >/dev/null
resum "$work/tamper/postinst"
tampered postinst 'other control files'
copy hidden
touch "$work/tamper/hidden/.hidden"
tampered hidden 'dist holds'

# The check says what it needs: the clone that made the release.
clone fresh
if bash "$work/fresh/release/check.sh" "$work/fresh" "$work/fresh/dist" /bin/true >"$work/fresh.log" 2>&1; then
  bad "the check passed with no release build"
fi
grep -q 'run release/make.sh in that clone first' "$work/fresh.log" || bad "fresh: $(cat "$work/fresh.log")"
echo "fresh: $(cat "$work/fresh.log")"
if bash "$work/fresh/release/check.sh" >"$work/usage.log" 2>&1; then bad "the check ran with no arguments"; fi
grep -q '^check.sh SOURCE_DIR DIST_DIR E2E_DRIVER' "$work/usage.log" || bad "usage: $(cat "$work/usage.log")"

# There is no package_source to pack the build folder: the source tarball
# is the release's alone.
clone source
cmake -S "$work/source" -B "$work/source/b" -DBUILD_TESTING=OFF >/dev/null
if cmake --build "$work/source/b" --target package_source >"$work/source.log" 2>&1; then
  bad "package_source packed: $(ls "$work/source/b"/*.tar.* 2>/dev/null)"
fi
echo "package_source: $(grep -m1 -o 'No rule to make target.*' "$work/source.log")"

# CI refuses a section name that is empty, unknown or given twice, before it
# installs anything: here it has neither dpkg nor apt-get to do so.
without "$work/noapt" dpkg apt-get
for names in "''" nosuch "cppcheck cppcheck"; do
  eval "set -- $names"
  rc=0
  PATH=$work/noapt bash "$repo/.ci/run" "$@" >"$work/ci.log" 2>&1 || rc=$?
  [ $rc -eq 2 ] || bad "CI given $names: exit $rc: $(cat "$work/ci.log")"
  grep -qE 'empty section name|no section nosuch|named twice' "$work/ci.log" ||
    bad "CI given $names: $(cat "$work/ci.log")"
  echo "CI given $names: $(cat "$work/ci.log")"
done
