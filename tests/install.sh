#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what a user gets:
# the program, which answers a piped session, and its manual page.
# Usage: install.sh BUILD_DIR
set -euo pipefail
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR="$dest" cmake --install "$1" --prefix /opt/elapsed >/dev/null
bin="$dest/opt/elapsed/bin/elapsed"
man="$dest/opt/elapsed/share/man/man1/elapsed.1"
[ -x "$bin" ] || { echo "not installed: $bin"; exit 1; }
[ -f "$man" ] || { echo "not installed: $man"; exit 1; }

out=$(printf '17:30\n9:15\nq\n' | "$bin")
want='Elapsed time is : 8.250, running total is 8.250'
grep -qxF "$want" <<<"$out" || { echo "installed program did not answer: $out"; exit 1; }
echo "installed: bin/elapsed, share/man/man1/elapsed.1; a piped session answers"
