#!/usr/bin/env bash
# Checks the artifacts that release/make.sh made, each as its user would use
# it: the checksums, the source tarball, every Debian package (architecture,
# processor, float ABI, Depends, lintian, and its program answering the
# transcript sessions under qemu), every static program (alone, with no
# library beside it), the RPMs (rpmlint, requirements, their programs) and
# the ZIP.
# Usage: check.sh SOURCE_DIR DIST_DIR E2E_DRIVER (a host build's elapsed_e2e)
#   SOURCE_DIR is the clone that made the release: the check reads the
#   release's facts from its build (build/dist), which release/make.sh leaves.
# shellcheck disable=SC2154  # version, date and epoch come from the generated release.env
set -euo pipefail
[ $# -eq 3 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
src=$1 dist=$2 driver=$3
export TZ=UTC LC_ALL=C.UTF-8
bad() { echo "release check: $*"; exit 1; }
# shellcheck source=tests/common.sh
. "$src/tests/common.sh"
table=$(architectures deb triple qemu rpm machine libs static_pie abi) ||
  bad "cmake/architectures.cmake is broken"

# The architectures, from the table: qemu's name, the GNU triple, readelf's
# name of the processor, where qemu finds the C library, whether a static
# PIE is possible, the float ABI; and the RPMs the table asks for.
declare -A qemu triple machine libs pie abi
archs=() rpms=() need=(cmake git lintian dpkg-deb dpkg-source dpkg-parsechangelog readelf rpm rpmlint rpm2cpio cpio zipinfo
  unzip gzip file sha256sum chroot)
while IFS=$'\t' read -r deb tri q rpm m l p a; do
  archs+=("$deb")
  triple[$deb]=$tri machine[$deb]=$m libs[$deb]=$l pie[$deb]=$p abi[$deb]=$a
  [ "$rpm" = - ] || rpms+=("$deb:$rpm")
  [ "$q" = - ] || { qemu[$deb]=qemu-$q; need+=("qemu-$q"); }
done <<<"$table"
lacking=$(missing "${need[@]}" | sort -u | paste -sd ' ' -)
[ -z "$lacking" ] || bad "not installed: $lacking"
[ -x "$driver" ] || bad "no end-to-end driver at $driver"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -r "$src/build/dist/amd64/release.env" ] ||
  bad "no release build in $src/build/dist: run release/make.sh in that clone first"
# shellcheck disable=SC1091
. "$src/build/dist/amd64/release.env"
v=$version
installed=$src/build/dist/amd64/installed.txt  # what every package installs

# The smoke session for PROGRAM of ARCH, run as this machine can: natively
# or under qemu; with the target's C library, or (static) with none.
answers() {  # answers ARCH static|dynamic PROGRAM
  local arch=$1 kind=$2 program=$3 cmd
  if [ "$arch" = amd64 ]; then
    cmd=("$program")
  elif [ "$kind" = static ] || [ "${libs[$arch]}" = host ]; then
    cmd=(env -u QEMU_LD_PREFIX "${qemu[$arch]}" "$program")
  else
    cmd=(env "QEMU_LD_PREFIX=/usr/${triple[$arch]}" "${qemu[$arch]}" "$program")
  fi
  "$src/tests/smoke.sh" "${cmd[@]}" || bad "$program did not answer"
}

# Every artifact, and nothing else (no hidden file either), each named once
# in a SHA256SUMS of nothing but well-formed lines, each sum right. These
# checks, and the ones after them to the lintian run, are quick: a tampered
# release fails them before anything slow runs.
# The Debian source package's revision is its changelog's.
dv=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
want=("elapsed-$v.tar.gz" "elapsed-$v-windows-x86_64.zip" SHA256SUMS
  "elapsed_$v.orig.tar.gz" "elapsed_$dv.debian.tar.xz" "elapsed_$dv.dsc" "elapsed-$v-aur.tar.gz")
for arch in "${archs[@]}"; do want+=("elapsed_${v}_$arch.deb" "elapsed-$v-linux-$arch.tar.gz"); done
for rpm in "${rpms[@]}"; do want+=("elapsed-$v-1.${rpm#*:}.rpm"); done
[ ${#rpms[@]} -eq 0 ] || want+=("elapsed-$v-1.src.rpm")
held=$(find "$dist" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
[ "$held" = "$(printf '%s\n' "${want[@]}" | sort)" ] || bad "dist holds: $(tr '\n' ' ' <<<"$held")"
sums=$dist/SHA256SUMS
odd=$(grep -vxE '[0-9a-f]{64}  [A-Za-z0-9._+-]+' "$sums" || true)
[ -z "$odd" ] || bad "SHA256SUMS has lines that are no checksum: $odd"
[ "$(cut -c67- "$sums" | sort)" = "$(printf '%s\n' "${want[@]}" | grep -vx SHA256SUMS | sort)" ] ||
  bad "SHA256SUMS does not name each artifact exactly once: $(cut -c67- "$sums" | tr '\n' ' ')"
(cd "$dist" && sha256sum --strict --quiet -c SHA256SUMS) || bad "checksums do not match"

# Every archive whole, and no package with a script that runs as it is
# installed or removed.
for f in "$dist"/*.tar.gz; do
  { gzip -t "$f" 2>/dev/null && tar -tzf "$f" >/dev/null; } || bad "$f is damaged"
done
top=elapsed-$v-windows-x86_64
unzip -tq "$dist/$top.zip" >/dev/null 2>&1 || bad "$top.zip is damaged: $(unzip -tq "$dist/$top.zip" 2>&1)"
for arch in "${archs[@]}"; do
  deb=$dist/elapsed_${v}_$arch.deb
  { dpkg-deb --info "$deb" >/dev/null 2>&1 && dpkg-deb --contents "$deb" >/dev/null 2>&1; } ||
    bad "$deb is damaged"
  control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sort | tr '\n' ' ')
  [ "$control" = "./control ./md5sums " ] || bad "$deb holds other control files than ours: $control"
done
for rpm in "$dist"/*.rpm; do
  rpm -K --nosignature "$rpm" >/dev/null 2>&1 || bad "$rpm is damaged: $(rpm -K --nosignature "$rpm" 2>&1)"
  scripts=$(rpm -qp --scripts --triggers "$rpm" 2>/dev/null)
  [ -z "$scripts" ] || bad "$rpm has scriptlets: $scripts"
done

# The source tarball is the commit's tree but its debian/, byte for byte
# and mode for mode, and the RPM spec made from it: nothing more, nothing
# less.
mkdir "$work/source"
tar -xzf "$dist/elapsed-$v.tar.gz" -C "$work/source"
tree=$work/source/elapsed-$v
[ "$(ls -A "$work/source")" = "elapsed-$v" ] || bad "the source tarball is not one folder elapsed-$v"
(
  export GIT_DIR=$src/.git GIT_WORK_TREE=$tree GIT_INDEX_FILE=$work/index
  git read-tree HEAD
  git rm -r -q --cached debian
  git update-index -q --refresh >/dev/null 2>&1 || true
  changed=$(git diff-files --name-status)
  extra=$(git ls-files --others | grep -vx elapsed.spec || true)
  [ -z "$changed$extra" ] || bad "the source tarball is not the commit's tree: $changed $extra"
) || exit 1
[ -f "$tree/elapsed.spec" ] || bad "the source tarball has no elapsed.spec"

# The Debian source package: its orig is the source tarball, byte for byte;
# it unpacks, its checksums right, into that tree and the commit's debian/.
cmp -s "$dist/elapsed_$v.orig.tar.gz" "$dist/elapsed-$v.tar.gz" ||
  bad "elapsed_$v.orig.tar.gz is not the source tarball"
(cd "$work" && dpkg-source --require-strong-checksums -x "$dist/elapsed_$dv.dsc" dsc >"$work/dsc.log" 2>&1) ||
  bad "the source package does not unpack: $(cat "$work/dsc.log")"
diff -r "$work/dsc/debian" "$src/debian" >/dev/null || bad "the source package's debian/ is not the commit's"
diff -r -x debian -x .pc "$work/dsc" "$tree" >/dev/null || bad "the source package's tree is not the source tarball's"

# The AUR's folder: the PKGBUILD of this version, and its .SRCINFO, each
# with the source tarball's SHA-256.
aur=elapsed-$v-aur.tar.gz
[ "$(tar -tzf "$dist/$aur" | sort | tr '\n' ' ')" = "elapsed/ elapsed/.SRCINFO elapsed/PKGBUILD " ] ||
  bad "$aur holds: $(tar -tzf "$dist/$aur" | tr '\n' ' ')"
sum=$(sha256sum <"$dist/elapsed-$v.tar.gz")
sum=${sum%% *}
tar -xzOf "$dist/$aur" elapsed/PKGBUILD | grep -qx "sha256sums=('$sum')" || bad "$aur: the PKGBUILD's sum is not the tarball's"
tar -xzOf "$dist/$aur" elapsed/PKGBUILD | grep -qx "pkgver=$v" || bad "$aur: the PKGBUILD is not of $v"
tar -xzOf "$dist/$aur" elapsed/.SRCINFO | grep -qxF "	sha256sums = $sum" || bad "$aur: the .SRCINFO's sum is not the tarball's"

# The files that come with every program are the source's own.
for arch in "${archs[@]}"; do
  name=elapsed-$v-linux-$arch
  for f in README.md LICENSE elapsed.1; do
    tar -xzOf "$dist/$name.tar.gz" "$name/$f" | cmp -s - "$tree/$f" ||
      bad "$name.tar.gz: $f is not the source's"
  done
done
sed 's/$/\r/' "$tree/LICENSE" | cmp -s - <(unzip -p "$dist/$top.zip" "$top/LICENSE.txt") ||
  bad "$top.zip: LICENSE.txt is not the licence"
exe=$(unzip -p "$dist/$top.zip" "$top/elapsed.exe" | file -b -)
[[ $exe == "PE32+ executable (console) x86-64"* ]] || bad "$top.zip: elapsed.exe is $exe"

# Every tarball: one top folder, an entry for each folder in it, every
# entry root's with the modes 0755 and 0644, dated on the release day.
tarball_ok() {  # tarball_ok TARBALL TOP
  local listing odd
  listing=$(tar -tvzf "$1")
  odd=$(awk -v top="$2" -v day="$date" '
    { mode = $1; path = $6 }
    path != top "/" && index(path, top "/") != 1 { print "outside " top "/: " path }
    $2 != "0/0" { print "not root'"'"'s: " path }
    $4 != day { print "not of " day ": " path }
    mode !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/ { print mode ": " path }' <<<"$listing")
  [ -z "$odd" ] || bad "$1: $odd"
  # Each file's folder has an entry of its own.
  odd=$(awk '{ p = $6; if (p ~ /\/$/) dirs[p] = 1; else files[p] = 1 }
    END { for (f in files) { d = f; sub(/[^\/]*$/, "", d); if (!(d in dirs)) print d } }' <<<"$listing" |
    sort -u)
  [ -z "$odd" ] || bad "$1 has no entry for: $odd"
}
tarball_ok "$dist/elapsed-$v.tar.gz" "elapsed-$v"

lintian --fail-on error,warning "$dist"/*.deb >"$work/lintian.log" 2>&1 ||
  bad "lintian: $(cat "$work/lintian.log")"

for arch in "${archs[@]}"; do
  deb=$dist/elapsed_${v}_$arch.deb
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || bad "$deb: Architecture"
  contents=$(dpkg-deb -c "$deb")
  lacks=$(awk '{print $6}' <<<"$contents" | absent "$installed" ./usr/)
  [ -z "$lacks" ] || bad "$deb lacks $(tr '\n' ' ' <<<"$lacks")"
  # and no file but those.
  files=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort)
  [ "$files" = "$(sed 's,^,./usr/,' "$installed" | sort)" ] || bad "$deb holds: $(tr '\n' ' ' <<<"$files")"
  root=$work/deb-$arch
  dpkg -x "$deb" "$root"
  program=$root/usr/bin/elapsed
  header=$(readelf -h "$program")
  grep -qE "Machine: +(Advanced Micro Devices )?${machine[$arch]}" <<<"$header" ||
    bad "$deb holds a program for another processor: $(grep Machine <<<"$header")"
  [ "${abi[$arch]}" = - ] || grep -qF "${abi[$arch]}" <<<"$header" || bad "$deb: not ${abi[$arch]}"
  # Inside, folders 0755 and files 0644 or 0755, all root's.
  odd=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/ || $2 != "root/root"')
  [ -z "$odd" ] || bad "$deb holds: $odd"
  # Depends: the C library, at the newest version of its symbols used.
  newest=$(readelf -V -W "$program" | grep -oE 'Name: GLIBC_[0-9.]+' | sed 's/.*_//' | sort -V | tail -n 1)
  needed=$(readelf -d -W "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -vE '^(libc\.so\.6|ld.*\.so\.[0-9])$' || true)
  [ -z "$needed" ] || bad "$deb: the program needs $needed"
  [ "$(dpkg-deb -f "$deb" Depends)" = "libc6 (>= $newest)" ] ||
    bad "$deb: Depends is '$(dpkg-deb -f "$deb" Depends)', the program needs libc6 >= $newest"
  # The transcript sessions, against the unpacked program.
  if [ "$arch" = amd64 ]; then
    launch=()
  elif [ "${libs[$arch]}" = host ]; then
    launch=(ELAPSED_LAUNCH="$(command -v "${qemu[$arch]}")")
  else
    launch=(ELAPSED_LAUNCH="$(command -v "${qemu[$arch]}")" QEMU_LD_PREFIX="/usr/${triple[$arch]}")
  fi
  env "${launch[@]}" ELAPSED_PROGRAM="$program" "$driver" --gtest_filter='sessions/*' \
    >"$work/e2e-$arch.log" 2>&1 || { tail -n 30 "$work/e2e-$arch.log"; bad "$deb: sessions failed"; }

  # The static program: the four files under one folder; no interpreter, no
  # library; it runs alone.
  tarball=$dist/elapsed-$v-linux-$arch.tar.gz
  tarball_ok "$tarball" "elapsed-$v-linux-$arch"
  [ "$(tar -tzf "$tarball" | sort | tr '\n' ' ')" = \
    "elapsed-$v-linux-$arch/ elapsed-$v-linux-$arch/LICENSE elapsed-$v-linux-$arch/README.md elapsed-$v-linux-$arch/elapsed elapsed-$v-linux-$arch/elapsed.1 " ] ||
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
  # Position-independent where the table says the C library allows it.
  type=$(readelf -h "$program")
  if [ "${pie[$arch]}" = yes ]; then
    grep -qE 'Type: +DYN' <<<"$type" || bad "$tarball: not a static PIE"
  fi
  if [ "$arch" = amd64 ]; then
    # Alone in an empty root: nothing of this system can help it.
    mkdir "$work/chroot"
    cp "$program" "$work/chroot/"
    "$src/tests/smoke.sh" chroot "$work/chroot" /elapsed || bad "static amd64 in chroot"
    # The reason for an error is the C library's own text, with no locale
    # files to read it from.
    got=$(chroot "$work/chroot" /elapsed </ 2>&1 >/dev/null || true)
    [ "$got" = "elapsed: read error: Is a directory" ] || bad "static amd64 in chroot, stdin a folder: $got"
  else
    answers "$arch" static "$program"
  fi
done

# The RPMs: rpmlint finds no error but the missing signature (and the
# Group tag, which Fedora has done without since 2018 and Debian's rpmlint
# still asks for); they require only the C library; their programs answer. The source RPM holds the source tarball and its spec.
rpmlint_ok() {
  local report errors
  report=$(rpmlint "$1" 2>&1 || true)
  errors=$(grep -E ': E: ' <<<"$report" | grep -vE ': E: (no-signature|no-group-tag)$' || true)
  [ -z "$errors" ] || bad "rpmlint: $errors"
}
if [ ${#rpms[@]} -gt 0 ]; then
  srpm=$dist/elapsed-$v-1.src.rpm
  rpmlint_ok "$srpm"
  [ "$(rpm -qpl "$srpm" 2>/dev/null | sort | tr '\n' ' ')" = "elapsed-$v.tar.gz elapsed.spec " ] ||
    bad "$srpm holds: $(rpm -qpl "$srpm" 2>/dev/null | tr '\n' ' ')"
  mkdir "$work/srpm"
  (cd "$work/srpm" && rpm2cpio "$srpm" | cpio -idm --quiet)
  cmp "$work/srpm/elapsed-$v.tar.gz" "$dist/elapsed-$v.tar.gz" || bad "$srpm holds another source tarball"
  cmp "$work/srpm/elapsed.spec" <(tar -xzOf "$dist/elapsed-$v.tar.gz" "elapsed-$v/elapsed.spec") ||
    bad "$srpm holds another spec than the source tarball"
fi
for pair in "${rpms[@]}"; do
  rpm=$dist/elapsed-$v-1.${pair#*:}.rpm
  rpmlint_ok "$rpm"
  requires=$(rpm -qp --requires "$rpm" 2>/dev/null | grep -vE '^(libc\.so\.6|ld-linux[-a-z0-9_]*\.so\.[0-9]|rpmlib\(|rtld\(GNU_HASH\))' || true)
  [ -z "$requires" ] || bad "$rpm requires $requires"
  files=$(rpm -qpl "$rpm" 2>/dev/null)
  lacks=$(absent "$installed" /usr/ <<<"$files")
  [ -z "$lacks" ] || bad "$rpm lacks $(tr '\n' ' ' <<<"$lacks")"
  # and no file but those (and their own folder of documents).
  [ "$(grep -vx /usr/share/doc/elapsed <<<"$files" | sort)" = "$(sed 's,^,/usr/,' "$installed" | sort)" ] ||
    bad "$rpm holds: $(tr '\n' ' ' <<<"$files")"
  changes=$(rpm -qp --changelog "$rpm" 2>/dev/null)
  grep -q "^\* .* - $v-1$" <<<"$changes" || bad "$rpm has no changelog for $v"
  root=$work/rpm-$(basename "$rpm")
  mkdir -p "$root"
  (cd "$root" && rpm2cpio "$rpm" | cpio -idm --quiet)
  odd=$(rpm -qplv "$rpm" 2>/dev/null | awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/ || $3 != "root" || $4 != "root"')
  [ -z "$odd" ] || bad "$rpm holds: $odd"
  answers "${pair%%:*}" dynamic "$root/usr/bin/elapsed"
done

# The ZIP, as a Windows user unpacks it.
[ "$(zipinfo -1 "$dist/$top.zip" | sort | tr '\n' ' ')" = "$top/LICENSE.txt $top/README.txt $top/elapsed.exe " ] ||
  bad "the ZIP holds: $(zipinfo -1 "$dist/$top.zip" | tr '\n' ' ')"

echo "release $v: ${#want[@]} files checked, for ${#archs[@]} Linux architectures (${archs[*]}), RPMs for ${rpms[*]#*:}, Windows"
