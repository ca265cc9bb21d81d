#!/usr/bin/env bash
# Checks a release as Debian's rebuilders verify a package: it makes the
# release again from the commit it came from, in a fresh clone, and compares
# every artifact with it byte for byte; only an artifact known to be those
# bytes is then used, each as its user would, by an unprivileged user.
#   1. With --key, the signatures of the source tarball and of SHA256SUMS,
#      against that key alone (gpgv), before anything slow.
#   2. dist/ holds each artifact and nothing else, SHA256SUMS names each
#      once in well-formed lines, and every sum is right.
#   3. The release made again from SOURCE_DIR's commit, by another user
#      where the check runs as root (nobody), in a folder whose path has
#      spaces, glob characters and letters beyond ASCII (reprotest, in CI, varies the rest:
#      time, time zone, umask, locale, file order ...), with a careless
#      maintainer's variables and a hostile caller's (BASH_ENV, an exported
#      function, CDPATH, PERL5OPT, LD_PRELOAD, a tool earlier in PATH, ...),
#      none of which may reach the build, an untracked header that would
#      shadow <poll.h> and an edit hidden from git; each artifact that
#      differs is named, with diffoscope's report where it is installed.
#   4. As that user, in folders of the check's own: what each package holds
#      (tests/contents.sh), lintian (tests/lintian.sh), rpmlint with
#      Fedora's settings, the programs of every package, static tarball and
#      RPM answering the sessions (natively, under qemu, alone in a chroot),
#      and elapsed.exe under wine.
# Usage: check.sh [--key PUBLIC_KEY_FILE] [--rebuilt DIR] SOURCE_DIR DIST_DIR E2E_DRIVER
#   --rebuilt DIR  the release made again is kept in DIR: made there the
#                  first time, and compared against by later checks of the
#                  same commit (the failsafe's tampered copies)
#   E2E_DRIVER     a host build's elapsed_e2e
# Nothing is left behind: every tool has a home and a TMPDIR of the
# check's own, and the artifacts are used in a PID namespace of their own.
# shellcheck disable=SC2154  # version and date come from the generated release.env
set -euo pipefail
export TZ=UTC LC_ALL=C.UTF-8
bad() { echo "release check: $*"; exit 1; }
usage() { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
key="" rebuilt=""
while [ $# -gt 0 ]; do
  case $1 in
    --key) [ $# -ge 2 ] || usage; key=$(realpath -- "$2"); shift 2 ;;
    --rebuilt) [ $# -ge 2 ] || usage; rebuilt=$(realpath -m -- "$2"); shift 2 ;;
    --use) break ;;
    -*) usage ;;
    *) break ;;
  esac
done

# Step 4, as the unprivileged user: check.sh --use WORK VERSION DATE DRIVER ARCH_TABLE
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

  table=$(architectures deb triple qemu rpm libs static_pie machine abi)
  while IFS=$'\t' read -r arch tri q rpm_arch libs pie machine abi; do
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
    # Depends: the C library, at the newest version of its symbols used.
    newest=$(readelf -V -W "$program" | grep -oE 'Name: GLIBC_[0-9.]+' | sed 's/.*_//' | sort -V | tail -n 1)
    [ "$(dpkg-deb -f "$deb" Depends)" = "libc6 (>= $newest)" ] ||
      bad "$deb: Depends is '$(dpkg-deb -f "$deb" Depends)', the program needs libc6 >= $newest"
    env "${how[@]}" ELAPSED_PROGRAM="$program" "$driver" --gtest_filter='sessions/*' \
      >"e2e-$arch.log" 2>&1 || { tail -n 30 "e2e-$arch.log"; bad "$deb: sessions failed"; }

    # The static program: no interpreter, no library; it runs alone.
    name=elapsed-$v-linux-$arch
    tar -xzf "$dist/$name.tar.gz" -C "$work"
    program=$work/$name/elapsed
    segments=$(readelf -lW "$program")
    dynamic=$(readelf -dW "$program")
    ! grep -q INTERP <<<"$segments" || bad "$name.tar.gz: the program has an interpreter"
    ! grep -q NEEDED <<<"$dynamic" || bad "$name.tar.gz: the program needs a library"
    grep -q GNU_RELRO <<<"$segments" || bad "$name.tar.gz: no read-only relocations"
    if [ "$pie" = yes ]; then
      type=$(readelf -h "$program")
      grep -qE 'Type: +DYN' <<<"$type" || bad "$name.tar.gz: not a static PIE"
    fi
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
  gzip file sha256sum lintian chroot unshare setpriv wine wineserver)
while IFS=$'\t' read -r q; do [ "$q" = - ] || need+=("qemu-$q"); done < <(architectures qemu)
lacking=$(missing "${need[@]}" | sort -u | paste -sd ' ' -)
[ -z "$lacking" ] || bad "not installed: $lacking"
[ -x "$driver" ] || bad "no end-to-end driver at $driver"
git -C "$src" rev-parse --verify -q HEAD >/dev/null || bad "$src is not a git checkout"
commit=$(git -C "$src" rev-parse HEAD)

# The check's own folders: every tool's home and scratch files are here.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 711 "$work"
export HOME=$work/home TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
mkdir -m 700 "$work/gnupg"
# The primary fingerprint of the armoured key in $1, or nothing.
fingerprint() {
  gpg --homedir "$work/gnupg" --batch --with-colons --show-keys "$1" 2>/dev/null |
    awk -F: '$1 == "fpr" && !seen { print $10; seen = 1 }'
}
# The facts of the commit: its version and date, and the Debian revision.
cmake -S "$src" -B "$work/facts" -DBUILD_TESTING=OFF >"$work/facts.log" 2>&1 ||
  bad "the commit does not configure: $(tail -n 5 "$work/facts.log")"
# shellcheck disable=SC1091
. "$work/facts/release.env"
v=$version
dv=$(dpkg-parsechangelog -l "$work/facts/debian/changelog" -S Version)

# 1. The signatures, against the key given and no other.
if [ -n "$key" ]; then
  gpg --homedir "$work/gnupg" --batch --quiet --dearmor <"$key" >"$work/keyring.gpg" 2>/dev/null ||
    bad "--key: no OpenPGP key in $key"
  for f in "elapsed-$v.tar.gz" SHA256SUMS; do
    [ -f "$dist/$f.asc" ] || bad "$f.asc: missing"
    gpgv --keyring "$work/keyring.gpg" "$dist/$f.asc" "$dist/$f" >"$work/gpgv.log" 2>&1 ||
      bad "$f.asc: not a good signature of $f by that key: $(grep -m1 -E 'BAD|No public key|Can.t check' "$work/gpgv.log")"
  done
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
[ -z "$key" ] || { want+=("elapsed-$v.tar.gz.asc" "elapsed_$v.orig.tar.gz.asc"); signatures=(SHA256SUMS.asc); }
held=$(find "$dist" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
[ "$held" = "$(printf '%s\n' "${want[@]}" SHA256SUMS "${signatures[@]}" | sort)" ] ||
  bad "dist holds: $(tr '\n' ' ' <<<"$held")"
sums=$dist/SHA256SUMS
odd=$(grep -vxE '[0-9a-f]{64}  [A-Za-z0-9._+-]+' "$sums" || true)
[ -z "$odd" ] || bad "SHA256SUMS has lines that are no checksum: $odd"
[ "$(cut -c67- "$sums" | sort)" = "$(printf '%s\n' "${want[@]}" | sort)" ] ||
  bad "SHA256SUMS does not name each artifact exactly once: $(cut -c67- "$sums" | tr '\n' ' ')"
(cd "$dist" && sha256sum --strict --quiet -c SHA256SUMS) || bad "checksums do not match"

# 3. The release made again. As root, by nobody: the clone is theirs, in a
# folder that they alone can write to.
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
user=$work/user
mkdir -p "$user"
[ ${#as_user[@]} -eq 0 ] || chown nobody:nogroup "$user"
fpr=""
[ -z "$key" ] || fpr=$(fingerprint "$key")
again=${rebuilt:-$work/again}
if [ -f "$again/dist/SHA256SUMS" ]; then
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
  git clone -q --no-local "$src" "$clone"
  git -C "$clone" checkout -q "$commit"
  echo '#error an untracked header was compiled in' >"$clone/poll.h"
  echo '#error a hidden edit was compiled in' >>"$clone/entry/input.cpp"
  git -C "$clone" update-index --skip-worktree entry/input.cpp
  # A signed release is made again with its key named and the tarball's
  # signature, already verified, as it is.
  [ -z "$key" ] || cp "$key" "$fresh/key.asc"
  [ -z "$key" ] || cp "$dist/elapsed-$v.tar.gz.asc" "$fresh/signature.asc"
  # And a hostile caller's environment: a BASH_ENV that exports a gzip of
  # its own and more flags, perl and shell options, a preload, a tool
  # earlier in PATH, a TMPDIR that runs a command wherever it is sourced.
  # Each says so where it runs; only the caller's own shell may read
  # BASH_ENV, before the release's first line.
  hostile=$fresh/hostile
  mkdir -p "$hostile/bin"
  printf '%s\n' "echo 'BASH_ENV read' >>$hostile/said" 'export CXXFLAGS=-O0' \
    "gzip() { echo 'gzip function run' >>$hostile/said; command gzip \"\$@\"; }" 'export -f gzip' >"$hostile/bash_env"
  printf '%s\n' 'package Owned;' "open(my \$f, '>>', '$hostile/said'); print \$f \"perl ran it\\n\";" '1;' \
    >"$hostile/Owned.pm"
  printf '#!/bin/sh\necho "PATH tar ran" >>%s\nexec /bin/tar "$@"\n' "$hostile/said" >"$hostile/bin/tar"
  chmod 755 "$hostile/bin/tar"
  [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$fresh"
  (cd "$clone" && "${as_user[@]}" env HOME="$fresh" CXX=clang++ CXXFLAGS=-fno-omit-frame-pointer \
    LDFLAGS=-Wl,--build-id=sha1 GZIP=--rsyncable TAR_OPTIONS=--owner=1234 MAKEFLAGS=-j1 \
    BASH_ENV="$hostile/bash_env" CDPATH=.: PERL5LIB="$hostile" PERL5OPT=-MOwned \
    LD_PRELOAD="$hostile/none.so" LD_RUN_PATH=/tmp TZDIR=/nonexistent LIBRARY="$hostile" SHELLOPTS=allexport \
    TMPDIR="/tmp/\$(echo 'TMPDIR ran' >>$hostile/said)" PATH="$hostile/bin:$PATH" \
    bash release/make.sh ${key:+--again "$fresh/key.asc" "$fresh/signature.asc"}) >"$work/again.log" 2>&1 ||
    { tail -n 30 "$work/again.log"; bad "the release could not be made again from $commit"; }
  said=$(cat "$hostile/said")
  [ "$said" = "BASH_ENV read" ] || bad "the caller's environment reached the release: $(tr '\n' ';' <<<"$said")"
  preloads=$(grep -c 'cannot be preloaded' "$work/again.log" || true)
  [ "$preloads" = 1 ] || bad "the caller's LD_PRELOAD reached $preloads processes of the release, not its first shell alone"
  mv "$clone/dist" "$fresh/dist"
  mv "$clone/build/release/facts" "$fresh/facts"
  rm -rf "$clone"
  rm -rf "$again" && mkdir -p "$(dirname "$again")" && mv "$fresh" "$again"
fi
differ=()
for f in "${want[@]}"; do cmp -s "$dist/$f" "$again/dist/$f" || differ+=("$f"); done
if [ ${#differ[@]} -gt 0 ]; then
  # What differs, as diffoscope shows it where it is installed: as the user,
  # since it unpacks what it compares, and on copies of theirs.
  mkdir -p "$user/differs" "$user/home" "$user/tmp"
  for f in "${differ[@]}"; do
    echo "== $f differs from the release made again:"
    command -v diffoscope >/dev/null || continue
    cp "$again/dist/$f" "$user/differs/again-$f"
    cp "$dist/$f" "$user/differs/$f"
    [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$user"
    "${as_user[@]}" env -i PATH="$PATH" HOME="$user/home" TMPDIR="$user/tmp" diffoscope --text "$user/differs/report" \
      "$user/differs/again-$f" "$user/differs/$f" >/dev/null 2>&1 || true
    if [ -f "$user/differs/report" ]; then head -n 100 "$user/differs/report"; else echo "(diffoscope could not read it)"; fi
    rm -f "$user/differs/report"
  done
  bad "not the release of $commit: ${differ[*]}"
fi

# 4. As the user, on the verified bytes, in folders of the check's own.
cp -r "$dist" "$user/dist"
git -C "$src" archive --format=tar "$commit" | { mkdir "$user/clone" && tar -xf - -C "$user/clone"; }
mkdir -p "$user/clone/build/release" "$user/home" "$user/tmp"
cp -r "$again/facts" "$user/clone/build/release/facts"
cp "$driver" "$user/elapsed_e2e"
cp "$0" "$user/check.sh"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$user"
# In a PID namespace of its own, so that whatever a program run there
# leaves behind (one of wine's services, say) ends with it.
alone=(unshare --pid --fork --kill-child --mount-proc)
[ ${#as_user[@]} -gt 0 ] || alone=(unshare --user --map-current-user "${alone[@]:1}")
"${alone[@]}" "${as_user[@]}" env -i PATH="$PATH" HOME="$user/home" TMPDIR="$user/tmp" TZ=UTC LC_ALL=C.UTF-8 \
  bash "$user/check.sh" --use "$user" "$v" "$date" "$user/elapsed_e2e" || exit 1

echo "release $v: ${#want[@]} artifacts checked${key:+, signed by that key}: the release of $commit, byte for byte, each used as its user would"
