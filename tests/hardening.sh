#!/usr/bin/env bash
# The program carries what Debian's hardening flags put into a program:
# position independence, a stack protector, read-only relocations bound at
# start-up, and on x86-64 control-flow protection (the program's own code
# marks its branch targets; Debian's C runtime does not, so the ELF note
# that would say so for the whole file is not there).
# Usage: hardening.sh PROGRAM (not stripped)
set -euo pipefail
bad() { echo "$1"; exit 1; }
# Read whole before matching: grep -q ending a pipe early would fail it.
header=$(readelf -h "$1")
dynamic=$(readelf -d "$1")
segments=$(readelf -lW "$1")
symbols=$(readelf --dyn-syms -W "$1")
grep -qE 'Type: +DYN' <<<"$header" || bad "not position-independent"
grep -qE 'FLAGS_1.*PIE' <<<"$dynamic" || bad "not marked PIE"
grep -qE '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || bad "no immediate binding"
grep -q GNU_RELRO <<<"$segments" || bad "no RELRO segment"
grep -q __stack_chk_fail <<<"$symbols" || bad "no stack protector"
if grep -qE 'Machine: +Advanced Micro Devices X86-64' <<<"$header"; then
  code=$(objdump -d --no-show-raw-insn "$1")
  start=$(grep -A1 '<main>:' <<<"$code")
  grep -q endbr64 <<<"$start" || bad "no control-flow protection"
fi
echo "PIE, stack protector, full RELRO, immediate binding"
