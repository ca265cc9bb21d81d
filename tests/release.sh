#!/usr/bin/env bash
# Checks the artifacts that cmake/release.sh made, each as its user would use
# it: the checksums, the source tarball, every Debian package (architecture,
# processor, float ABI, Depends, lintian, and its program answering the
# transcript sessions under qemu), every static program (alone, with no
# library beside it), the RPMs (rpmlint, requirements, their programs) and
# the ZIP.
# Usage: release.sh SOURCE_DIR DIST_DIR E2E_DRIVER (a host build's elapsed_e2e)
set -euo pipefail
src=$1 dist=$2 driver=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad() { echo "release check: $*"; exit 1; }
. "$src/build/dist/amd64/release.env"
v=$version

# The processors: Debian's name, then qemu's and the GNU triple, from the
# toolchains; amd64 is this machine.
declare -A qemu triple
for tc in "$src"/cmake/*-linux-*.cmake; do
  arch=$(sed -n 's/^set(ELAPSED_DEB_ARCH \(.*\))$/\1/p' "$tc")
  [ -n "$arch" ] || continue
  qemu[$arch]=qemu-$(sed -n 's/^set(qemu \(.*\))$/\1/p' "$tc")
  triple[$arch]=$(sed -n 's/^set(triple \(.*\))$/\1/p' "$tc")
done
archs=(amd64 "${!qemu[@]}")
# What readelf calls each processor.
declare -A machine=([amd64]="X86-64" [arm64]="AArch64" [armel]="ARM" [armhf]="ARM"
  [i386]="Intel 80386" [mips64el]="MIPS R3000" [mipsel]="MIPS R3000" [ppc64el]="PowerPC64"
  [riscv64]="RISC-V" [s390x]="IBM S/390")

# Runs PROGRAM for ARCH as this machine can: natively or under qemu; with
# the target's C library, or (static) with none.
run_as() {  # run_as ARCH static|dynamic PROGRAM
  local arch=$1 kind=$2 program=$3
  if [ "$arch" = amd64 ]; then
    "$program"
  elif [ "$kind" = static ] || [ "$arch" = i386 ]; then
    env -u QEMU_LD_PREFIX "${qemu[$arch]}" "$program"
  else
    QEMU_LD_PREFIX=/usr/${triple[$arch]} "${qemu[$arch]}" "$program"
  fi
}
answers() {  # answers ARCH KIND PROGRAM: a piped set comes out right
  local got
  got=$(printf '17:30\n9:15\nq\n' | run_as "$@")
  grep -qxF 'Elapsed time is : 8.250, running total is 8.250' <<<"$got" ||
    bad "$3 did not answer: $got"
}

# Every artifact, and nothing else, with its checksum.
want=("elapsed-$v.tar.gz" "elapsed-$v-windows-x86_64.zip" "elapsed-$v-1.x86_64.rpm"
      "elapsed-$v-1.aarch64.rpm" SHA256SUMS)
for arch in "${archs[@]}"; do want+=("elapsed_${v}_$arch.deb" "elapsed-$v-linux-$arch.tar.gz"); done
[ "$(ls "$dist" | sort)" = "$(printf '%s\n' "${want[@]}" | sort)" ] ||
  bad "dist holds: $(ls "$dist" | tr '\n' ' ')"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || bad "checksums do not match"
[ "$(wc -l <"$dist/SHA256SUMS")" -eq $((${#want[@]} - 1)) ] || bad "SHA256SUMS does not cover all"

# The source tarball is the tracked tree under elapsed-X.Y.Z/.
diff <(tar -tzf "$dist/elapsed-$v.tar.gz" | sort) \
     <(git -C "$src" ls-files | sed "s,^,elapsed-$v/," | sort) >/dev/null ||
  bad "the source tarball is not the tracked tree"

lintian --fail-on error,warning "$dist"/*.deb >"$work/lintian.log" 2>&1 ||
  bad "lintian: $(cat "$work/lintian.log")"

for arch in "${archs[@]}"; do
  deb=$dist/elapsed_${v}_$arch.deb
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || bad "$deb: Architecture"
  root=$work/deb-$arch
  dpkg -x "$deb" "$root"
  program=$root/usr/bin/elapsed
  header=$(readelf -h "$program")
  grep -qE "Machine: +(Advanced Micro Devices )?${machine[$arch]}" <<<"$header" ||
    bad "$deb holds a program for another processor: $(grep Machine <<<"$header")"
  case $arch in
    armel) grep -q 'soft-float ABI' <<<"$header" || bad "$deb: not soft float" ;;
    armhf) grep -q 'hard-float ABI' <<<"$header" || bad "$deb: not hard float" ;;
  esac
  # Depends: the C library, at the newest version of its symbols used.
  newest=$(readelf -V -W "$program" | grep -oE 'Name: GLIBC_[0-9.]+' | sed 's/.*_//' | sort -V | tail -n 1)
  needed=$(readelf -d -W "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -vE '^(libc\.so\.6|ld.*\.so\.[0-9])$' || true)
  [ -z "$needed" ] || bad "$deb: the program needs $needed"
  [ "$(dpkg-deb -f "$deb" Depends)" = "libc6 (>= $newest)" ] ||
    bad "$deb: Depends is '$(dpkg-deb -f "$deb" Depends)', the program needs libc6 >= $newest"
  # The transcript sessions, against the unpacked program.
  if [ "$arch" = amd64 ]; then
    launch=()
  elif [ "$arch" = i386 ]; then
    launch=(ELAPSED_LAUNCH="$(command -v "${qemu[$arch]}")")
  else
    launch=(ELAPSED_LAUNCH="$(command -v "${qemu[$arch]}")" QEMU_LD_PREFIX="/usr/${triple[$arch]}")
  fi
  env "${launch[@]}" ELAPSED_PROGRAM="$program" "$driver" --gtest_filter='sessions/*' \
    >"$work/e2e-$arch.log" 2>&1 || { tail -n 30 "$work/e2e-$arch.log"; bad "$deb: sessions failed"; }

  # The static program: the four files under one folder; no interpreter, no
  # library; it runs alone.
  tarball=$dist/elapsed-$v-linux-$arch.tar.gz
  [ "$(tar -tzf "$tarball" | sort | tr '\n' ' ')" = \
    "elapsed-$v-linux-$arch/LICENSE elapsed-$v-linux-$arch/README.md elapsed-$v-linux-$arch/elapsed elapsed-$v-linux-$arch/elapsed.1 " ] ||
    bad "$tarball holds: $(tar -tzf "$tarball" | tr '\n' ' ')"
  tar -xzf "$tarball" -C "$work"
  program=$work/elapsed-$v-linux-$arch/elapsed
  # Each listing read whole before it is matched: grep -q ending a pipe
  # early would fail it under pipefail.
  segments=$(readelf -lW "$program")
  dynamic=$(readelf -dW "$program")
  ! grep -q INTERP <<<"$segments" || bad "$tarball: the program has an interpreter"
  ! grep -q NEEDED <<<"$dynamic" || bad "$tarball: the program needs a library"
  grep -q GNU_RELRO <<<"$segments" || bad "$tarball: no read-only relocations"
  if [ "$arch" = amd64 ]; then
    # Alone in an empty root: nothing of this system can help it.
    mkdir "$work/chroot"
    cp "$program" "$work/chroot/"
    got=$(printf '17:30\n9:15\nq\n' | chroot "$work/chroot" /elapsed)
    grep -qxF 'Elapsed time is : 8.250, running total is 8.250' <<<"$got" || bad "static amd64 in chroot: $got"
    # The reason for an error is the C library's own text, with no locale
    # files to read it from.
    got=$(chroot "$work/chroot" /elapsed </ 2>&1 >/dev/null || true)
    [ "$got" = "elapsed: read error: Is a directory" ] || bad "static amd64 in chroot, stdin a folder: $got"
  else
    answers "$arch" static "$program"
  fi
done

# The RPMs: rpmlint finds no error but the missing signature; they require
# only the C library; their programs answer.
for rpm in "$dist"/elapsed-"$v"-1.*.rpm; do
  report=$(rpmlint "$rpm" 2>&1 || true)
  errors=$(grep -E ': E: ' <<<"$report" | grep -v ': E: no-signature' || true)
  [ -z "$errors" ] || bad "rpmlint: $errors"
  requires=$(rpm -qp --requires "$rpm" 2>/dev/null | grep -vE '^(libc\.so\.6|ld-linux[-a-z0-9_]*\.so\.[0-9]|rpmlib\(|rtld\(GNU_HASH\))' || true)
  [ -z "$requires" ] || bad "$rpm requires $requires"
  files=$(rpm -qpl "$rpm" 2>/dev/null)
  for f in /usr/share/man/man1/elapsed.1.gz /usr/share/doc/elapsed/copyright; do
    grep -qx "$f" <<<"$files" || bad "$rpm lacks $f"
  done
  changes=$(rpm -qp --changelog "$rpm" 2>/dev/null)
  grep -q "^\* .* - $v-1$" <<<"$changes" || bad "$rpm has no changelog for $v"
  root=$work/rpm-$(basename "$rpm")
  mkdir -p "$root"
  (cd "$root" && rpm2cpio "$rpm" | cpio -idm --quiet)
  case $rpm in
    *.x86_64.rpm) answers amd64 dynamic "$root/usr/bin/elapsed" ;;
    *.aarch64.rpm) answers arm64 dynamic "$root/usr/bin/elapsed" ;;
  esac
done

# The ZIP, as a Windows user unpacks it.
[ "$(zipinfo -1 "$dist/elapsed-$v-windows-x86_64.zip" | sort | tr '\n' ' ')" = "LICENSE.txt README.txt elapsed.exe " ] ||
  bad "the ZIP holds: $(zipinfo -1 "$dist/elapsed-$v-windows-x86_64.zip" | tr '\n' ' ')"

echo "release $v: ${#want[@]} files checked, for ${#archs[@]} Linux architectures, x86_64 and aarch64 RPMs, Windows"
