#!/usr/bin/env bash
# Debian's own hardening-check agrees with hardening.sh on what it can see:
# PIE, the stack protector, read-only relocations and immediate binding.
# (Its "fortify" and "control flow" lines depend on what the C library's
# start-up files and the code's calls allow; hardening.sh says why.)
# Usage: hardening_check.sh PROGRAM
set -euo pipefail
report=$(hardening-check "$1" 2>&1 || true)
for want in "Position Independent Executable: yes" "Stack protected: yes" \
            "Read-only relocations: yes" "Immediate binding: yes"; do
  grep -qF "$want" <<<"$report" || { echo "hardening-check:"; echo "$report"; exit 1; }
done
echo "hardening-check: PIE, stack protected, read-only relocations, immediate binding"
