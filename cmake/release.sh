#!/usr/bin/env bash
# Makes every release artifact into dist/ at the top of the tree, with
# dist/SHA256SUMS over them: the source tarball; for each architecture that
# a toolchain here names, the Debian package and the static program for any
# Linux; the RPMs for x86_64 and aarch64; the Windows ZIP. Every file is
# dated on the release day, and two clones give the same bytes.
# Usage: bash cmake/release.sh (HACKING.md lists the packages it needs)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$src/build/dist
dist=$src/dist
rm -rf "$out" "$dist"
mkdir -p "$out/logs" "$dist"
release=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DELAPSED_HARDEN=ON -DELAPSED_STATIC_RUNTIME=ON)

# The version and the day come from CMakeLists.txt, through a configure.
cmake -S "$src" -B "$out/amd64" "${release[@]}" >"$out/logs/amd64.log"
# shellcheck disable=SC1091
. "$out/amd64/release.env"
export SOURCE_DATE_EPOCH=$epoch
# Files in the same order, with the same owners, modes and times, wherever
# and by whomever they were made.
pack() {  # pack TARBALL DIR PREFIX FILE...
  local tarball=$1 dir=$2 prefix=$3
  shift 3
  tar -C "$dir" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mode='a+rX,u+w,go-w' --mtime="@$epoch" --transform "s,^,$prefix/," \
    --no-recursion -cf - "$@" | gzip -9n >"$tarball"
}

# One architecture: its package, then its static program.
build() {  # build ARCH [TOOLCHAIN]
  local arch=$1 tc=() dir=$out/$1 static=$out/static-$1 name strip
  [ $# -gt 1 ] && tc=(--toolchain "$2")
  cmake -S "$src" -B "$dir" "${tc[@]}" "${release[@]}"
  cmake --build "$dir" -j 4
  (cd "$dir" && cpack -G DEB -B "$dir/packages")
  cp "$dir"/packages/*.deb "$dist/"
  if grep -q CPACK_RPM_PACKAGE_ARCHITECTURE "$dir/CPackConfig.cmake"; then
    # rpmbuild takes no path with a space: it packs in a scratch folder.
    local rpms
    rpms=$(mktemp -d)
    (cd "$dir" && cpack -G RPM -B "$rpms") && cp "$rpms"/*.rpm "$dist/"
    rm -rf "$rpms"
  fi

  cmake -S "$src" -B "$static" "${tc[@]}" "${release[@]}" -DELAPSED_STATIC=ON
  # A static program that calls into the C library's name service or
  # locale loading would need the shared C library after all; the linker
  # warns of that, and none may be given.
  cmake --build "$static" -j 4 --target elapsed 2>&1 | tee "$static/link.log"
  if grep -q 'statically linked applications requires at runtime' "$static/link.log"; then
    echo "the static program for $arch needs the shared C library"; return 1
  fi
  name=elapsed-$version-linux-$arch
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$static/CMakeCache.txt")
  mkdir -p "$static/tree"
  "$strip" -o "$static/tree/elapsed" "$static/elapsed"
  cp "$src/elapsed.1" "$src/README.md" "$src/LICENSE" "$static/tree/"
  pack "$dist/$name.tar.gz" "$static/tree" "$name" elapsed elapsed.1 README.md LICENSE
}

declare -A job
build amd64 >>"$out/logs/amd64.log" 2>&1 &
job[amd64]=$!
for tc in "$src"/cmake/*-linux-*.cmake; do
  arch=$(sed -n 's/^set(ELAPSED_DEB_ARCH \(.*\))$/\1/p' "$tc")
  [ -n "$arch" ] || continue
  build "$arch" "$tc" >"$out/logs/$arch.log" 2>&1 &
  job[$arch]=$!
done
(cmake -S "$src" -B "$out/windows" --toolchain "$src/cmake/x86_64-w64-mingw32.cmake" \
   -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DELAPSED_STATIC_RUNTIME=ON &&
 cmake --build "$out/windows" -j 4 && (cd "$out/windows" && cpack -G ZIP -B "$out/windows/packages") &&
 cp "$out"/windows/packages/*.zip "$dist/") >"$out/logs/windows.log" 2>&1 &
job[windows]=$!

# The source: the tracked tree.
mapfile -t tracked < <(git -C "$src" ls-files)
pack "$dist/elapsed-$version.tar.gz" "$src" "elapsed-$version" "${tracked[@]}"

failed=0
for what in "${!job[@]}"; do
  if ! wait "${job[$what]}"; then
    echo "release: $what failed:"; tail -n 30 "$out/logs/$what.log"; failed=1
  fi
done
[ $failed -eq 0 ]
(cd "$dist" && rm -f SHA256SUMS && sha256sum -- * >SHA256SUMS)
echo "release $version of $date: $(($(ls "$dist" | wc -l) - 1)) artifacts and SHA256SUMS in $dist"
