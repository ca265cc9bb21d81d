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
# shellcheck source=tests/common.sh
. "$(dirname "$0")/common.sh"
lacks=$(find "$root" | absent "$1/installed.txt" "$root/")
[ -z "$lacks" ] || { echo "not installed: $lacks"; exit 1; }

"$(dirname "$0")/smoke.sh" "$root/bin/elapsed"
page=$(MANPATH="$root/share/man" man -w elapsed)
[ "$page" = "$root/share/man/man1/elapsed.1.gz" ] || { echo "man found '$page'"; exit 1; }
echo "installed, and man finds the page: $(tr '\n' ' ' <"$1/installed.txt")"
