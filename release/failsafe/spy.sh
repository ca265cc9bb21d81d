#!/bin/sh
# A spy for the failsafe, copied under the name of each tool that unpacks
# an artifact or runs its program (dpkg-deb, rpm2cpio, cpio, unzip, wine,
# qemu-aarch64) into a folder put first in PATH: it records "TOOL UID" in
# the file uids beside it, then runs the real tool. As wine it also starts
# a job that leaves its session, as one of wine's own services can outlive
# wineserver -k.
here=$(cd "$(dirname "$0")" && pwd)
tool=$(basename "$0")
echo "$tool $(id -u)" >>"$here/uids"
if [ "$tool" = wine ]; then setsid sleep 600 </dev/null >/dev/null 2>&1 & fi
PATH=$(printf '%s' "$PATH" | tr ':' '\n' | grep -vxF "$here" | paste -sd: -)
exec "$tool" "$@"
