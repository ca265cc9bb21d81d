#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what a user gets:
# the program, which answers a piped session, and its manual page, which
# man finds.
# Usage: install.sh BUILD_DIR
set -euo pipefail
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR="$dest" cmake --install "$1" --prefix /opt/elapsed >/dev/null
root="$dest/opt/elapsed"
for f in bin/elapsed share/man/man1/elapsed.1.gz share/doc/elapsed/copyright \
         share/doc/elapsed/changelog.gz; do
  [ -e "$root/$f" ] || { echo "not installed: $f"; exit 1; }
done

out=$(printf '17:30\n9:15\nq\n' | "$root/bin/elapsed")
want='Elapsed time is : 8.250, running total is 8.250'
grep -qxF "$want" <<<"$out" || { echo "installed program did not answer: $out"; exit 1; }
page=$(MANPATH="$root/share/man" man -w elapsed)
[ "$page" = "$root/share/man/man1/elapsed.1.gz" ] || { echo "man found '$page'"; exit 1; }
echo "installed: bin/elapsed, the manual page (man finds it), copyright, changelog"
