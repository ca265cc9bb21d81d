#!/usr/bin/env bash
# What each artifact holds, read from its listing and its headers alone:
# nothing is unpacked to disk and nothing in it is run. The one check of
# each kind, used on a build folder's packages (the shipping tests), by the
# release before it publishes, and by the release check.
# Usage: contents.sh deb FILE ARCH INSTALLED LINK     a Debian package
#        contents.sh rpm FILE INSTALLED               a binary RPM
#        contents.sh srpm FILE VERSION                the release's source RPM
#        contents.sh zip FILE VERSION                 the Windows ZIP
#        contents.sh tarball FILE TOP [NAME...]       a tarball: one folder
#                                                     TOP, and where NAMEs
#                                                     are given, those alone
#        contents.sh release DIR FACTS                every artifact in DIR
#                                                     of the release whose
#                                                     facts configure is FACTS
# INSTALLED is installed.txt, the files that a build with Debian's files
# installs; LINK is how the program was linked: shared, runtime (the C++
# runtime linked in) or static (everything: the release's packages). A
# failure names the artifact and what is wrong with it.
# shellcheck disable=SC2154  # version and date come from the release's release.env
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bad() { echo "$name: $*"; exit 1; }
# The folders and files of a package: 0755 and 0644 (0755 for programs).
modes='^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$'

deb() {  # deb FILE ARCH INSTALLED LINK
  local info contents control fields odd files depends size
  info=$(dpkg-deb --info "$1" 2>&1) || bad "damaged: $info"
  contents=$(dpkg-deb --contents "$1" 2>&1) || bad "damaged: $contents"
  # No script that runs as it is installed or removed, no trigger.
  control=$(dpkg-deb --ctrl-tarfile "$1" | tar -t | sort | tr '\n' ' ')
  [ "$control" = "./control ./md5sums " ] || bad "holds other control files than ours: $control"
  # The fields CPack writes, and no other (no Recommends, Conflicts,
  # Replaces, Provides, Breaks ...); a static program depends on nothing.
  fields=$(dpkg-deb -f "$1" | sed -n 's/^\([A-Za-z-]*\):.*/\1/p' | sort | tr '\n' ' ')
  local want="Architecture Depends Description Homepage Installed-Size Maintainer Package Priority Section Version "
  # A static program's: no Depends, and the Debian sources of what is
  # linked into it, with their licences in the copyright file.
  [ "$4" != static ] || want="Architecture Built-Using Description Homepage Installed-Size Maintainer Package Priority Section Source Version "
  [ "$fields" = "$want" ] || bad "has the control fields $fields"
  if [ "$4" = static ]; then
    [[ $(dpkg-deb -f "$1" Built-Using) =~ ^[a-z0-9.+-]+\ \(=\ [^\)]+\)(,\ [a-z0-9.+-]+\ \(=\ [^\)]+\))*$ ]] ||
      bad "names no Debian sources of what is linked in: Built-Using: $(dpkg-deb -f "$1" Built-Using)"
    # (a cross build's C library comes from cross-toolchain-base)
    [ "$2" != "$(dpkg --print-architecture)" ] || [[ $(dpkg-deb -f "$1" Built-Using) == *"glibc (= "* ]] ||
      bad "does not name glibc in Built-Using: $(dpkg-deb -f "$1" Built-Using)"
    local copyright
    copyright=$(dpkg-deb --fsys-tarfile "$1" | tar -xOf - ./usr/share/doc/elapsed/copyright)
    for text in 'GNU C Library' 'License: LGPL-2.1+' 'License: GPL-3+ with GCC-exception-3.1 exception' \
      "$(dpkg-deb -f "$1" Built-Using)"; do
      grep -qF -- "$text" <<<"${copyright//$'\n '/ }" || bad "its copyright file does not say '$text'"
    done
  fi
  [ "$(dpkg-deb -f "$1" Package)" = elapsed ] || bad "is not the package elapsed"
  [ "$(dpkg-deb -f "$1" Architecture)" = "$2" ] || bad "is for $(dpkg-deb -f "$1" Architecture), not $2"
  [ "$(dpkg-deb -f "$1" Section)" = utils ] || bad "is not in the section utils"
  size=$(dpkg-deb -f "$1" Installed-Size)
  [ "$size" -gt 0 ] || bad "installs nothing (Installed-Size $size)"
  depends=$(dpkg-deb -f "$1" Depends)
  case $4 in
    runtime) [[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || bad "depends on more than the C library: '$depends'" ;;
    shared) [[ $depends == *libc6* ]] || bad "has no computed dependencies: '$depends'" ;;
  esac
  # Every file of an install, and no other, all root's; a static program
  # with lintian's note that it is static on purpose.
  files=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort)
  [ "$files" = "$({ sed 's,^,./usr/,' "$3"
    [ "$4" != static ] || echo ./usr/share/lintian/overrides/elapsed; } | sort -u)" ] ||
    bad "holds $(tr '\n' ' ' <<<"$files")"
  odd=$(awk -v m="$modes" '$1 !~ m || $2 != "root/root"' <<<"$contents")
  [ -z "$odd" ] || bad "holds $odd"
}

rpm_() {  # rpm_ FILE INSTALLED
  local odd files requires
  odd=$(rpm -K --nosignature "$1" 2>&1) || bad "damaged: $odd"
  # No scriptlet, trigger or file trigger; no file capability.
  odd=$(rpm -qp --scripts --triggers --filetriggers "$1" 2>/dev/null)
  [ -z "$odd" ] || bad "has scriptlets: $odd"
  odd=$(rpm -qp --qf '[%{FILECAPS}\n]' "$1" 2>/dev/null | grep -v '^$' || true)
  [ -z "$odd" ] || bad "gives files capabilities: $odd"
  # The static program needs nothing but rpm itself, and claims nothing of
  # another package's.
  requires=$(rpm -qp --requires "$1" 2>/dev/null | grep -vE '^rpmlib\(' || true)
  [ -z "$requires" ] || bad "requires $(tr '\n' ' ' <<<"$requires")"
  for what in obsoletes conflicts recommends suggests supplements enhances; do
    odd=$(rpm -qp --"$what" "$1" 2>/dev/null)
    [ -z "$odd" ] || bad "$what $odd"
  done
  odd=$(rpm -qp --provides "$1" 2>/dev/null | grep -vE '^elapsed(\(|$| )' || true)
  [ -z "$odd" ] || bad "provides $odd"
  # Every file of an install but Debian's own (its copyright file and
  # changelog, in the documents' folder), the licence and the README, each
  # in RPM's folder for it.
  files=$(rpm -qpl "$1" 2>/dev/null | sort)
  [ "$files" = "$({ grep -v '^share/doc/' "$2" | sed 's,^,/usr/,'; echo /usr/share/doc/elapsed
    echo /usr/share/doc/elapsed/README.md; echo /usr/share/licenses/elapsed
    echo /usr/share/licenses/elapsed/LICENSE; } | sort)" ] || bad "holds $(tr '\n' ' ' <<<"$files")"
  odd=$(rpm -qplv "$1" 2>/dev/null | awk -v m="$modes" '$1 !~ m || $3 != "root" || $4 != "root"')
  [ -z "$odd" ] || bad "holds $odd"
}

srpm() {  # srpm FILE VERSION [KEY_NAME]
  local odd want="elapsed-$2.tar.gz elapsed.spec "
  odd=$(rpm -K --nosignature "$1" 2>&1) || bad "damaged: $odd"
  # A signed release's: the tarball's signature and the key, as the recipe
  # names them, so that rpm can check it wherever it is rebuilt.
  [ -z "${3-}" ] || want="elapsed-$2.tar.gz elapsed-$2.tar.gz.asc elapsed.spec $3 "
  [ "$(rpm -qpl "$1" 2>/dev/null | LC_ALL=C sort | tr '\n' ' ')" = "$want" ] ||
    bad "holds $(rpm -qpl "$1" 2>/dev/null | tr '\n' ' '), not $want"
  # What a rebuild that verifies needs, whichever rpm made it: dnf builddep
  # reads it from the header.
  local requires
  requires=$(rpm -qp --requires "$1" 2>/dev/null)
  [ -z "${3-}" ] || grep -qx 'gnupg2' <<<"$requires" || bad "requires no gnupg2: $(tr '\n' ' ' <<<"$requires")"
  # The release's, made --with static: the static runtimes it links in.
  for lib in glibc-static libstdc++-static; do
    grep -qx "$lib" <<<"$requires" || bad "requires no $lib: $(tr '\n' ' ' <<<"$requires")"
  done
}

zip() {  # zip FILE VERSION
  local top=elapsed-$2-windows-x86_64 names text lf crlf
  odd=$(unzip -tq "$1" 2>&1) || bad "damaged: $odd"
  # One folder named as the ZIP is, these files in this order (whatever the
  # file system's), and each a plain file: no link, nothing outside it.
  names=$(zipinfo -1 "$1" | tr '\n' ' ')
  [ "$names" = "$top/LICENSE.txt $top/NOTICE.txt $top/README.txt $top/elapsed.exe $top/mingw-w64.txt " ] ||
    bad "holds, in this order: $names"
  odd=$(zipinfo -l "$1" | awk 'NF >= 9 && $1 ~ /^[-dlrwxs]{10}$/ && $1 !~ /^-/')
  [ -z "$odd" ] || bad "holds what is not a plain file: $odd"
  for f in README.txt LICENSE.txt NOTICE.txt; do
    text=$(unzip -p "$1" "$top/$f")
    lf=$(tr -cd '\n' <<<"$text" | wc -c)
    crlf=$(grep -c $'\r$' <<<"$text" || true)
    # ($(...) takes the last line feed away, and <<< puts it back)
    { [ "$lf" -gt 1 ] && [ "$crlf" -eq "$lf" ]; } || bad "$f: $crlf of $lf lines end in CRLF"
    ! LC_ALL=C grep -q '[^ -~[:space:]]' <<<"$text" || bad "$f is not plain ASCII"
  done
  text=$(unzip -p "$1" "$top/README.txt")
  grep -qF "elapsed $2 for Windows" <<<"$text" || bad "README.txt names another version"
  # What is linked into the program, and the notices its licence asks for.
  text=$(unzip -p "$1" "$top/NOTICE.txt")
  grep -qF 'under ZPL-2.1' <<<"$text" || bad "NOTICE.txt does not name the mingw-w64 runtime"
  text=$(unzip -p "$1" "$top/mingw-w64.txt")
  grep -qF 'ZPL-2.1' <<<"$text" || bad "mingw-w64.txt holds no notice of the mingw-w64 runtime"
  crlf=$(grep -c $'\r$' <<<"$text" || true)
  [ "$crlf" -eq "$(tr -cd '\n' <<<"$text" | wc -c)" ] || bad "mingw-w64.txt: not every line ends in CRLF"
}

tarball() {  # tarball FILE TOP [NAME...]
  local file=$1 top=$2 listing all odd
  shift 2
  odd=$(gzip -t "$file" 2>&1) || bad "damaged: $odd"
  listing=$(tar -tvzf "$file")
  # Nothing after the end: a second archive would be listed past it.
  all=$(tar --ignore-zeros -tvzf "$file")
  [ "$all" = "$listing" ] || bad "holds more after its end"
  odd=$(awk -v top="$top" -v day="$date" -v m="$modes" '
    { mode = $1; path = $6 }
    path != top "/" && index(path, top "/") != 1 { print "outside " top "/: " path }
    $2 != "0/0" { print "not root'"'"'s: " path }
    $4 != day { print "not of " day ": " path }
    mode !~ m { print mode ": " path }' <<<"$listing")
  [ -z "$odd" ] || bad "$odd"
  # Each file's folder has an entry of its own.
  odd=$(awk '{ p = $6; if (p ~ /\/$/) dirs[p] = 1; else files[p] = 1 }
    END { for (f in files) { d = f; sub(/[^\/]*$/, "", d); if (!(d in dirs)) print d } }' <<<"$listing" |
    sort -u)
  [ -z "$odd" ] || bad "has no entry for $odd"
  if [ $# -gt 0 ]; then
    [ "$(tar -tzf "$file" | sort | tr '\n' ' ')" = "$(printf '%s\n' "$top/" "${@/#/$top/}" | sort | tr '\n' ' ')" ] ||
      bad "holds $(tar -tzf "$file" | tr '\n' ' ')"
  fi
}

# The member MEMBER of the tarball FILE (read to standard output) says TEXT.
notice() {  # notice FILE MEMBER TEXT
  local text
  text=$(tar -xzOf "$1" "$2") || bad "has no $2"
  grep -qF -- "$3" <<<"$text" || bad "$2 does not say '$3'"
}

release() {  # release DIR FACTS
  local dir=$1 facts=$2 deb rpm_arch table
  # shellcheck disable=SC1091  # release.env is made by the release's configure
  . "$facts/release.env"
  # shellcheck source=tests/common.sh
  . "$here/common.sh"
  table=$(architectures deb rpm)
  while IFS=$'\t' read -r deb rpm_arch; do
    name=elapsed_${version}_$deb.deb
    deb "$dir/$name" "$deb" "$facts/installed.txt" static
    name=elapsed-$version-linux-$deb.tar.gz
    tarball "$dir/$name" "elapsed-$version-linux-$deb" LICENSE LGPL-2.1 NOTICE README.md elapsed elapsed.1
    notice "$dir/$name" "elapsed-$version-linux-$deb/NOTICE" 'under LGPL-2.1-or-later'
    if [ "$rpm_arch" != - ]; then
      name=elapsed-$version-1.$rpm_arch.rpm
      rpm_ "$dir/$name" "$facts/installed.txt"
    fi
  done <<<"$table"
  name=elapsed-$version-1.src.rpm
  srpm "$dir/$name" "$version" "$(sed -n 's/^Source2: *//p' "$facts/rpm/elapsed.spec")"
  name=elapsed-$version-windows-x86_64.zip
  zip "$dir/$name" "$version"
  name=elapsed-$version.tar.gz
  tarball "$dir/$name" "elapsed-$version"
  name=elapsed-$version-aur.tar.gz
  tarball "$dir/$name" elapsed .SRCINFO PKGBUILD
  name=release
  echo "release $version: every package holds what it should"
}

kind=${1-}
[ $# -ge 2 ] || { sed -n 's/^# Usage: //p; s/^#        /        /p' "$0" | sed -n '1,7p' >&2; exit 2; }
shift
name=$(basename "$1")
date=""
case $kind in
  deb) deb "$@" ;;
  rpm) rpm_ "$@" ;;
  srpm) srpm "$@" ;;
  zip) zip "$@" ;;
  tarball) date=$(tar -tvzf "$1" | awk 'NR == 1 {print $4}'); tarball "$@" ;;
  release) release "$@" ;;
  *) echo "contents.sh: no kind $kind" >&2; exit 2 ;;
esac
