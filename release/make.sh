#!/usr/bin/env bash
# Makes every release artifact into dist/ at the top of the tree, with
# dist/SHA256SUMS over them: the source tarball; for each architecture in
# cmake/architectures.cmake, the Debian package and the static program for
# any Linux; the RPMs where that table names an RPM architecture; the
# Windows ZIP; the Debian source package and the AUR's folder. Every file is
# dated on the release day, and the bytes are the same whoever makes them,
# wherever, whenever, under any umask, time zone or locale.
# Usage: bash release/make.sh [--sign FINGERPRINT | --again PUBLIC_KEY SIGNATURE]
#   --sign FINGERPRINT  the recipes check the source tarball's signature
#                       against that key: the caller's own gpg signs the
#                       tarball with it as soon as it is made
#                       (elapsed-X.Y.Z.tar.gz.asc, and the Debian source
#                       package's elapsed_X.Y.Z.orig.tar.gz.asc), and
#                       SHA256SUMS once the build is done (SHA256SUMS.asc);
#                       dist/ holds the public key, gpgkey-FINGERPRINT.asc
#   --again PUBLIC_KEY SIGNATURE  a signed release made again: the recipes
#                       name that key, and SIGNATURE is the tarball's; no
#                       key signs anything
#   ELAPSED_RELEASE_DIRTY=1  release a tree whose tracked files differ from
#                            its commit (else that is refused, naming them)
#
# The build runs in a sandbox, as a builder: the first process of a user,
# PID and mount namespace of its own, with no network, in which the
# builder is root; the
# builder is the caller, or for root, ids that no account has. It gets the
# tree that it releases (and the key) as a tar, and works in a private
# /tmp, which holds the tree as /tmp/src, the home and every temporary file
# and goes with the namespace; what it made comes out as a tar of regular
# files and folders alone, into build/release. Its environment is an
# allow-list: nothing of the caller's reaches a tool. Whatever ends the
# release, SIGKILL too, the kernel ends every job with it. Where the
# machine cannot make the namespaces, it says so and stops. With --sign,
# the sandbox first makes the source tarball alone, the caller's gpg signs
# it, and the whole is made with that signature. The artifacts are signed
# (SHA256SUMS, with --sign) and put in the place of dist/
# (release/publish.sh; a dist that is a link is followed) only once all of
# them are made and checked, so that a release that fails or is stopped
# leaves dist/ as it was. One release runs at a time in a clone.
# shellcheck disable=SC2154  # epoch and contact come from the generated release.env

# First of all, the same script again with an empty environment: no
# variable, exported function or shell option of the caller's goes further.
# POSIX mode puts exec, a special builtin, before any function of the same
# name, and case is no command at all. (The caller's own shell has read
# BASH_ENV before this line, as it does for every script it runs.) What gpg
# needs to sign with the caller's key is handed on by name, for the signing
# alone.
POSIXLY_CORRECT=1
case ${1-} in
  --clean | --inside) ;;
  *) exec -c /bin/bash --noprofile --norc -- "$0" --clean "${ELAPSED_RELEASE_DIRTY-}" \
       "${HOME-}" "${GNUPGHOME-}" "${GPG_TTY-}" "$@" ;;
esac
unset POSIXLY_CORRECT
set -euo pipefail
umask 022
export PATH=/usr/sbin:/usr/bin:/sbin:/bin TZ=UTC LC_ALL=C.UTF-8
fail() { echo "release: $*" >&2; exit 1; }
# The tracked files of the clone $1 whose bytes or mode differ from its
# commit's, "M PATH" (or "D PATH", gone) a line: compared as they lie, with
# no filter, line-end conversion or monitor of anyone's in between.
changes() {
  local meta path mode type sha
  while IFS=$'\t' read -r -d '' meta path; do
    read -r mode type sha <<<"$meta"
    if [ "$mode" = 120000 ]; then
      [ "$(readlink -- "$1/$path")" = "$(git_plain -C "$1" cat-file blob "$sha")" ] || echo "M $path"
    elif [ ! -f "$1/$path" ] || [ -L "$1/$path" ]; then
      echo "D $path"
    elif [ "$(git_plain -C "$1" hash-object --no-filters -- "$1/$path")" != "$sha" ] ||
      { [ -x "$1/$path" ] && [ "$mode" != 100755 ]; } || { [ ! -x "$1/$path" ] && [ "$mode" = 100755 ]; }; then
      echo "M $path"
    fi
  done < <(git_plain -C "$1" ls-tree -r -z --full-tree HEAD)
}

if [ "$1" = --clean ]; then
  dirty=$2 caller_home=$3 caller_gnupg=$4 caller_tty=$5
  shift 5
  src=$(cd -P -- "$(dirname -- "$0")/.." && pwd -P)
  sign="" key="" signature=""
  usage="usage: bash release/make.sh [--sign FINGERPRINT | --again PUBLIC_KEY SIGNATURE]"
  case ${1-} in
    --sign) [ $# -eq 2 ] || fail "$usage"
      sign=${2// /} ;;
    --again) { [ $# -eq 3 ] && [ -r "$2" ] && [ -r "$3" ]; } || fail "$usage (each a readable file)"
      key=$(cd -P -- "$(dirname -- "$2")" && pwd -P)/$(basename -- "$2")
      signature=$(cd -P -- "$(dirname -- "$3")" && pwd -P)/$(basename -- "$3") ;;
    "") ;;
    *) fail "$usage" ;;
  esac

  # shellcheck source=tests/common.sh
  . "$src/tests/common.sh"
  # What it needs, all named at once.
  command -v cmake >/dev/null || fail "needs cmake"
  table=$(architectures deb triple qemu rpm) || fail "cmake/architectures.cmake is broken"
  need=(git cpack tar gzip sha256sum flock unshare setpriv rpmbuild dpkg-source dpkg-parsechangelog
    dpkg-deb makepkg x86_64-w64-mingw32-g++-win32 zipinfo unzip find-debuginfo eu-strip)
  [ -z "$sign$key" ] || need+=(gpg)
  while IFS=$'\t' read -r _ tri qemu _; do
    [ "$qemu" = - ] || need+=("$tri-g++" "$tri-strip" "$tri-objcopy" "$tri-objdump")
  done <<<"$table"
  lacking=$(missing "${need[@]}" | paste -sd ' ' -)
  [ -z "$lacking" ] || fail "not installed: $lacking (HACKING.md names their packages)"
  # Limits that the build needs, raised as far as the system allows.
  build_limits
  [ -z "$short_limit" ] || fail "$short_limit"
  # Nothing that the release reads or writes may be another user's to
  # change: not the clone, its build/ and dist/, nor the files given.
  open=$(open_to_others "$src" "$src/build" "$src/build/.release" "$src/build/release" "$src/dist" \
    ${key:+"$key" "$signature"} | paste -sd ';' -)
  [ -z "$open" ] || fail "another user could change what the release reads or writes: ${open//;/; }"
  why=$(git_plain -C "$src" rev-parse --git-dir 2>&1 >/dev/null) ||
    fail "git cannot read $src, whose tracked files make the source tarball: ${why%%$'\n'*}"
  changed=$(changes "$src")
  if [ -n "$changed" ] && [ "$dirty" != 1 ]; then
    fail "tracked files differ from the commit (ELAPSED_RELEASE_DIRTY=1 releases them as they are):
$changed"
  fi

  # The sandbox: the first process of a user, PID and mount namespace of
  # its own, with no network, in which the builder is root. The builder is
  # the caller, where the caller is not root; for root, ids that no
  # account, group or process has. Tried first, so that a machine that
  # cannot make it is told before anything is built.
  builder=()
  if real_root; then
    new_builder || fail "no ids are free for the release's builder"
  fi
  ns=(--user --map-root-user --pid --fork --kill-child --mount-proc --mount --net --ipc --uts)
  tried=$(cd / && "${builder[@]}" unshare "${ns[@]}" true 2>&1) ||
    fail "this machine cannot make the namespaces that the release runs in (unshare ${ns[*]}: $tried); it does not run without them"

  # The lock, in a folder that only the releasing user can open; this shell
  # holds it while the release runs.
  mkdir -p "$src/build/.release"
  chmod 700 "$src/build/.release"
  exec 9>"$src/build/.release/lock"
  flock -n 9 || fail "another release is running in this clone"
  in=$src/build/.release/in
  rm -rf "$in" "$in.tar" "$src/build/.release/out.tar" "$src/build/.release/tarball.tar"
  mkdir -p "$in/src" "$in/keys"

  # The signing key's public half goes into the recipes: the caller's own
  # key (whose secret half must be there), or a file.
  keys=$in/keys
  if [ -n "$sign" ]; then
    gpg_env=(env -i PATH="$PATH" HOME="$caller_home" ${caller_gnupg:+GNUPGHOME="$caller_gnupg"}
      ${caller_tty:+GPG_TTY="$caller_tty"})
    "${gpg_env[@]}" gpg --batch --list-secret-keys "$sign" >/dev/null 2>&1 ||
      fail "gpg has no secret key $sign to sign with"
    "${gpg_env[@]}" gpg --batch --armor --export-options export-minimal --export "$sign" >"$keys/key.asc"
  elif [ -n "$key" ]; then
    cp -- "$key" "$keys/key.asc"
    cp -- "$signature" "$keys/signature.asc"
  fi
  if [ -n "$sign$key" ]; then
    fpr=$(fingerprint "$keys/key.asc")
    [ -n "$fpr" ] || fail "no OpenPGP key in ${key:-the key that gpg exports for $sign}"
    [ -z "$sign" ] || [ "${fpr^^}" = "${sign^^}" ] ||
      fail "$sign is not the fingerprint of a primary key (gpg exports $fpr for it)"
  fi

  # What the builder works on, copied in: the commit's tree (or, for a dirty
  # release, the tracked files as they are), never the working tree, so
  # that no untracked file or hidden edit ships or is compiled in; and the
  # key. It reads them as one tar, and this shell reads what it made as
  # another, of regular files and folders alone.
  if [ -z "$changed" ]; then
    tree_of "$src" HEAD "$in/src"
  else
    git_plain -C "$src" ls-files -z | (cd "$src" && xargs -0 cp --parents -t "$in/src" --)
  fi
  tar -C "$in" --owner=0 --group=0 --numeric-owner -cf "$in.tar" .
  rm -rf "$in"
  out=$src/build/release
  stage=$out/stage
  rm -rf "$out"
  mkdir -p "$out/logs"
  # taken TAR: the builder's tar of regular files and folders alone, into
  # $out, as this shell's own files
  taken() {
    local odd
    [ "$(stat -c %s "$1")" -le $((1 << 30)) ] || fail "the build's results are larger than 1 GiB; dist/ is as it was"
    odd=$(tar -tvf "$1" | awk '$1 !~ /^[-d]/ { odd = odd " " $NF } END { print substr(odd, 2, 400) }')
    [ -z "$odd" ] || fail "the build's results hold what is no file or folder: $odd; dist/ is as it was"
    tar -xf "$1" -C "$out" --no-same-owner --no-same-permissions --no-overwrite-dir
  }

  # The build, as the first process of its own namespaces. The signals that
  # end a release are handed on to it; should this shell be killed outright,
  # its death kills unshare, and so the whole namespace. PHASE is "whole",
  # or "tarball": the source tarball alone, for the caller's gpg to sign
  # here, outside the sandbox, before the whole is made with that signature.
  # shellcheck disable=SC2317  # called by the traps
  hand_on() {
    local first
    # (a list of numbers, with no line feed at its end)
    first=$(cat "/proc/$sandbox/task/$sandbox/children" 2>/dev/null || true)
    [ -z "${first%% *}" ] || kill -"$1" "${first%% *}" 2>/dev/null || true
  }
  built() {  # built PHASE RESULTS_TAR
    local status
    (cd / && exec "${builder[@]}" setpriv --pdeathsig KILL -- unshare "${ns[@]}" -- env -i PATH="$PATH" TZ=UTC \
      LC_ALL=C.UTF-8 HOME=/tmp/home /bin/bash --noprofile --norc -- /dev/fd/5 --inside "${fpr-}" "$1" \
      3<"$in.tar" 4>"$2" 5<"$src/release/make.sh" 9>&-) &
    sandbox=$!
    trap 'hand_on TERM' TERM
    trap 'hand_on HUP' HUP
    trap 'hand_on INT' INT
    while :; do
      status=0
      wait "$sandbox" || status=$?
      kill -0 "$sandbox" 2>/dev/null || break
    done
    trap - TERM HUP INT
    # (what a failed build made: its logs, where they can be taken)
    if [ "$status" -ne 0 ]; then (taken "$2") 2>/dev/null || true; exit "$status"; fi
    taken "$2"
  }
  if [ -n "$sign" ]; then
    built tarball "$src/build/.release/tarball.tar"
    made=$(find "$stage" -maxdepth 1 -type f -name 'elapsed-*.tar.gz' -printf '%f\n')
    [[ $made =~ ^elapsed-[0-9.]+\.tar\.gz$ ]] || fail "the build made no source tarball to sign; dist/ is as it was"
    "${gpg_env[@]}" gpg --batch --yes --local-user "$sign!" --armor --detach-sign --output "$out/$made.asc" \
      "$stage/$made" || fail "gpg could not sign $made; dist/ is as it was"
    mv "$stage/$made" "$out/$made"
    # The whole, with that signature given: the tarball made again is the
    # one signed, byte for byte.
    mkdir -p "$in/keys"
    cp "$out/$made.asc" "$in/keys/signature.asc"
    tar -C "$in" --owner=0 --group=0 --numeric-owner -rf "$in.tar" ./keys/signature.asc
    rm -rf "$in"
    signed_tarball=$out/$made
    rm -rf "$stage" "$out/facts"
    built whole "$src/build/.release/out.tar"
    cmp -s "$signed_tarball" "$stage/$made" || fail "the source tarball made again is not the one signed; dist/ is as it was"
    rm -f "$signed_tarball" "$signed_tarball.asc"
  else
    built whole "$src/build/.release/out.tar"
  fi
  rm -f "$in.tar" "$src/build/.release/out.tar" "$src/build/.release/tarball.tar"

  # (read as text of its form: the builder wrote it)
  version=$(sed -n '/^version=[0-9.]*$/{s/^version=//p;q;}' "$out/facts/release.env")
  date=$(sed -n '/^date=[0-9-]*$/{s/^date=//p;q;}' "$out/facts/release.env")
  if [ -n "$sign" ]; then
    "${gpg_env[@]}" gpg --batch --yes --local-user "$sign!" --armor --detach-sign \
      --output "$stage/SHA256SUMS.asc" "$stage/SHA256SUMS" || fail "gpg could not sign SHA256SUMS; dist/ is as it was"
    signed="signed by $sign"
  else
    signed="not signed (--sign FINGERPRINT signs it)"
  fi
  bash "$src/release/publish.sh" "$stage" "$src/dist"
  echo "release $version of $date: $(($(wc -l <"$src/dist/SHA256SUMS"))) artifacts and SHA256SUMS in $src/dist, $signed"
  exit 0
fi

# Inside the sandbox, as its first process, as the builder: root of its
# own user namespace. Its input is a tar on descriptor 3, and whatever it
# made, failed or not, goes out as a tar on descriptor 4.
[ "$$" -eq 1 ] || fail "--inside is the release's own sandbox: run bash release/make.sh"
fpr=$2 phase=$3
# A fresh /tmp, holding the tree as src, the home and every scratch file.
mount -t tmpfs -o mode=1777 elapsed-release /tmp
mkdir /tmp/in /tmp/home
chmod 700 /tmp/home
tar -xf - -C /tmp/in <&3
exec 3<&-
mv /tmp/in/src /tmp/src
# (the tree as given, for the source tarball; the key and the signature
# where the recipes' configure reads them)
cp -a /tmp/src /tmp/tree
mkdir -p /tmp/src/build/.release
cp -a /tmp/in/keys/. /tmp/src/build/.release/
src=/tmp/src
cd "$src"
# shellcheck source=tests/common.sh
. "$src/tests/common.sh"
# None of what the machine adds to the distribution's files here.
machine_hidden
table=$(architectures deb triple qemu rpm)
archs=()
while IFS=$'\t' read -r deb _; do archs+=("$deb"); done <<<"$table"
how=""
[ ! -f "$src/build/.release/signature.asc" ] || how=given
[ -z "$fpr" ] || [ "$phase" = whole ] || how=asked

out=$src/build/release
stage=$out/stage
# Each job is a process group of its own, named for what it makes.
set -m
finish() {
  local status=$?
  case $status in
    0) ;;
    129 | 130 | 143)
      echo "release: stopped by SIG$(kill -l $((status - 128))); every job it started is ended; dist/ is as it was" >&2 ;;
    *) echo "release: failed; dist/ is as it was" >&2 ;;
  esac
  # What it made, out as a tar, of regular files and folders alone.
  [ ! -d "$out" ] || (cd "$out" && find stage facts logs -maxdepth 0 -print0 2>/dev/null |
    xargs -0r tar --owner=0 --group=0 --numeric-owner -cf - --) >&4 || true
  # This is the namespace's first process: as it ends, the kernel ends
  # every other.
  exit $status
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
rm -rf "$out"
mkdir -p "$out/logs" "$stage"

# The source, under one top folder: the tree given.
tree=$out/source/elapsed
mkdir -p "$out/source"
mv /tmp/tree "$tree"
# The version and the day come from CMakeLists.txt, and the recipes (RPM,
# Debian, Arch) from the project's facts and the signing key, through a
# configure of the release preset.
keyed=()
[ -z "$fpr" ] || keyed=(-DELAPSED_SIGNING_KEY="$src/build/.release/key.asc" -DELAPSED_SIGNING_FINGERPRINT="$fpr")
(cd "$tree" && cmake --preset release -B "$out/facts" "${keyed[@]}") >"$out/logs/facts.log"
# shellcheck disable=SC1091  # release.env is made by the release preset's configure
. "$out/facts/release.env"
export SOURCE_DATE_EPOCH=$epoch
# A folder as one top folder in a tarball, every entry in the same order,
# with the same owner, modes and time, wherever and by whomever it was made.
pack() {  # pack TARBALL PARENT NAME
  tar -C "$2" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mode='a+rX,u+w,go-w' --mtime="@$epoch" -cf - "$3" | gzip -9n >"$1"
}

# One architecture, from the release preset: the static program, which
# needs no library, so that its package installs on every release of every
# distribution of its family, and its tarball runs on any Linux.
build() {  # build ARCH
  local arch=$1 tc=() dir=$out/$1 name strip
  cd "$tree"
  [ "$arch" = amd64 ] ||
    tc=(-DCMAKE_TOOLCHAIN_FILE="$tree/cmake/toolchains/linux.cmake" -DELAPSED_ARCH="$arch")
  cmake --preset release -B "$dir" "${tc[@]}" -DELAPSED_STATIC=ON
  # A static program that calls into the C library's name service or
  # locale loading would need the shared C library after all; the linker
  # warns of that, and none may be given.
  cmake --build "$dir" -j 4 2>&1 | tee "$dir/link.log"
  if grep -q 'statically linked applications requires at runtime' "$dir/link.log"; then
    echo "the static program for $arch needs the shared C library"; return 1
  fi
  # CPack counts each folder's own size into Installed-Size, and that size
  # is the file system's: packed in the sandbox's tmpfs, the package is the
  # same wherever the clone is.
  (cd "$dir" && cpack -G DEB -B "/tmp/packages-$arch")
  cp "/tmp/packages-$arch"/*.deb "$stage/"

  name=elapsed-$version-linux-$arch
  strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$dir/CMakeCache.txt")
  mkdir -p "$dir/tree/$name"
  "$strip" -o "$dir/tree/$name/elapsed" "$dir/elapsed"
  # With the notice of what is linked in, and the licence that asks for it.
  cp "$tree/elapsed.1" "$tree/README.md" "$tree/LICENSE" "$dir/NOTICE" "$dir/tree/$name/"
  cp /usr/share/common-licenses/LGPL-2.1 "$dir/tree/$name/"
  pack "$stage/$name.tar.gz" "$dir/tree" "$name"
}
# The RPM of one architecture, as a packager builds it: from the source
# tarball and the RPM recipe inside it, with rpm's own steps (its debuginfo
# too, which strips the program), and everything linked in (--with static)
# so that one RPM serves every RPM distribution and release, its licence
# where Fedora keeps it (/usr/share/licenses/elapsed); this machine's also
# gives the source RPM, with the tarball's signature and the key where the
# release is signed, and runs the tests of its %check. No build host, no
# time but the release day, and no build-id links, which would clash with a
# distribution's own package.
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
  args+=(--nodeps --with static --define "_buildhost reproducible"
    --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1"
    --define "_build_id_links none" --define "packager $contact" --define "_smp_mflags -j4"
    --define "elapsed_debuginfo 1" --define "_enable_debug_packages 1" --define "_docdir_fmt %%{NAME}")
  # rpmbuild takes no path with a space, and the packages record the folders
  # they were built in: every release builds at the same path, the top of a
  # /tmp of its own for each architecture, a fresh tmpfs in a mount
  # namespace of its own. The source tarball goes in on descriptor 3 and the
  # packages come out as a tar on standard output.
  mkdir -p "$out/rpm-$1"
  # Where the release is signed, the recipe's own sources go beside the
  # tarball: its signature and the key (descriptors 4 and 5).
  local signature=/dev/null key=/dev/null
  if [ -n "$how" ]; then signature=$stage/elapsed-$version.tar.gz.asc key=$src/build/.release/key.asc; fi
  unshare -m bash "$src/release/rpmbuild.sh" "$1" "elapsed-$version.tar.gz" "${fpr:+gpgkey-$fpr.asc}" "${args[@]}" \
    3<"$stage/elapsed-$version.tar.gz" 4<"$signature" 5<"$key" | tar -xf - -C "$out/rpm-$1"
  # The package itself: its debuginfo package is not for users.
  cp "$out/rpm-$1/RPMS/$2/elapsed-$version-1.$2.rpm" "$stage/"
  [ "$1" != amd64 ] || cp "$out/rpm-$1"/SRPMS/*.src.rpm "$stage/"
}
windows() {
  cd "$tree"
  cmake --preset windows -B "$out/windows" -DBUILD_TESTING=OFF
  cmake --build "$out/windows" -j 4
  # Each entry of a ZIP records its owner: root's, as here.
  (cd "$out/windows" && cpack -G ZIP -B "$out/windows/packages")
  cp "$out"/windows/packages/*.zip "$stage/"
}

# The source tarball: that tree and the RPM recipe made from it. All else
# is built from it, unpacked.
mv "$tree" "$out/source/elapsed-$version"
cp "$out/facts/rpm/"* "$out/source/elapsed-$version/"
pack "$stage/elapsed-$version.tar.gz" "$out/source" "elapsed-$version"
# The key that signs it, named for its fingerprint, as the RPM recipe and
# the README's steps name it: a user checks that name against the
# fingerprint that the project publishes.
[ -z "$how" ] || cp "$src/build/.release/key.asc" "$stage/gpgkey-$fpr.asc"
# Its signature: the one given; else, with a key, the tarball alone is
# made this time, for the caller's gpg to sign.
case $how in
  asked) exit 0 ;;
  given) cp "$src/build/.release/signature.asc" "$stage/elapsed-$version.tar.gz.asc" ;;
esac
mkdir -p "$out/src"
tar -xzf "$stage/elapsed-$version.tar.gz" -C "$out/src"
tree=$out/src/elapsed-$version

# The Debian source package: that tarball as its orig, byte for byte, and
# the debian/ that the build made from the project's facts (dpkg-source
# dates, orders and owns its entries as the release day, by name and
# root's).
deb_version=$(dpkg-parsechangelog -l "$out/facts/debian/changelog" -S Version)
mkdir -p "$out/dsc"
cp "$stage/elapsed-$version.tar.gz" "$out/dsc/elapsed_$version.orig.tar.gz"
[ -z "$how" ] || cp "$stage/elapsed-$version.tar.gz.asc" "$out/dsc/elapsed_$version.orig.tar.gz.asc"
tar -xzf "$stage/elapsed-$version.tar.gz" -C "$out/dsc"
cp -r "$out/facts/debian" "$out/dsc/elapsed-$version/"
(cd "$out/dsc" && dpkg-source -b "elapsed-$version") >"$out/logs/dsc.log" 2>&1 ||
  { cat "$out/logs/dsc.log" >&2; fail "dpkg-source could not make the source package"; }
cp "$out/dsc/elapsed_$version.orig.tar.gz" "$out/dsc/elapsed_$deb_version.debian.tar.xz" \
  "$out/dsc/elapsed_$deb_version.dsc" "$stage/"
[ -z "$how" ] || cp "$out/dsc/elapsed_$version.orig.tar.gz.asc" "$stage/"

# What the AUR takes: the PKGBUILD with the tarball's SHA-256, and the
# .SRCINFO that makepkg prints of it, in one folder. makepkg will not run as
# root, and runs as the builder mapped to nobody in a user namespace of its
# own. It reads a makepkg.conf of its own (none of this machine's).
aur=/tmp/aur/elapsed
w=/tmp/aur/work
mkdir -p "$aur" "$w"
sum=$(sha256sum <"$stage/elapsed-$version.tar.gz")
sed "s/SOURCE_SHA256/${sum%% *}/" "$out/facts/arch/PKGBUILD" >"$aur/PKGBUILD"
for setting in PKGEXT=.pkg.tar.gz SRCEXT=.src.tar.gz BUILDDIR="$w" PKGDEST="$w" SRCDEST="$w" \
  SRCPKGDEST="$w" LOGDEST="$w"; do
  printf '%s=%q\n' "${setting%%=*}" "${setting#*=}"
done >/tmp/aur/makepkg.conf
chmod -R a+rX /tmp/aur
as_user=(unshare --user --map-user=65534 --map-group=65534)
(cd "$aur" && "${as_user[@]}" env HOME=/tmp/aur makepkg --config /tmp/aur/makepkg.conf --printsrcinfo) \
  >"$out/SRCINFO" 2>"$out/logs/srcinfo.log" ||
  { cat "$out/logs/srcinfo.log" >&2; fail "makepkg could not read the PKGBUILD"; }
cp "$out/SRCINFO" "$aur/.SRCINFO"
pack "$stage/elapsed-$version-aur.tar.gz" /tmp/aur elapsed

declare -A job
for arch in "${archs[@]}"; do
  build "$arch" >>"$out/logs/$arch.log" 2>&1 &
  job[$arch]=$!
done
windows >"$out/logs/windows.log" 2>&1 &
job[windows]=$!
while IFS=$'\t' read -r deb tri _ rpm_arch; do
  [ "$rpm_arch" != - ] || continue
  rpm "$deb" "$rpm_arch" "$tri" >"$out/logs/rpm-$deb.log" 2>&1 &
  job[rpm-$deb]=$!
done <<<"$table"

# The first job to fail ends the release, and with it every other job.
declare -A name_of
for what in "${!job[@]}"; do name_of[${job[$what]}]=$what; done
while [ ${#name_of[@]} -gt 0 ]; do
  done_pid=""
  if ! wait -n -p done_pid "${!name_of[@]}"; then
    what=${name_of[$done_pid]}
    echo "release: $what failed:"; tail -n 30 "$out/logs/$what.log"
    exit 1
  fi
  unset "name_of[$done_pid]"
done

# What every package holds, checked before anything is published.
bash "$src/tests/contents.sh" release "$stage" "$out/facts" >"$out/logs/contents.log" 2>&1 ||
  { cat "$out/logs/contents.log" >&2; fail "the artifacts do not hold what they should"; }
(cd "$stage" && sha256sum -- * >"$out/SHA256SUMS")
mv "$out/SHA256SUMS" "$stage/SHA256SUMS"
