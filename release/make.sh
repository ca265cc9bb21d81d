#!/usr/bin/env bash
# Makes every release artifact into dist/ at the top of the tree, with
# dist/SHA256SUMS over them: the source tarball; for each architecture in
# cmake/architectures.cmake, the Debian package and the static program for
# any Linux; the RPMs where that table names an RPM architecture; the
# Windows ZIP. Every file is dated on the release day, and the bytes are the
# same whoever makes them, wherever, whenever, under any umask, time zone or
# locale.
# Usage: bash release/make.sh
#   ELAPSED_RELEASE_DIRTY=1  release a tree whose tracked files differ from
#                            its commit (else that is refused, naming them)
# It builds in build/dist and puts the whole release in the place of dist/
# at the end (release/publish.sh; a dist that is a link is followed): a
# release that fails or is stopped leaves dist/ as it was, and ends every
# job it started. One release runs at a time in a clone.
# shellcheck disable=SC2154  # version, date and epoch come from the generated release.env
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
# Nothing of the caller's environment may reach the artifacts: the
# variables that the compilers, make, CMake, CPack, rpm, tar and the
# compressors read are set aside, naming them, and the tools get a home of
# their own, so that no ~/.rpmmacros or ~/.gitconfig is read.
umask 022
export TZ=UTC LC_ALL=C.UTF-8
fail() { echo "release: $*" >&2; exit 1; }
# shellcheck source=tests/common.sh
. "$src/tests/common.sh"
aside=()
for name in $(compgen -e); do
  case $name in
    CC | CXX | CPP | AR | AS | LD | NM | RANLIB | STRIP | OBJCOPY | OBJDUMP | RC | WINDRES | \
    CFLAGS | CXXFLAGS | CPPFLAGS | LDFLAGS | LDLIBS | ASFLAGS | RCFLAGS | \
    DEB_* | DPKG_* | RPM_* | CMAKE_* | CTEST_* | CPACK_* | CCACHE_* | DISTCC_* | \
    MAKEFLAGS | MFLAGS | GNUMAKEFLAGS | MAKELEVEL | MAKEFILES | DESTDIR | \
    GZIP | GZIP_OPT | XZ_OPT | XZ_DEFAULTS | ZSTD_CLEVEL | ZSTD_NBTHREADS | BZIP | BZIP2 | \
    TAR_OPTIONS | TAR_SUBCOMMAND | ZIPOPT | UNZIP | \
    GCC_EXEC_PREFIX | COMPILER_PATH | LIBRARY_PATH | CPATH | C_INCLUDE_PATH | \
    CPLUS_INCLUDE_PATH | DEPENDENCIES_OUTPUT | SUNPRO_DEPENDENCIES | QEMU_LD_PREFIX | \
    GIT_* | XDG_CONFIG_HOME | XDG_CONFIG_DIRS | LANGUAGE)
      aside+=("$name")
      unset "$name" ;;
  esac
done
[ ${#aside[@]} -eq 0 ] || echo "release: not using the caller's ${aside[*]}" >&2

# What it needs, all named at once.
command -v cmake >/dev/null || fail "needs cmake"
table=$(architectures deb triple qemu rpm) || fail "cmake/architectures.cmake is broken"
archs=() need=(git cpack tar gzip sha256sum flock unshare rpmbuild dpkg-source dpkg-parsechangelog
  makepkg x86_64-w64-mingw32-g++-win32)
while IFS=$'\t' read -r deb tri qemu _; do
  archs+=("$deb")
  [ "$qemu" = - ] || need+=("$tri-g++" "$tri-strip" "$tri-objcopy" "$tri-objdump")
done <<<"$table"
lacking=$(missing "${need[@]}" | paste -sd ' ' -)
[ -z "$lacking" ] || fail "not installed: $lacking (HACKING.md names their packages)"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 ||
  fail "$src is not a git checkout: the source tarball is made of the files git tracks"
changed=$(git -C "$src" status --porcelain --untracked-files=no)
if [ -n "$changed" ] && [ "${ELAPSED_RELEASE_DIRTY:-0}" != 1 ]; then
  fail "tracked files differ from the commit (ELAPSED_RELEASE_DIRTY=1 releases them as they are):
$changed"
fi

mkdir -p "$src/build"
exec 9>"$src/build/release.lock"
flock -n 9 || fail "another release is running in this clone"

out=$src/build/dist
stage=$out/stage
dist=$src/dist
# Each job is a process group of its own, so that it can be ended whole.
set -m
jobs_started=()
finish() {
  local status=$? pid
  for pid in "${jobs_started[@]}" ${watcher:+"$watcher"}; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
  case $status in
    0) ;;
    129 | 130 | 143)
      echo "release: stopped by SIG$(kill -l $((status - 128))); every job it started is ended; dist/ is as it was" >&2 ;;
    *)
      # Once publishing, publish.sh says itself what dist/ holds.
      [ -n "${publishing:-}" ] || echo "release: failed; dist/ is as it was" >&2 ;;
  esac
  exit $status
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# Should the release itself be killed outright (SIGKILL, which it cannot
# trap), a watcher ends every process of this run once it is gone: each
# carries the run's mark in its environment. The watcher lets go of the
# lock; the jobs hold it while any of them runs, so that no release starts
# beside what is left of this one.
ELAPSED_RELEASE_RUN=$$.$(date +%s%N)
export ELAPSED_RELEASE_RUN
release_pid=$$
(
  exec 9>&-
  me=$BASHPID
  while kill -0 "$release_pid" 2>/dev/null; do sleep 0.2; done
  # Each look reads every environment, and the kills come after it: a job
  # may start another process meanwhile, so it looks again until none is
  # left (for 5 s at most), ending them with SIGTERM, then SIGKILL.
  sig=TERM
  for _ in $(seq 25); do
    run=$(marked "ELAPSED_RELEASE_RUN=$ELAPSED_RELEASE_RUN")
    alive=0
    while read -r pid _; do
      { [ -n "$pid" ] && [ "$pid" != "$me" ]; } || continue
      ! kill -"$sig" "$pid" 2>/dev/null || alive=1
    done <<<"$run"
    [ $alive = 1 ] || break
    sig=KILL
    sleep 0.2
  done
) >/dev/null 2>&1 &
watcher=$!
rm -rf "$out"
mkdir -p "$out/logs" "$stage"

# The source, under one top folder: the commit's tree (or, for a dirty
# release, the tracked files as they are), never the working tree, so that
# no untracked file or hidden edit ships or is compiled in. Its debian/ goes
# in the Debian source package instead, beside the tarball as it is.
tree=$out/source/elapsed
mkdir -p "$tree" "$out/debian"
if [ -z "$changed" ]; then
  git -C "$src" archive --format=tar HEAD -- . ':(exclude)debian' | tar -xf - -C "$tree"
  git -C "$src" archive --format=tar HEAD -- debian | tar -xf - -C "$out/debian"
else
  git -C "$src" ls-files -z -- . ':(exclude)debian' | (cd "$src" && xargs -0 cp --parents -t "$tree" --)
  git -C "$src" ls-files -z -- debian | (cd "$src" && xargs -0 cp --parents -t "$out/debian" --)
fi
# The version and the day come from CMakeLists.txt, and the RPM recipe from
# the project's facts, through a configure of the release preset.
(cd "$tree" && cmake --preset release -B "$out/facts") >"$out/logs/facts.log"
# shellcheck disable=SC1091
. "$out/facts/release.env"
export SOURCE_DATE_EPOCH=$epoch
# A folder as one top folder in a tarball, every entry in the same order,
# with the same owner, modes and time, wherever and by whomever it was made.
pack() {  # pack TARBALL PARENT NAME
  tar -C "$2" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mode='a+rX,u+w,go-w' --mtime="@$epoch" -cf - "$3" | gzip -9n >"$1"
}

# One architecture, from the release preset: its package, then its static
# program.
build() {  # build ARCH
  local arch=$1 tc=() dir=$out/$1 static=$out/static-$1 name strip
  cd "$tree"
  [ "$arch" = amd64 ] ||
    tc=(-DCMAKE_TOOLCHAIN_FILE="$tree/cmake/toolchains/linux.cmake" -DELAPSED_ARCH="$arch")
  cmake --preset release -B "$dir" "${tc[@]}"
  cmake --build "$dir" -j 4
  (cd "$dir" && cpack -G DEB -B "$dir/packages")
  cp "$dir"/packages/*.deb "$stage/"

  cmake --preset release -B "$static" "${tc[@]}" -DELAPSED_STATIC=ON
  # A static program that calls into the C library's name service or
  # locale loading would need the shared C library after all; the linker
  # warns of that, and none may be given.
  cmake --build "$static" -j 4 --target elapsed 2>&1 | tee "$static/link.log"
  if grep -q 'statically linked applications requires at runtime' "$static/link.log"; then
    echo "the static program for $arch needs the shared C library"; return 1
  fi
  name=elapsed-$version-linux-$arch
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$static/CMakeCache.txt")
  mkdir -p "$static/tree/$name"
  "$strip" -o "$static/tree/$name/elapsed" "$static/elapsed"
  cp "$tree/elapsed.1" "$tree/README.md" "$tree/LICENSE" "$static/tree/$name/"
  pack "$stage/$name.tar.gz" "$static/tree" "$name"
}
# A command in a mount namespace of its own, as root there where the caller
# is not (a user namespace maps the caller to root): what it mounts, no other
# process sees, and what records owners records root's.
private() {
  if [ "$(id -u)" -eq 0 ]; then unshare -m "$@"; else unshare -rm "$@"; fi
}
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else unshare -r "$@"; fi
}
# The RPM of one architecture, as a packager builds it: from the source
# tarball and the RPM recipe inside it, with rpm's own steps, and the C++
# runtime linked in (--with static_runtime) so that one RPM serves every RPM
# distribution; this machine's also gives the source RPM, and runs the tests
# of its %check. No build host, no time but the release day, and no
# build-id links, which would clash with a distribution's own package.
rpm() {  # rpm ARCH RPM_ARCH TRIPLE
  local args=()
  if [ "$1" = amd64 ]; then
    args=(-ta)
  else
    # Tested by the cross suites, not here: no tests to build. rpm strips
    # and reads the program with the target's own tools.
    local cross="-DCMAKE_TOOLCHAIN_FILE=\$PWD/cmake/toolchains/linux.cmake -DELAPSED_ARCH=$1"
    args=(-tb --nocheck --target "$2" --define "elapsed_cmake_args -DBUILD_TESTING=OFF $cross"
      --define "__strip $3-strip" --define "__objcopy $3-objcopy" --define "__objdump $3-objdump")
  fi
  args+=(--nodeps --with static_runtime --define "_buildhost reproducible"
    --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1"
    --define "_build_id_links none" --define "packager $contact" --define "_smp_mflags -j4")
  # rpmbuild takes no path with a space, and the packages record the folders
  # they were built in: every release builds at the same path, the top of a
  # /tmp of its own for each architecture (a fresh tmpfs in a mount
  # namespace of its own), which no other user can see or reach. The source
  # tarball goes in on descriptor 3 and the packages come out as a tar on
  # standard output, since the tmpfs hides whatever else lies in /tmp.
  mkdir -p "$out/rpm-$1"
  # shellcheck disable=SC2016  # the inner shell expands it
  private bash -euc '
    arch=$1 tarball=$2
    shift 2
    mount -t tmpfs -o mode=0700 elapsed-rpmbuild /tmp
    top=/tmp
    mkdir "$top/tmp"
    cat <&3 >"$top/$tarball"
    rpmbuild "$@" --define "_topdir $top" --define "_tmppath $top/tmp" "$top/$tarball" >&2
    cd "$top"
    if [ "$arch" = amd64 ]; then tar -cf - RPMS SRPMS; else tar -cf - RPMS; fi
  ' - "$1" "elapsed-$version.tar.gz" "${args[@]}" 3<"$stage/elapsed-$version.tar.gz" |
    tar -xf - -C "$out/rpm-$1"
  # The package itself: a debuginfo package, where this rpm makes one, is
  # not for users.
  cp "$out/rpm-$1/RPMS/$2/elapsed-$version-1.$2.rpm" "$stage/"
  [ "$1" != amd64 ] || cp "$out/rpm-$1"/SRPMS/*.src.rpm "$stage/"
}
windows() {
  cd "$tree"
  cmake --preset windows -B "$out/windows" -DBUILD_TESTING=OFF
  cmake --build "$out/windows" -j 4
  # Each entry of a ZIP records its owner: root's, whoever makes it.
  (cd "$out/windows" && as_root cpack -G ZIP -B "$out/windows/packages")
  cp "$out"/windows/packages/*.zip "$stage/"
}

# The source tarball: that tree and the RPM recipe made from it. All else
# is built from it, unpacked.
mv "$tree" "$out/source/elapsed-$version"
cp "$out/facts/rpm/"* "$out/source/elapsed-$version/"
pack "$stage/elapsed-$version.tar.gz" "$out/source" "elapsed-$version"
mkdir -p "$out/src"
tar -xzf "$stage/elapsed-$version.tar.gz" -C "$out/src"
tree=$out/src/elapsed-$version

# The Debian source package: that tarball as its orig, byte for byte, and
# debian/ (dpkg-source dates, orders and owns its entries as the release
# day, by name and root's).
deb_version=$(dpkg-parsechangelog -l "$out/debian/debian/changelog" -S Version)
mkdir -p "$out/dsc"
cp "$stage/elapsed-$version.tar.gz" "$out/dsc/elapsed_$version.orig.tar.gz"
tar -xzf "$stage/elapsed-$version.tar.gz" -C "$out/dsc"
cp -r "$out/debian/debian" "$out/dsc/elapsed-$version/"
(cd "$out/dsc" && dpkg-source -b "elapsed-$version") >"$out/logs/dsc.log" 2>&1 ||
  { cat "$out/logs/dsc.log" >&2; fail "dpkg-source could not make the source package"; }
cp "$out/dsc/elapsed_$version.orig.tar.gz" "$out/dsc/elapsed_$deb_version.debian.tar.xz" \
  "$out/dsc/elapsed_$deb_version.dsc" "$stage/"

# What the AUR takes: the PKGBUILD with the tarball's SHA-256, and the
# .SRCINFO that makepkg prints of it, in one folder. makepkg will not run as
# root, so it runs in a user namespace where the caller, root or not, is
# nobody, with a makepkg.conf of its own (none of this machine's).
aur=$home/aur/elapsed
w=$home/aur/work
mkdir -p "$aur" "$w"
sum=$(sha256sum <"$stage/elapsed-$version.tar.gz")
sed "s/SOURCE_SHA256/${sum%% *}/" "$out/facts/arch/PKGBUILD" >"$aur/PKGBUILD"
printf '%s\n' "PKGEXT='.pkg.tar.gz'" "SRCEXT='.src.tar.gz'" "BUILDDIR='$w'" "PKGDEST='$w'" "SRCDEST='$w'" \
  "SRCPKGDEST='$w'" "LOGDEST='$w'" >"$home/aur/makepkg.conf"
(cd "$aur" && unshare --user --map-user=65534 --map-group=65534 env HOME="$home/aur" \
  makepkg --config "$home/aur/makepkg.conf" --printsrcinfo) \
  >"$out/SRCINFO" 2>"$out/logs/srcinfo.log" || { cat "$out/logs/srcinfo.log" >&2; fail "makepkg could not read the PKGBUILD"; }
cp "$out/SRCINFO" "$aur/.SRCINFO"
pack "$stage/elapsed-$version-aur.tar.gz" "$home/aur" elapsed

declare -A job
for arch in "${archs[@]}"; do
  build "$arch" >>"$out/logs/$arch.log" 2>&1 &
  job[$arch]=$!
  jobs_started+=($!)
done
windows >"$out/logs/windows.log" 2>&1 &
job[windows]=$!
jobs_started+=($!)

while IFS=$'\t' read -r deb tri _ rpm_arch; do
  [ "$rpm_arch" != - ] || continue
  rpm "$deb" "$rpm_arch" "$tri" >"$out/logs/rpm-$deb.log" 2>&1 &
  job[rpm-$deb]=$!
  jobs_started+=($!)
done <<<"$table"

failed=0
for what in "${!job[@]}"; do
  if ! wait "${job[$what]}"; then
    echo "release: $what failed:"; tail -n 30 "$out/logs/$what.log"; failed=1
  fi
done
jobs_started=()
[ $failed -eq 0 ] || exit 1
(cd "$stage" && sha256sum -- * >"$out/SHA256SUMS")
mv "$out/SHA256SUMS" "$stage/SHA256SUMS"
publishing=1
bash "$src/release/publish.sh" "$stage" "$dist"
echo "release $version of $date: $(($(wc -l <"$dist/SHA256SUMS"))) artifacts and SHA256SUMS in $dist"
