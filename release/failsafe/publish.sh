#!/usr/bin/env bash
# The failsafe's publishing on odd file systems, in a mount namespace of its
# own (unshare -m, or -rm for a plain user): a tmpfs too small for the new
# release, and a dist that is itself a mount point. Each must fail, leaving
# the old release as it was, and say why in PUB/full.log and PUB/mount.log.
# Usage: publish.sh PUB PUBLISH_SH   (PUB/stage holds the new release)
set -euo pipefail
small=$1/small mounted=$1/mounted/dist publish=$2
mkdir -p "$small" "$mounted"
mount -t tmpfs -o size=128k tmpfs "$small"
mkdir "$small/dist" && echo old >"$small/dist/SHA256SUMS"
if bash "$publish" "$1/stage" "$small/dist" 2>"$1/full.log"; then echo "published on a full disk"; exit 1; fi
{ [ "$(ls -A "$small")" = dist ] && [ "$(cat "$small/dist/SHA256SUMS")" = old ]; } ||
  { echo "full: $(ls -A "$small" "$small/dist")"; exit 1; }
mount -t tmpfs tmpfs "$mounted" && echo old >"$mounted/SHA256SUMS"
if bash "$publish" "$1/stage" "$mounted" 2>"$1/mount.log"; then echo "replaced a mount point"; exit 1; fi
{ [ "$(ls -A "$mounted")" = SHA256SUMS ] && [ "$(cat "$mounted/SHA256SUMS")" = old ]; } ||
  { echo "mount point: $(ls -A "$mounted")"; exit 1; }
[ "$(ls -A "$1/mounted")" = dist ] || { echo "mount point: left $(ls -A "$1/mounted")"; exit 1; }
