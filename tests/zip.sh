#!/usr/bin/env bash
# Builds the Windows ZIP from the build folder and checks what a Windows
# user gets: what the ZIP holds (contents.sh: one folder with the program,
# a README.txt and a LICENSE.txt with CRLF line ends, in a fixed order);
# a program that needs no DLL beyond the system's own, imports only
# functions that the Windows version in its header has, carries its version
# resource, and stores no zeroed buffers in the file.
# Usage: zip.sh BUILD_DIR VERSION DESCRIPTION
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
bad() { echo "$*"; exit 1; }

(cd "$out" && cpack -G ZIP --config "$1/CPackConfig.cmake" -B "$out" >/dev/null)
zip="$out/elapsed-$2-windows-x86_64.zip"
[ -f "$zip" ] || bad "no $(basename "$zip"): $(ls "$out")"
"$(dirname "$0")/contents.sh" zip "$zip" "$2"
top=elapsed-$2-windows-x86_64
unzip -q "$zip" -d "$out/x"

exe="$out/x/$top/elapsed.exe"
info=$(x86_64-w64-mingw32-objdump -p "$exe")
dlls=$(sed -nE 's/.*DLL Name: //p' <<<"$info" | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || bad "elapsed.exe needs: $dlls"
# Windows XP x64 / Server 2003 (5.2), and every KERNEL32 function it
# imports is there (a new import has to be checked against that version and
# added here).
for field in MajorOSystemVersion:5 MinorOSystemVersion:2 MajorSubsystemVersion:5 MinorSubsystemVersion:2; do
  grep -qE "^${field%%:*}\s+${field##*:}$" <<<"$info" || bad "elapsed.exe: $(grep "${field%%:*}" <<<"$info")"
done
known="CloseHandle CreateSemaphoreW DeleteCriticalSection EnterCriticalSection
FillConsoleOutputAttribute FillConsoleOutputCharacterA FormatMessageW GetConsoleMode
GetConsoleScreenBufferInfo GetCurrentThreadId GetFileType GetLastError GetModuleHandleW
GetProcAddress GetStartupInfoA GetStdHandle InitializeCriticalSection IsDBCSLeadByteEx
LeaveCriticalSection LoadLibraryW MultiByteToWideChar PeekNamedPipe RaiseException ReadFile
ReleaseSemaphore RtlCaptureContext RtlLookupFunctionEntry RtlUnwindEx RtlVirtualUnwind
SetConsoleCursorPosition SetConsoleMode SetConsoleWindowInfo SetFilePointerEx SetLastError
SetUnhandledExceptionFilter Sleep TlsAlloc TlsFree TlsGetValue TlsSetValue VirtualProtect
VirtualQuery WaitForSingleObject WideCharToMultiByte WriteConsoleW WriteFile __C_specific_handler"
imports=$(awk '/DLL Name:/ {dll = $3; next} /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ && dll == "KERNEL32.dll" {print $NF}' <<<"$info" | sort)
[ -n "$imports" ] || bad "no imports read from elapsed.exe"
extra=$(comm -23 <(echo "$imports") <(tr ' ' '\n' <<<"$known" | sort))
[ -z "$extra" ] || bad "elapsed.exe imports functions not checked against Windows 5.2: $extra"

texts=$(strings -el "$exe")
grep -qxF "$2" <<<"$texts" || bad "elapsed.exe has no version resource for $2"
grep -qxF "$3" <<<"$texts" ||
  bad "elapsed.exe has no file description"
# The 128 KiB of buffers belong in .bss, which takes no room in the file.
data=$(x86_64-w64-mingw32-objdump -h "$exe" | awk '$2 == ".data" {print $3}')
data=$((16#$data))
[ "$data" -lt 65536 ] || bad "elapsed.exe stores $data bytes of .data"
echo "$(basename "$zip"): $(zipinfo -1 "$zip" | tr '\n' ' '); elapsed.exe needs only $dlls, Windows 5.2, version $2, $data bytes of .data"
