#!/usr/bin/env bash
# Builds the Windows ZIP from the build folder and checks what it holds: the
# program, which needs no DLL beyond the system's own, the README and the
# licence.
# Usage: zip.sh BUILD_DIR VERSION
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

(cd "$out" && cpack -G ZIP --config "$1/CPackConfig.cmake" -B "$out" >/dev/null)
zip="$out/elapsed-$2-windows-x86_64.zip"
[ -f "$zip" ] || { echo "no $(basename "$zip"):"; ls "$out"; exit 1; }
names=$(zipinfo -1 "$zip" | sort | tr '\n' ' ')
[ "$names" = "LICENSE README.md elapsed.exe " ] || { echo "the ZIP holds: $names"; exit 1; }
unzip -q "$zip" elapsed.exe -d "$out/x"
dlls=$(x86_64-w64-mingw32-objdump -p "$out/x/elapsed.exe" | sed -nE 's/.*DLL Name: //p' | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || { echo "elapsed.exe needs: $dlls"; exit 1; }
echo "$(basename "$zip"): $names; elapsed.exe needs only $dlls"
