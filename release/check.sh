#!/usr/bin/env bash
# Checks a release as Debian's rebuilders verify a package: it makes the
# release again from the commit it came from, in a fresh clone, and compares
# every artifact with it byte for byte; only an artifact known to be those
# bytes is then used, each as its user would, by an unprivileged builder.
#   1. dist/ holds regular files alone, none of them larger than any release
#      makes; with --key, the signatures of the source tarball and of
#      SHA256SUMS, by that key alone and valid now (no revoked or expired
#      key, no expired signature), before anything slow.
#   2. dist/ holds each artifact and nothing else, SHA256SUMS names each
#      once in well-formed lines, and every sum is right.
#   3. The release made again from SOURCE_DIR's commit by the check's own
#      builder (as root: ids that no account or process has; else the
#      caller), in a folder whose path has spaces, glob characters and
#      letters beyond ASCII (reprotest, in CI, varies the rest: time, time
#      zone, umask, locale, file order ...), with a careless maintainer's
#      variables and a hostile caller's (BASH_ENV, an exported function,
#      CDPATH, PERL5OPT, LD_PRELOAD, git settings, a tool earlier in
#      PATH, ...), an untracked header that would shadow <poll.h>, an edit
#      hidden from git and a <poll.h> planted in /usr/local/include, none of
#      which may reach the build; each artifact that differs is named, with
#      diffoscope's report where it is installed, made within a size and a
#      time limit.
#   4. As the builder, in folders of the check's own: what each package
#      holds (tests/contents.sh), lintian (tests/lintian.sh), rpmlint with
#      Fedora's settings, the programs of every package, static tarball and
#      RPM answering the sessions (natively, under qemu, alone in a chroot),
#      and elapsed.exe under wine.
# Usage: check.sh [--key PUBLIC_KEY_FILE] [--rebuilt DIR] SOURCE_DIR DIST_DIR E2E_DRIVER
#   --rebuilt DIR  the release made again is kept in DIR, with the commit it
#                  was made from: made there the first time, and compared
#                  against by later checks of the same commit (the
#                  failsafe's tampered copies)
#   E2E_DRIVER     a host build's elapsed_e2e
# Nothing is left behind: every tool has a home and a TMPDIR of the
# check's own, and the artifacts are used in a PID namespace of their own.
# Every folder is the check's alone, whatever the caller's umask.
set -euo pipefail
umask 022
export TZ=UTC LC_ALL=C.UTF-8
bad() { echo "release check: $*"; exit 1; }
usage() { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
key="" rebuilt="" inside="" builder_id=""
while [ $# -gt 0 ]; do
  case $1 in
    --key) [ $# -ge 2 ] || usage; key=$(realpath -- "$2"); shift 2 ;;
    --rebuilt) [ $# -ge 2 ] || usage; rebuilt=$(realpath -m -- "$2"); shift 2 ;;
    --inside) [ $# -ge 3 ] || usage; inside=$2 builder_id=$3; shift 3 ;;
    --use) break ;;
    -*) usage ;;
    *) break ;;
  esac
done
# The largest artifact that a release makes is a few MiB: a file past this
# is no artifact, and is read no further.
most=$((64 << 20))

# Step 4, as the builder: check.sh --use WORK VERSION DATE DRIVER
if [ "${1-}" = --use ]; then
  work=$2 v=$3 date=$4 driver=$5
  cd "$work"
  src=$work/clone
  # shellcheck source=tests/common.sh
  . "$src/tests/common.sh"
  dist=$work/dist
  facts=$work/clone/build/release/facts
  bash "$src/tests/contents.sh" release "$dist" "$facts" || bad "the artifacts do not hold what they should"
  bash "$src/tests/lintian.sh" "$dist"/*.deb >lintian.log 2>&1 || bad "$(cat lintian.log)"
  # rpmlint with Fedora's settings: only its own bug may show.
  report=$(rpmlint --config "$src/release/rpmlint.toml" "$dist"/*.rpm 2>&1 || true)
  odd=$(grep -E ': [EW]: ' <<<"$report" | grep -vE ': W: no-manual-page-for-binary elapsed$' || true)
  [ -z "$odd" ] || bad "rpmlint: $odd"

  # The static program in WHAT: no interpreter, no library, read-only
  # relocations, a static PIE where the table says so, and for the oldest
  # Linux that the table names: what every package that carries it needs.
  static() {  # static WHAT PROGRAM PIE KERNEL
    local segments dynamic type notes
    segments=$(readelf -lW "$2")
    dynamic=$(readelf -dW "$2")
    notes=$(readelf -nW "$2")
    ! grep -q INTERP <<<"$segments" || bad "$1: the program has an interpreter"
    ! grep -q NEEDED <<<"$dynamic" || bad "$1: the program needs a library"
    grep -q GNU_RELRO <<<"$segments" || bad "$1: no read-only relocations"
    if [ "$3" = yes ]; then
      type=$(readelf -h "$2")
      grep -qE 'Type: +DYN' <<<"$type" || bad "$1: not a static PIE"
    fi
    grep -qE "OS: Linux, ABI: $4\$" <<<"$notes" ||
      bad "$1: the program is not for Linux $4 and later: $(grep -E 'OS: ' <<<"$notes" | tr -s ' ')"
  }
  table=$(architectures deb triple qemu rpm libs static_pie machine abi kernel)
  while IFS=$'\t' read -r arch tri q rpm_arch libs pie machine abi kernel; do
    # How this machine runs a program of ARCH: natively, or under qemu with
    # the target's C library (or, static, none).
    run=() how=()
    if [ "$q" != - ]; then
      run=(env -u QEMU_LD_PREFIX "qemu-$q")
      how=(ELAPSED_LAUNCH="$(command -v "qemu-$q")")
      [ "$libs" = host ] || how+=(QEMU_LD_PREFIX="/usr/$tri")
    fi
    deb=$dist/elapsed_${v}_$arch.deb
    root=$work/deb-$arch
    dpkg-deb -x "$deb" "$root"
    program=$root/usr/bin/elapsed
    header=$(readelf -h "$program")
    grep -qE "Machine: +(Advanced Micro Devices )?$machine" <<<"$header" ||
      bad "$deb holds a program for another processor: $(grep Machine <<<"$header")"
    [ "$abi" = - ] || grep -qF "$abi" <<<"$header" || bad "$deb: not $abi"
    # The static program, which needs no package at all.
    static "$deb" "$program" "$pie" "$kernel"
    [ -z "$(dpkg-deb -f "$deb" Depends)" ] || bad "$deb depends on $(dpkg-deb -f "$deb" Depends)"
    env "${how[@]}" ELAPSED_PROGRAM="$program" "$driver" --gtest_filter='sessions/*' \
      >"e2e-$arch.log" 2>&1 || { tail -n 30 "e2e-$arch.log"; bad "$deb: sessions failed"; }

    # The static program: no interpreter, no library; it runs alone.
    name=elapsed-$v-linux-$arch
    tar -xzf "$dist/$name.tar.gz" -C "$work"
    program=$work/$name/elapsed
    static "$name.tar.gz" "$program" "$pie" "$kernel"
    for f in README.md LICENSE elapsed.1; do
      cmp -s "$work/$name/$f" "$src/$f" || bad "$name.tar.gz: $f is not the source's"
    done
    if [ "$arch" = amd64 ]; then
      # Alone in an empty root (chroot, as root of a user namespace of its
      # own): nothing of this system can help it, and the reason for an
      # error is the C library's own text, with no locale files.
      mkdir chroot
      cp "$program" chroot/
      "$src/tests/smoke.sh" unshare -r chroot chroot /elapsed || bad "static amd64 in a chroot"
      got=$(unshare -r chroot chroot /elapsed </ 2>&1 >/dev/null || true)
      [ "$got" = "elapsed: read error: Is a directory" ] || bad "static amd64 in a chroot, stdin a folder: $got"
    else
      "$src/tests/smoke.sh" "${run[@]}" "$program" || bad "$name.tar.gz: the program did not answer"
    fi

    [ "$rpm_arch" != - ] || continue
    rpm=$dist/elapsed-$v-1.$rpm_arch.rpm
    mkdir "rpm-$arch"
    (cd "rpm-$arch" && rpm2cpio "$rpm" | cpio -idm --quiet --no-absolute-filenames)
    program=$work/rpm-$arch/usr/bin/elapsed
    file=$(file -b "$program")
    [[ $file == *", stripped"* ]] || bad "$rpm: the program is not stripped: $file"
    static "$rpm" "$program" "$pie" "$kernel"
    changes=$(rpm -qp --changelog "$rpm" 2>/dev/null)
    grep -q "^\* .* - $v-1$" <<<"$changes" || bad "$rpm has no changelog for $v"
    if [ "$q" = - ]; then
      "$src/tests/smoke.sh" "$program" || bad "$rpm: the program did not answer"
    else
      "$src/tests/smoke.sh" env "QEMU_LD_PREFIX=/usr/$tri" "qemu-$q" "$program" ||
        bad "$rpm: the program did not answer"
    fi
  done <<<"$table"

  # The ZIP, as a Windows user unpacks it: its program answers, under a
  # wine of its own.
  top=elapsed-$v-windows-x86_64
  unzip -q "$dist/$top.zip" -d zip
  sed 's/$/\r/' "$src/LICENSE" | cmp -s - "zip/$top/LICENSE.txt" || bad "$top.zip: LICENSE.txt is not the licence"
  export WINEPREFIX=$work/wine WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  { wineserver -p && wine wineboot -i; } </dev/null >wine.log 2>&1 || bad "wine did not start: $(tail -n 5 wine.log)"
  got=$(printf '17:30\r\n9:15\r\nq\r\n' | wine "zip/$top/elapsed.exe" 2>&1 | tr -d '\r')
  wineserver -k </dev/null >/dev/null 2>&1 || true
  grep -qxF 'Elapsed time is : 8.250, running total is 8.250' <<<"$got" || bad "$top.zip: elapsed.exe did not answer: $got"
  exit 0
fi

[ $# -eq 3 ] || usage
src=$(realpath -- "$1") dist=$(realpath -- "$2") driver=$(realpath -- "$3")
# shellcheck source=tests/common.sh
. "$src/tests/common.sh"
need=(cmake git gpgv gpg dpkg-deb dpkg-parsechangelog readelf rpm rpmlint rpm2cpio cpio zipinfo unzip
  gzip file sha256sum lintian chroot unshare setpriv timeout wine wineserver)
while IFS=$'\t' read -r q; do [ "$q" = - ] || need+=("qemu-$q"); done < <(architectures qemu)
lacking=$(missing "${need[@]}" | sort -u | paste -sd ' ' -)
[ -z "$lacking" ] || bad "not installed: $lacking"
[ -x "$driver" ] || bad "no end-to-end driver at $driver"
# Limits that the release made again needs: below them it would die half
# way, of a signal or in a tool's stack, without saying why.
build_limits
[ -z "$short_limit" ] || bad "$short_limit"
# Nothing that the check reads, or writes as root, may be another user's
# to change: the clone, the release, the kept rebuild, the key, the driver
# and the TMPDIR its folders are made in.
open=$(open_to_others "$src" "$dist" ${rebuilt:+"$rebuilt"} ${key:+"$key"} "$driver" "${TMPDIR:-/tmp}" |
  paste -sd ';' -)
[ -z "$open" ] || bad "another user could change what the check reads or writes: ${open//;/; }"
why=$(git_plain -C "$src" rev-parse --verify -q HEAD 2>&1) || bad "git cannot read the commit of $src: ${why%%$'\n'*}"
commit=$(git_plain -C "$src" rev-parse HEAD)

# The check's own folders: every tool's home and scratch files are here.
if [ -z "$inside" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  if real_root; then
    # As root, the rest runs as the first process of namespaces of its own,
    # with no network, its folders in a tmpfs there: whatever ends the check, SIGKILL too,
    # ends every process of its builder with it and takes every file the
    # builder wrote. The builder's ids are chosen here, where every process
    # of the machine is seen.
    new_builder || bad "no ids are free for the check's builder"
    chmod 711 "$work"
    "${builder[@]}" test -x "$work" ||
      bad "the check's builder cannot reach its folders in ${TMPDIR:-/tmp}: a folder above it is closed to others"
    status=0
    setpriv --pdeathsig KILL -- unshare --mount --pid --fork --kill-child --mount-proc --net --ipc -- \
      bash "$0" --inside "$work" "$builder_uid" ${key:+--key "$key"} ${rebuilt:+--rebuilt "$rebuilt"} \
      "$src" "$dist" "$driver" || status=$?
    exit "$status"
  fi
else
  [ "$$" -eq 1 ] || bad "--inside is the check's own sandbox: run check.sh without it"
  work=$inside
  mount -t tmpfs -o mode=711,size=4G elapsed-check "$work"
  # None of what the machine adds to the distribution's files here.
  machine_hidden
  builder_uid=$builder_id builder_gid=$builder_id
  builder=(setpriv --reuid="$builder_id" --regid="$builder_id" --clear-groups)
fi
chmod 711 "$work"
export HOME=$work/home TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
# The check's builder: as root, ids that no account or process of this
# machine has, so that no one else can reach its folders or its processes;
# else the caller, whose folders they are already. It reads the commit and
# every byte not yet verified, with a home and a TMPDIR of its own.
as_user=()
[ -z "$inside" ] || as_user=("${builder[@]}")
mkdir -m 700 "$work/builder" "$work/builder/home" "$work/builder/tmp"
[ -z "$inside" ] || chown -R "$builder_uid:$builder_gid" "$work/builder"
builder_run() {
  "${as_user[@]}" env -i PATH="$PATH" HOME="$work/builder/home" TMPDIR="$work/builder/tmp" TZ=UTC LC_ALL=C.UTF-8 "$@"
}
# The facts of the commit, as the builder configures it: its version and
# date, and the Debian revision, each read as text of its expected form.
tree_of "$src" "$commit" "$work/commit"
builder_run cmake -S "$work/commit" -B "$work/builder/facts" -DBUILD_TESTING=OFF >"$work/facts.log" 2>&1 ||
  bad "the commit does not configure: $(tail -n 5 "$work/facts.log")"
fact() { sed -n "/^$1=/{s/^$1=//p;q;}" "$work/builder/facts/release.env"; }
v=$(fact version) date=$(fact date)
dv=$(builder_run dpkg-parsechangelog -l "$work/builder/facts/debian/changelog" -S Version)
[[ $v =~ ^[0-9]+(\.[0-9]+)*$ ]] || bad "the commit's version is no version: $v"
[[ $date =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || bad "the commit's release day is no date: $date"
[[ $dv =~ ^[0-9][A-Za-z0-9.+~-]*$ ]] || bad "the commit's Debian version is no version: $dv"

# 1. Regular files alone, of a size that a release makes: a FIFO, a device
# or a link is named before anything reads it, and so is a file too large.
odd=$(find "$dist" -mindepth 1 -maxdepth 1 ! -type f -printf '%f (%y) ')
[ -z "$odd" ] || bad "dist holds what is no regular file: $odd(p: FIFO, l: link, c or b: device, d: folder, s: socket)"
large=$(find "$dist" -mindepth 1 -maxdepth 1 -type f -size +"$((most >> 10))k" -printf '%f ')
[ -z "$large" ] || bad "dist holds files larger than any artifact ($((most >> 20)) MiB): $large"
count=$(find "$dist" -mindepth 1 -maxdepth 1 -printf . | wc -c)
[ "$count" -le 64 ] || bad "dist holds $count files, more than any release makes"
# From here on the check reads its own copy, which no one else can change
# while it is read, and the builder can read.
mkdir "$work/given"
find "$dist" -mindepth 1 -maxdepth 1 -type f -exec cp -t "$work/given" -- {} +
chmod -R a+rX "$work/given"
dist=$work/given

# The signatures, against the key given and no other, each a good one by a
# key valid now, as gpgv's status lines say (its exit status is 0 for a
# revoked or expired key too).
verified() {  # verified SIGNATURE FILE: nothing, or why it is no good
  local status
  [ -f "$1" ] || { echo "missing"; return; }
  status=$(builder_run gpgv --status-fd 1 --keyring "$work/builder/keyring.gpg" "$1" "$2" 2>/dev/null || true)
  local -A said=()
  local word
  while read -r _ word _; do said[$word]=1; done <<<"$status"
  if [ -n "${said[REVKEYSIG]-}" ]; then echo "made by a key that is revoked"
  elif [ -n "${said[EXPKEYSIG]-}" ]; then echo "made by a key that has expired"
  elif [ -n "${said[EXPSIG]-}" ]; then echo "a signature that has expired"
  elif [ -n "${said[BADSIG]-}" ]; then echo "a bad signature: the file is not what was signed"
  elif [ -n "${said[ERRSIG]-}" ]; then echo "no signature that this key can check (another key's, or none)"
  elif [ -z "${said[GOODSIG]-}" ] || [ -z "${said[VALIDSIG]-}" ]; then echo "no good signature by that key"
  fi
}
fpr=""
if [ -n "$key" ]; then
  builder_run gpg --batch --quiet --dearmor <"$key" >"$work/keyring.gpg" 2>/dev/null ||
    bad "--key: no OpenPGP key in $key"
  cp "$work/keyring.gpg" "$work/builder/keyring.gpg"
  chmod 644 "$work/builder/keyring.gpg"
  fpr=$(fingerprint "$key")
  for f in "elapsed-$v.tar.gz" SHA256SUMS; do
    why=$(verified "$dist/$f.asc" "$dist/$f")
    [ -z "$why" ] || bad "$f.asc: not a good signature of $f by that key: $why"
  done
  # The key that the release holds for its users is that key, byte for byte.
  [ ! -f "$dist/gpgkey-$fpr.asc" ] || cmp -s "$key" "$dist/gpgkey-$fpr.asc" ||
    bad "gpgkey-$fpr.asc: not the key that --key names"
fi

# 2. Every artifact, and nothing else (no hidden file either), each named
# once in a SHA256SUMS of nothing but well-formed lines, each sum right.
want=("elapsed-$v.tar.gz" "elapsed-$v-windows-x86_64.zip" "elapsed_$v.orig.tar.gz" "elapsed_$dv.debian.tar.xz"
  "elapsed_$dv.dsc" "elapsed-$v-aur.tar.gz")
rpms=0
while IFS=$'\t' read -r arch rpm_arch; do
  want+=("elapsed_${v}_$arch.deb" "elapsed-$v-linux-$arch.tar.gz")
  [ "$rpm_arch" = - ] || { want+=("elapsed-$v-1.$rpm_arch.rpm"); rpms=1; }
done < <(architectures deb rpm)
[ $rpms = 0 ] || want+=("elapsed-$v-1.src.rpm")
# A signed release: the tarball's signature (the source package's too,
# under Debian's name) among the artifacts, and the sums' beside them.
signatures=()
if [ -n "$key" ]; then
  want+=("elapsed-$v.tar.gz.asc" "elapsed_$v.orig.tar.gz.asc" "gpgkey-$fpr.asc")
  signatures=(SHA256SUMS.asc)
fi
held=$(find "$dist" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
[ "$held" = "$(printf '%s\n' "${want[@]}" SHA256SUMS "${signatures[@]}" | sort)" ] ||
  bad "dist holds: $(tr '\n' ' ' <<<"$held")"
sums=$dist/SHA256SUMS
odd=$(grep -vxE '[0-9a-f]{64}  [A-Za-z0-9._+-]+' "$sums" || true)
[ -z "$odd" ] || bad "SHA256SUMS has lines that are no checksum: $odd"
[ "$(cut -c67- "$sums" | sort)" = "$(printf '%s\n' "${want[@]}" | sort)" ] ||
  bad "SHA256SUMS does not name each artifact exactly once: $(cut -c67- "$sums" | tr '\n' ' ')"
(cd "$dist" && sha256sum --strict --quiet -c SHA256SUMS) || bad "checksums do not match"

# 3. The release made again, by the check's own builder.
user=$work/user
mkdir -m 700 "$user"
[ ${#as_user[@]} -eq 0 ] || chown "$builder_uid:$builder_gid" "$user"
# What the builder leaves is taken by root as regular files alone, no link
# followed: FROM NAME... into TO.
take() {
  local from=$1 to=$2 f
  shift 2
  for f in "$@"; do
    { [ -f "$from/$f" ] && [ ! -L "$from/$f" ]; } || bad "the release made again has no file $f"
    cp -- "$from/$f" "$to/$f"
  done
}
take_tree() {  # take_tree FROM TO: its folders and regular files
  local f
  mkdir -p "$2"
  while IFS= read -r -d '' f; do mkdir -p "$2/$f"; done < <(cd "$1" && find . -mindepth 1 -type d -print0)
  while IFS= read -r -d '' f; do take "$1" "$2" "$f"; done < <(cd "$1" && find . -type f -print0)
}
again=${rebuilt:-$work/again}
if [ -f "$again/dist/SHA256SUMS" ]; then
  made=$(cat "$again/commit" 2>/dev/null || echo "an unknown commit")
  [ "$made" = "$commit" ] || bad "$again holds the release made again from $made, not from $commit"
  made=""
  [ ! -f "$again/key.asc" ] || made=$(fingerprint "$again/key.asc")
  [ "$made" = "$fpr" ] ||
    bad "$again holds the release made again with the key '${made:-none}', not '${fpr:-none}'"
  [ -z "$key" ] || cmp -s "$again/signature.asc" "$dist/elapsed-$v.tar.gz.asc" ||
    bad "$again holds the release made again with another signature of its tarball"
else
  fresh=$user/again
  clone="$fresh/a b [c]*?/ein Ordner mit Umlauten äöü"
  mkdir -p "$fresh"
  git_plain clone -q --no-local --no-checkout "$src" "$clone"
  # Settings in the clone's own config that would change bytes or run
  # commands, were git to read them: from its first checkout on.
  git_plain -C "$clone" config core.autocrlf true
  git_plain -C "$clone" config core.fsmonitor "$fresh/hostile/said-fsmonitor"
  git_plain -C "$clone" config core.hooksPath "$fresh/hostile/hooks"
  # A signed release is made again with its key named and the tarball's
  # signature, already verified, as it is: root's copies, which the
  # builder reads.
  if [ -n "$key" ]; then
    cp "$key" "$work/key.asc"
    cp "$dist/elapsed-$v.tar.gz.asc" "$work/signature.asc"
  fi
  # And a hostile caller's environment: a BASH_ENV that exports a gzip of
  # its own and more flags, perl and shell options, a preload, git's
  # settings, a tool earlier in PATH, a TMPDIR that runs a command wherever
  # it is sourced. Each says so where it runs; only the caller's own shell
  # may read BASH_ENV, before the release's first line.
  hostile=$fresh/hostile
  mkdir -p "$hostile/bin" "$hostile/hooks"
  printf '%s\n' "echo 'BASH_ENV read' >>$hostile/said" 'export CXXFLAGS=-O0' \
    "gzip() { echo 'gzip function run' >>$hostile/said; command gzip \"\$@\"; }" 'export -f gzip' >"$hostile/bash_env"
  printf '%s\n' 'package Owned;' "open(my \$f, '>>', '$hostile/said'); print \$f \"perl ran it\\n\";" '1;' \
    >"$hostile/Owned.pm"
  for tool in bin/tar hooks/post-checkout said-fsmonitor; do
    cp "$src/release/said.sh" "$hostile/$tool"
  done
  printf '[core]\n\thooksPath = %s\n\tautocrlf = true\n' "$hostile/hooks" >"$hostile/gitconfig"
  git_plain -C "$clone" checkout -q "$commit"
  echo '#error an untracked header was compiled in' >"$clone/poll.h"
  [ ${#as_user[@]} -eq 0 ] || chown -R "$builder_uid:$builder_gid" "$fresh"
  # Made in a mount namespace where /usr/local holds a header that would
  # fail the build that reads it.
  (cd "$clone" && bash "$src/release/planted.sh" "${as_user[@]}" env HOME="$fresh" CXX=clang++ \
    CXXFLAGS=-fno-omit-frame-pointer LDFLAGS=-Wl,--build-id=sha1 GZIP=--rsyncable TAR_OPTIONS=--owner=1234 \
    MAKEFLAGS=-j1 BASH_ENV="$hostile/bash_env" CDPATH=.: PERL5LIB="$hostile" PERL5OPT=-MOwned \
    LD_PRELOAD="$hostile/none.so" LD_RUN_PATH=/tmp TZDIR=/nonexistent LIBRARY="$hostile" SHELLOPTS=allexport \
    TMPDIR="/tmp/\$(echo 'TMPDIR ran' >>$hostile/said)" PATH="$hostile/bin:$PATH" \
    GIT_CONFIG_GLOBAL="$hostile/gitconfig" GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.autocrlf \
    GIT_CONFIG_VALUE_0=true GIT_DIR="$hostile" \
    bash release/make.sh ${key:+--again "$work/key.asc" "$work/signature.asc"}) >"$work/again.log" 2>&1 ||
    { tail -n 30 "$work/again.log"; bad "the release could not be made again from $commit"; }
  said=$(cat "$hostile/said")
  [ "$said" = "BASH_ENV read" ] || bad "the caller's environment reached the release: $(tr '\n' ';' <<<"$said")"
  preloads=$(grep -c 'cannot be preloaded' "$work/again.log" || true)
  [ "$preloads" = 1 ] || bad "the caller's LD_PRELOAD reached $preloads processes of the release, not its first shell alone"
  # The builder's processes are gone with the release's namespace: what it
  # made is taken from folders that no one else can write.
  [ ${#as_user[@]} -eq 0 ] || pkill -KILL -U "$builder_uid" 2>/dev/null || true
  rm -rf "$again" && mkdir -p "$again/dist"
  take "$clone/dist" "$again/dist" "${want[@]}" SHA256SUMS
  take_tree "$clone/build/release/facts" "$again/facts"
  echo "$commit" >"$again/commit"
  [ -z "$key" ] || cp "$work/key.asc" "$work/signature.asc" "$again/"
  rm -rf "$fresh"
fi
differ=()
for f in "${want[@]}"; do cmp -s "$dist/$f" "$again/dist/$f" || differ+=("$f"); done
if [ ${#differ[@]} -gt 0 ]; then
  # What differs, as diffoscope shows it where it is installed: as the
  # builder, since it unpacks what it compares, on copies, in a folder of
  # at most 256 MiB for at most 120 s, so that a decompression bomb fills
  # nothing else, and is named.
  for f in "${differ[@]}"; do
    echo "== $f differs from the release made again:"
    command -v diffoscope >/dev/null || continue
    bash "$src/release/differs.sh" 256M 120 "$again/dist/$f" "$dist/$f" "${builder_uid-}" "${as_user[@]}" ||
      echo "(diffoscope could not compare them within 256 MiB and 120 s)"
  done
  bad "not the release of $commit: ${differ[*]}"
fi

# 4. As the builder, on the verified bytes, in folders of the check's own.
cp -r "$dist" "$user/dist"
cp -a "$work/commit" "$user/clone"
mkdir -p "$user/clone/build/release" "$user/home" "$user/tmp"
cp -r "$again/facts" "$user/clone/build/release/facts"
cp "$driver" "$user/elapsed_e2e"
cp "$0" "$user/check.sh"
[ ${#as_user[@]} -eq 0 ] || chown -R "$builder_uid:$builder_gid" "$user"
# In a PID namespace of its own, so that whatever a program run there
# leaves behind (one of wine's services, say) ends with it.
alone=(unshare --pid --fork --kill-child --mount-proc)
[ ${#as_user[@]} -gt 0 ] || alone=(unshare --user --map-current-user "${alone[@]:1}")
"${alone[@]}" "${as_user[@]}" env -i PATH="$PATH" HOME="$user/home" TMPDIR="$user/tmp" TZ=UTC LC_ALL=C.UTF-8 \
  bash "$user/check.sh" --use "$user" "$v" "$date" "$user/elapsed_e2e" || exit 1

echo "release $v: ${#want[@]} artifacts checked${key:+, signed by that key}: the release of $commit, byte for byte, each used as its user would"
