#!/usr/bin/env bash
# The steps of .ci/debian.sh inside its mount namespace, where it hands
# them over (unshare -m): the layered root of the minimal SUITE, /proc and
# /dev, the network's resolver and the clone; then, as .ci/debian.sh says,
# the README's apt-get line as root and its two commands as a plain user,
# the release's package installed, and with CLANG, RPM and CME their
# builds and checks.
# Its settings come from .ci/debian.sh, in the environment: suite base work
# root cache src clone debs optional, and the README's lines apt0 cmd0 cmd1.
set -euo pipefail
: "${suite:?}" "${base:?}" "${work:?}" "${root:?}" "${cache:?}" "${src:?}" "${clone:?}" "${optional:?}"
: "${apt0:?}" "${cmd0:?}" "${cmd1:?}" "${debs?}"
# shellcheck source=tests/common.sh
. "$src/tests/common.sh"
apt=("$apt0")
cmds=("$cmd0" "$cmd1")
mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/over" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --bind "$cache/$suite.debs" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Each step is a command with its values as arguments, never pasted into a
# string for a shell; `env -C DIR` runs one in a folder. Only the README's
# own lines are handed to a shell, word for word.
as_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
# apt, which locks the downloaded packages that other runs of this suite
# share: one at a time.
as_apt() {
  flock "$cache/$suite.debs.lock" chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive "$@"
}
# The plain user: ids that no account or process of this machine has, so
# that no one else's process can reach the build (a fixed uid such as 1000
# is a real account on many machines); its account is in the layer above
# the minimal system alone, and goes with it.
new_builder || { echo "$suite: no ids are free for the plain user"; exit 1; }
user_ids=$builder_uid:$builder_gid
# apt-get install, into the log work/NAME.log (appended), whose end is
# shown where it fails: installed NAME PACKAGE...
installed() {
  local log=$work/$1.log
  shift
  as_apt apt-get install -y --no-install-recommends "$@" >>"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
}
as_user() {
  chroot --userspec="$user_ids" "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/user "$@"
}
# FILE with one character of its third line changed.
changed() {
  local line
  line=$(sed -n 3p "$1")
  if [ "${line:0:1}" = A ]; then sed -i '3s/^./B/' "$1"; else sed -i '3s/^./A/' "$1"; fi
}
# The .dsc DSC with the three sums and the size of its file FILE rewritten
# to match that file as it now is, as anyone can: the .dsc is not signed.
resum_dsc() {  # resum_dsc DSC FILE
  local path size md5 sha1 sha256
  path=$(dirname "$1")/$2
  size=$(stat -c %s "$path")
  md5=$(md5sum <"$path") sha1=$(sha1sum <"$path") sha256=$(sha256sum <"$path")
  awk -v f="$2" -v size="$size" -v md5="${md5%% *}" -v sha1="${sha1%% *}" -v sha256="${sha256%% *}" '
    NF == 3 && $3 == f { n = length($1); $0 = " " (n == 32 ? md5 : n == 40 ? sha1 : sha256) " " size " " f }
    { print }' "$1" >"$1.new"
  mv "$1.new" "$1"
}
# (-l: no entry in lastlog or faillog, sparse files as large as the id)
as_root groupadd -g "$builder_gid" user
as_root useradd -l -u "$builder_uid" -g "$builder_gid" -m user
mkdir -p "$root$(dirname "$clone")"
git clone -q "$src" "$root$clone"
chown -R "$user_ids" "$root/home/user"

echo "-- $suite: ${apt[0]# *}"
as_apt bash -ec "${apt[0]}" >"$work/apt.log" 2>&1 ||
  { tail -n 30 "$work/apt.log"; exit 1; }
for tool in cmake g++ groff; do as_root "$tool" --version | sed -n 1p; done  # sed reads it all: no SIGPIPE
before=$(ls -A "$root/tmp")
for i in 0 1; do
  echo "-- $suite: ${cmds[$i]# *}"
  as_user env -C "$clone" bash -ec "${cmds[$i]}" </dev/null >"$work/cmd$i.log" 2>&1 ||
    { tail -n 60 "$work/cmd$i.log"; exit 1; }
done
echo "$suite: $(grep -E '[0-9]+% tests passed' "$work/cmd1.log")"
# This release's compiler finds nothing to warn of.
! grep -h 'warning:' "$work/cmd0.log" "$work/cmd1.log" || { echo "$suite: the build warned"; exit 1; }
# Every skipped test names its tool, and each tool is one the README calls
# optional.
log="$root$clone/build/Testing/Temporary/LastTest.log"
skips=$(grep -cE '[0-9]+ - [a-z_.]+ \(Skipped\)' "$work/cmd1.log" || true)
named=$(grep -c '^skipped: not installed:' "$log" || true)
[ "$skips" = "$named" ] || { echo "$suite: $skips tests skipped, $named naming a tool"; exit 1; }
for tool in $(sed -n 's/^skipped: not installed://p' "$log" | tr ' ' '\n' | sort -u); do
  case " $optional " in *" $tool "*) ;; *) echo "$suite: a test was skipped for $tool"; exit 1 ;; esac
done
# With CLANG=N, the same suite (memcheck aside) built by that release's
# clang N with warnings as errors.
if [ -n "${CLANG:-}" ]; then
  installed clang-install "clang-$CLANG"
  as_root clang++-"$CLANG" --version | sed -n 1p  # sed reads it all: no SIGPIPE
  as_user bash "$clone/.ci/clang-suite.sh" "$CLANG" </dev/null >"$work/clang.log" 2>&1 ||
    { tail -n 60 "$work/clang.log"; exit 1; }
  echo "$suite, clang $CLANG: $(grep -E 'tests passed' "$work/clang.log")"
fi
[ "$(ls -A "$root/tmp")" = "$before" ] ||
  { echo "$suite: the tests left in /tmp:"; ls -A "$root/tmp"; exit 1; }

if [ -n "$debs" ]; then
  deb=$(cd "$debs" && ls elapsed_*_amd64.deb)
  mkdir -p "$root/root/debs"
  cp "$debs"/*.deb "$root/root/debs/"
  echo "-- $suite: apt-get install ./$deb"
  as_apt env -C /root/debs apt-get install -y "./$deb" >"$work/deb.log" 2>&1 || { tail -n 30 "$work/deb.log"; exit 1; }
  as_user sh "$clone/tests/smoke.sh" elapsed
  page=$(as_user env MANWIDTH=80 man -P cat elapsed 2>&1)
  grep -q 'elapsed-time calculator' <<<"$page" || { echo "$suite: man elapsed: $page"; exit 1; }
  as_apt apt-get purge -y elapsed >"$work/purge.log" 2>&1 ||
    { tail -n 30 "$work/purge.log"; exit 1; }
  left=$(find "$root/usr" "$root/etc" "$root/var/lib/dpkg/info" -name '*elapsed*' 2>/dev/null)
  [ -z "$left" ] || { echo "$suite: apt-get purge elapsed left: $left"; exit 1; }
  echo "$suite: the release's package installs with apt, answers, shows its manual page, and purges to nothing"
  # This release's lintian reads the packages' overrides as they are meant.
  installed lintian-install lintian
  mkdir -p "$root/home/user/debs"
  cp "$debs"/*.deb "$root/home/user/debs/"
  chown -R "$user_ids" "$root/home/user/debs"
  as_user bash "$clone/tests/lintian.sh" /home/user/debs >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; exit 1; }
  echo "$suite: $(as_root lintian --version) finds nothing in the release's packages"
  if [ "${CME:-0}" = 1 ]; then
    installed cme-install cme libconfig-model-dpkg-perl
    dsc=$(cd "$debs" && ls elapsed_*.dsc)
    mkdir -p "$root/home/user/dsc"
    cp "$debs/$dsc" "$debs"/elapsed_*.orig.tar.gz* "$debs"/elapsed_*.debian.tar.xz "$root/home/user/dsc/"
    chown -R "$user_ids" "$root/home/user/dsc"
    as_user env -C /home/user/dsc dpkg-source -x "$dsc" elapsed >"$work/cme-dsc.log" 2>&1 ||
      { cat "$work/cme-dsc.log"; exit 1; }
    as_user env -C /home/user/dsc/elapsed cme check dpkg >"$work/cme.log" 2>&1 || { tail -n 30 "$work/cme.log"; exit 1; }
    # cme asks Debian's madison service for the versions of the build
    # dependencies; where it cannot reach it, it calls them unknown, which
    # says nothing of the package.
    said=$(grep -E "(Warning|Error) in '" "$work/cme.log" || true)
    note=""
    if grep -q 'cannot get data from madison' "$work/cme.log"; then
      said=$(grep -vE "Build-Depends:[0-9]+': package [a-z0-9.+-]+ is unknown" <<<"$said" || true)
      note=" (madison out of reach: the build dependencies' versions unchecked)"
    fi
    [ -z "$said" ] || { echo "$suite: cme check dpkg:"; cat "$work/cme.log"; exit 1; }
    echo "$suite: cme check dpkg finds nothing$note"
  fi
  # The README's steps for Debian's source package, word for word, in a
  # folder holding the files they name, its build dependencies installed as
  # it says: first its check of what was downloaded, then the build. They
  # refuse, unpacking nothing, a source package whose .dsc says another
  # signature of the tarball (its sums made to match, as anyone can: the
  # .dsc is not signed) or another build dependency.
  if [ "${DSC:-0}" = 1 ]; then
    dsc=$(cd "$debs" && ls elapsed_*.dsc)
    verify=$(readme_block "$src/README.md" '^gpg --dearmor')
    step=$(readme_block "$src/README.md" '^dpkg-source -x')
    [ -n "$verify" ] || { echo "$suite: the README has no check of what was downloaded (gpg --dearmor ...)"; exit 1; }
    [ -n "$step" ] || { echo "$suite: the README has no dpkg-source -x step"; exit 1; }
    installed gpg-install gnupg gpgv
    # The files that the step names, into /home/user/NAME.
    given() {
      mkdir -p "$root/home/user/$1"
      cp "$debs/$dsc" "$debs"/elapsed_*.orig.tar.gz "$debs"/elapsed_*.orig.tar.gz.asc "$debs"/elapsed_*.debian.tar.xz \
        "$debs/SHA256SUMS" "$debs/SHA256SUMS.asc" "$debs"/gpgkey-*.asc "$root/home/user/$1/"
      chown -R "$user_ids" "$root/home/user/$1"
    }
    # The check, then, where it passes, the step, as the user in /home/user/NAME.
    readme_steps() {
      as_user env -C "/home/user/$1" bash -c "$verify" </dev/null &&
        as_user env -C "/home/user/$1" bash -ec "$step" </dev/null
    }
    given source-package
    as_apt env -C /home/user/source-package apt-get build-dep -y "./$dsc" >"$work/build-dep.log" 2>&1 || { tail -n 30 "$work/build-dep.log"; exit 1; }
    readme_steps source-package >"$work/dpkg-buildpackage.log" 2>&1 || { tail -n 60 "$work/dpkg-buildpackage.log"; exit 1; }
    built=$(cd "$root/home/user/source-package" && ls elapsed_*.deb)
    echo "$suite: the README's source package steps made $built; $(grep -oE '[0-9]+% tests passed.*' "$work/dpkg-buildpackage.log" | sed -n 1p)"
    orig_asc=$(cd "$debs" && ls elapsed_*.orig.tar.gz.asc)
    for what in signature build-depends; do
      given "tampered-$what"
      case $what in
        signature) changed "$root/home/user/tampered-$what/$orig_asc"
                   resum_dsc "$root/home/user/tampered-$what/$dsc" "$orig_asc" ;;
        build-depends) sed -i 's/^Build-Depends: /Build-Depends: openssh-server, /' "$root/home/user/tampered-$what/$dsc" ;;
      esac
      if readme_steps "tampered-$what" >"$work/tampered-$what.log" 2>&1; then
        tail -n 20 "$work/tampered-$what.log"; echo "$suite: the README's source package steps took another $what"; exit 1
      fi
      grep -q 'refused: not the files that SHA256SUMS.asc signs' "$work/tampered-$what.log" ||
        { tail -n 20 "$work/tampered-$what.log"; echo "$suite: another $what was refused, but not for its signature"; exit 1; }
      left=$(find "$root/home/user/tampered-$what" -mindepth 1 -type d)
      [ -z "$left" ] || { echo "$suite: another $what was refused, but unpacked: $left"; exit 1; }
      echo "$suite: the README's source package steps refuse another $what: $(grep -E 'FAILED|refused' "$work/tampered-$what.log" | tr '\n' ' ')"
    done
  fi
  if [ "${RPM:-0}" = 1 ]; then
    installed rpm-install rpm debugedit elfutils gnupg gpgv
    # The README's step, word for word, in a folder holding the files it
    # names; Debian's packages stand for the recipe's build dependencies in
    # rpm's database (.ci/rpm-provides.specfile), and %gpgverify is Fedora's,
    # through a stand-in of the same arguments (.ci/gpgverify.sh).
    tarball=$(find "$debs" -maxdepth 1 -regextype egrep -regex '.*/elapsed-[0-9.]+\.tar\.gz' -printf '%f\n')
    [ "$(wc -l <<<"$tarball")" = 1 ] || { echo "$suite: not one source tarball in $debs: $tarball"; exit 1; }
    srpm=$(cd "$debs" && ls elapsed-*.src.rpm)
    keyname=$(tar -xzOf "$debs/$tarball" "${tarball%.tar.gz}/elapsed.spec" | sed -n 's/^Source2: *//p')
    [ -n "$keyname" ] || { echo "$suite: the recipe names no key (Source2): a signed release is needed"; exit 1; }
    given=$root/home/user/rpm-sources
    mkdir -p "$given"
    [ -f "$debs/$keyname" ] || { echo "$suite: the release holds no $keyname, the key that its recipe names"; exit 1; }
    cp "$debs/$tarball" "$debs/$tarball.asc" "$debs/$srpm" "$debs/$keyname" "$given/"
    chown -R "$user_ids" "$given"
    as_user rpmbuild -bb --quiet "$clone/.ci/rpm-provides.specfile" >"$work/rpm-provides.log" 2>&1 ||
      { tail -n 20 "$work/rpm-provides.log"; exit 1; }
    provides=$(find "$root/home/user/rpmbuild/RPMS" -name 'elapsed-ci-build-dependencies-*.rpm')
    as_root rpm -i --justdb --nodeps "${provides#"$root"}"
    rm -rf "$root/home/user/rpmbuild"
    # (where a macro's path has no space)
    cp "$src/.ci/gpgverify.sh" "$root/home/user/gpgverify.sh"
    chown "$user_ids" "$root/home/user/gpgverify.sh"
    printf '%%gpgverify %s\n' /home/user/gpgverify.sh >"$root/home/user/.rpmmacros"
    step=$(readme_block "$src/README.md" '^rpmbuild -ta')
    [ -n "$step" ] || { echo "$suite: the README has no rpmbuild -ta step"; exit 1; }
    as_user env -C /home/user/rpm-sources bash -ec "$step" </dev/null >"$work/rpmbuild.log" 2>&1 ||
      { tail -n 40 "$work/rpmbuild.log"; exit 1; }
    grep -q "gpgverify: a good signature of $tarball" "$work/rpmbuild.log" ||
      { tail -n 40 "$work/rpmbuild.log"; echo "$suite: rpmbuild -ta checked no signature"; exit 1; }
    # The release's source RPM, rebuilt where rpm verifies and where it
    # does not; and with another file's signature in its place, refused.
    as_user env -C /home/user/rpm-sources rpmbuild --rebuild "$srpm" </dev/null >"$work/rebuild.log" 2>&1 ||
      { tail -n 40 "$work/rebuild.log"; exit 1; }
    grep -q "gpgverify: a good signature of $tarball" "$work/rebuild.log" ||
      { tail -n 40 "$work/rebuild.log"; echo "$suite: rpmbuild --rebuild checked no signature"; exit 1; }
    mv "$root/home/user/.rpmmacros" "$root/home/user/rpmmacros.fedora"
    as_user env -C /home/user/rpm-sources rpmbuild --rebuild "$srpm" </dev/null >"$work/rebuild-plain.log" 2>&1 ||
      { tail -n 40 "$work/rebuild-plain.log"; exit 1; }
    mv "$root/home/user/rpmmacros.fedora" "$root/home/user/.rpmmacros"
    # (the key in the place of the signature: no signature of the tarball)
    as_user env -C /home/user/rpm-sources rpm -i "$srpm"
    as_user cp "/home/user/rpm-sources/$keyname" "/home/user/rpmbuild/SOURCES/$tarball.asc"
    if as_user rpmbuild -bp /home/user/rpmbuild/SPECS/elapsed.spec </dev/null >"$work/bad-signature.log" 2>&1; then
      tail -n 20 "$work/bad-signature.log"; echo "$suite: rpmbuild took a changed signature"; exit 1
    fi
    grep -q "gpgverify: $tarball.asc is no good signature of $tarball" "$work/bad-signature.log" ||
      { tail -n 20 "$work/bad-signature.log"; echo "$suite: rpmbuild failed, but not on the signature"; exit 1; }
    echo "$suite: rpmbuild --rebuild of $srpm passes with and without %gpgverify, and refuses a changed signature"
    rpms=$root/home/user/rpmbuild/RPMS
    debuginfo=$(find "$rpms" -name 'elapsed-debuginfo-*.rpm')
    [ -n "$debuginfo" ] || { echo "$suite: rpmbuild -ta made no debuginfo: $(find "$rpms" -name '*.rpm')"; exit 1; }
    # Read whole before it is matched: grep -q ending a pipe early would
    # kill rpm, still writing, under pipefail.
    listed=$(as_root rpm -qpl "${debuginfo#"$root"}")
    grep -q '/usr/lib/debug/.*\.debug$' <<<"$listed" ||
      { echo "$suite: the debuginfo package holds no debugging data: $listed"; exit 1; }
    echo "$suite: rpmbuild -ta with rpm $(as_root rpm --version | grep -oE '[0-9.]+$') made $(cd "$rpms" && find . -name '*.rpm' -printf '%f ')"
  fi
fi
