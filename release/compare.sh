#!/usr/bin/env bash
# The release gives the same bytes whoever makes it, wherever and whenever,
# and no other user of the machine can reach into it. Two clean clones make
# it at once:
#   plain  as root, after another user has laid traps where earlier
#          releases built their RPMs (a recipe of theirs, a link where a
#          lock was, a lock they hold), in a /tmp of this script's own;
#   odd    as another user (nobody), in a folder whose path has a space and
#          non-ASCII letters, under umask 077, the time zone of Kiritimati
#          (UTC+14), a German locale, a clock faked years ahead, and the
#          variables and home files that compilers, make, rpm, tar and gzip
#          read set as a careless maintainer's might be; and in its clone
#          an untracked header that would shadow <poll.h>, and an edit
#          hidden from git by skip-worktree.
# Their SHA256SUMS must be the same, and the traps untouched and unused.
# Usage: compare.sh [REPO]   (default: the checkout this script is in; as
#                            root, so that it can release as another user)
set -euo pipefail
repo=${1:-$(cd "$(dirname "$0")/.." && pwd)}
bad() { echo "compare.sh: $*"; exit 1; }
# shellcheck source=tests/common.sh
. "$(dirname "$0")/../tests/common.sh"
lacking=$(missing git faketime localedef setpriv unshare | paste -sd ' ' -)
[ -z "$lacking" ] || bad "not installed: $lacking"
[ "$(id -u)" -eq 0 ] || bad "runs as root, so that it can release as another user too"
# The odd release's folder is open to the other user, who must reach their
# clone and the locale; the plain one's is root's alone.
work=$(mktemp -d)
roots=$(mktemp -d)
trap 'rm -rf "$work" "$roots"' EXIT
chmod 755 "$work"

plain=$roots/plain
odd="$work/zwei/ein Ordner mit Umlauten äöü"
git clone -q "$repo" "$plain"
git clone -q "$repo" "$odd"
echo '#error an untracked header was compiled in' >"$odd/poll.h"
echo '#error a hidden edit was compiled in' >>"$odd/entry/input.cpp"
git -C "$odd" update-index --skip-worktree entry/input.cpp
chown -R nobody:nogroup "$work/zwei"
# A German locale of our own, so that the machine's are left alone.
mkdir -p "$work/locale"
localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" 2>/dev/null || true
[ -d "$work/locale/de_DE.UTF-8" ] || bad "localedef made no de_DE.UTF-8"
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }

echo "a file of root's" >"$roots/file"
# shellcheck disable=SC2016  # the inner shell expands it
unshare -m bash -euc '
  # A fresh /tmp of this namespace alone, with this folder of root'"'"'s bound
  # into it: the tmpfs is made aside, the folder bound in, and the whole
  # moved onto /tmp, since the folder may itself lie in /tmp. From here on
  # the tmpfs is this shell'"'"'s working folder, wherever it is mounted.
  mkdir "$1/tmp"
  mount -t tmpfs tmpfs "$1/tmp"
  chmod 1777 "$1/tmp"
  cd "$1/tmp"
  mkdir roots
  mount --bind "$1" roots
  mount --move "$1/tmp" /tmp
  file=$(pwd -P)/roots/file
  nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
  # Where earlier releases built their RPMs: a recipe of the other user'"'"'s,
  # a link where a lock was, and a lock they hold.
  nobody bash -euc "
    mkdir -p elapsed-rpmbuild/arm64 elapsed-rpmbuild/amd64
    chmod -R 777 elapsed-rpmbuild
    printf \"%s\\n\" \"%build\" \"touch \$PWD/owned-by-nobody\" >elapsed-rpmbuild/arm64/elapsed.spec
    ln -s \"$file\" elapsed-rpmbuild/arm64.lock
    touch elapsed-rpmbuild/amd64.lock
  "
  # (as one process, which kill then ends)
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    bash -c "exec 8>>elapsed-rpmbuild/amd64.lock && flock 8 && exec sleep 100000" </dev/null >/dev/null 2>&1 &
  holder=$!
  before=$(find elapsed-rpmbuild -printf "%p %y %s %T@\n" | sort)
  # A release that waits on the other user'"'"'s lock would wait for ever.
  rc=0
  (cd -P roots/plain && timeout 1800 bash release/make.sh) || rc=$?
  kill $holder
  [ $rc -ne 124 ] || { echo "the release waited 30 minutes, for the other user'"'"'s lock?"; exit 1; }
  [ $rc -eq 0 ] || exit $rc
  [ "$(find elapsed-rpmbuild -printf "%p %y %s %T@\n" | sort)" = "$before" ] ||
    { echo "the traps were touched"; exit 1; }
  [ ! -e owned-by-nobody ] || { echo "the other user'"'"'s recipe ran"; exit 1; }
' - "$roots" >"$work/plain.log" 2>&1 &
one=$!
mkdir -p "$work/home"
printf '%%distribution Owned\n%%packager Someone Else\n' >"$work/home/.rpmmacros"
printf '[tar]\n\tumask = 0\n' >"$work/home/.gitconfig"
chown -R nobody:nogroup "$work/home"
(cd "$odd" && umask 077 && as_nobody env TZ=Pacific/Kiritimati LOCPATH="$work/locale" \
   LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 HOME="$work/home" CXX=clang++ \
   CXXFLAGS=-fno-omit-frame-pointer LDFLAGS=-Wl,--build-id=sha1 GZIP=--rsyncable \
   TAR_OPTIONS=--owner=1234 MAKEFLAGS=-j1 \
   faketime '2031-07-04 13:37:00' bash release/make.sh >"$work/odd.log" 2>&1) &
two=$!
failed=0
wait $one || { echo "the plain release failed:"; tail -n 40 "$work/plain.log"; failed=1; }
wait $two || { echo "the odd release failed:"; tail -n 40 "$work/odd.log"; failed=1; }
[ $failed -eq 0 ]
[ "$(cat "$roots/file")" = "a file of root's" ] || bad "a file of root's was changed"
if ! cmp "$plain/dist/SHA256SUMS" "$odd/dist/SHA256SUMS"; then
  diff "$plain/dist/SHA256SUMS" "$odd/dist/SHA256SUMS" || true
  # What differs, as diffoscope shows it, where it is installed.
  for name in $(diff "$plain/dist/SHA256SUMS" "$odd/dist/SHA256SUMS" | sed -n 's/^< [0-9a-f]*  //p'); do
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "$plain/dist/$name" "$odd/dist/$name" | head -n 200 || true
    fi
  done
  exit 1
fi
aside=$(grep -m1 "^release: not using the caller's" "$work/odd.log" || true)
for name in CXX CXXFLAGS LDFLAGS GZIP TAR_OPTIONS MAKEFLAGS; do
  [[ " $aside " == *" $name "* ]] || bad "the odd release did not name $name as set aside: $aside"
done
echo "odd: $aside"
echo "plain, with another user's traps in /tmp, and odd, as that user: the same $(($(wc -l <"$plain/dist/SHA256SUMS"))) artifacts, byte for byte"
