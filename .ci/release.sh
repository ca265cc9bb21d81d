#!/usr/bin/env bash
# CI's release section, in a /tmp of its own (tests/private-tmp.sh), which
# it must leave as it found it: where
# releases once built their RPMs, another user lays traps (their recipe, a
# link where a lock was, a lock they hold); the release, signed with the
# run's key, must not touch them. Then the failsafe, whose first case is the
# check of that release.
# Usage: release.sh KEY OTHER_KEY E2E_DRIVER   (fingerprints; as root, in the clone)
set -euo pipefail
key=$1 other=$2 driver=$3
# That old path on purpose, and only in a /tmp made just now for this
# (tests/private-tmp.sh's), where no one else can hold it first.
[ "$(findmnt -n -o SOURCE /tmp)" = elapsed-tmp ] ||
  { echo "release.sh lays its traps in a /tmp of its own alone: run it through tests/private-tmp.sh"; exit 1; }
traps=/tmp/elapsed-rpmbuild
# shellcheck source=tests/common.sh
. tests/common.sh
as_nobody mkdir -p "$traps/arm64" "$traps/amd64"
as_nobody chmod -R 777 "$traps"
printf '%s\n' "%build" "touch $traps/owned" | as_nobody tee "$traps/arm64/elapsed.spec" >/dev/null
as_nobody ln -s /etc/passwd "$traps/arm64.lock"
as_nobody touch "$traps/amd64.lock"
before=$(find "$traps" -printf '%p %y %s %T@\n' | sort)
bash release/make.sh --sign "$key"
[ "$(find "$traps" -printf '%p %y %s %T@\n' | sort)" = "$before" ] || { echo "the traps in /tmp were touched"; exit 1; }
echo "the traps in /tmp were left as they were"
rm -rf "$traps"
bash release/failsafe.sh "$PWD" "$key" "$other" "$driver"
