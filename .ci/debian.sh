#!/usr/bin/env bash
# The README as a new user on a minimal Debian follows it: in a fresh
# minbase system of SUITE, as root its apt-get line, then as a plain user its
# two commands in a clone whose path has a space. Then, where DEBS names a
# release's folder, its package for this machine is installed with apt and
# answers; with CLANG=N, that system's clang N builds and tests the program
# too; with RPM=1, its rpm builds the release's source tarball as the README
# says (`rpmbuild -ta`, with rpm's own defaults: only --nodeps, since
# Debian's rpm database knows none of its packages), debuginfo and all;
# with CME=1, `cme check dpkg` reads the release's Debian source package.
# Usage: debian.sh SUITE SOURCE_CLONE WORK_DIR [DEBS]
#   DEBS  a release's dist/: its amd64 package installed with apt, run, its
#         manual page shown, read by lintian and purged; with DSC=1 the
#         README's steps for the source package, with RPM=1 its rpmbuild -ta
#         and the source RPM's rebuild, which need a signed release (they
#         take its key from it)
# The minbase system is made once with debootstrap and kept in
# ELAPSED_CHROOTS (default /var/cache/elapsed-ci); each run works on a layer
# above it, in a mount namespace of its own, so that nothing outlives it.
set -euo pipefail
suite=$1 src=$2 work=$3 debs=${4:-}
cache=${ELAPSED_CHROOTS:-/var/cache/elapsed-ci}

# shellcheck source=tests/common.sh
. "$(dirname "$0")/../tests/common.sh"
lacking=$(missing debootstrap unshare chroot mount flock | paste -sd ' ' -)
[ -z "$lacking" ] || { echo "debian.sh: needs $lacking"; exit 1; }
mkdir -p "$cache" "$work"
base=$cache/$suite
{
  flock 9
  if [ ! -d "$base" ]; then
    rm -rf "$base.new"
    unshare -m debootstrap --variant=minbase "$suite" "$base.new" http://deb.debian.org/debian \
      >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log"; exit 1; }
    mv "$base.new" "$base"
  fi
} 9>"$cache/$suite.lock"
# Downloaded packages are kept for the next run; what they install is not.
mkdir -p "$cache/$suite.debs"

# The README's lines, word for word.
readme=$src/README.md
mapfile -t apt < <(grep -E '^    apt-get ' "$readme")
mapfile -t cmds < <(grep -E '^    cmake ' "$readme")
[ ${#apt[@]} -eq 1 ] || { echo "the README has not one apt-get line: ${apt[*]}"; exit 1; }
[ ${#cmds[@]} -eq 2 ] || { echo "the README has not two commands: ${cmds[*]}"; exit 1; }
# The tools whose tests the README lets a machine skip.
optional=${optional_tools[*]}

root=$work/root
mkdir -p "$work/upper" "$work/over" "$root"
clone="/home/user/new folder/elapsed"

# The steps inside the namespace are .ci/debian-steps.sh.
export base work root cache suite src clone debs optional
export apt0=${apt[0]} cmd0=${cmds[0]} cmd1=${cmds[1]}
unshare -m --propagation private bash "$(dirname "$0")/debian-steps.sh"
