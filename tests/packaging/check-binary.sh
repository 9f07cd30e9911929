#!/usr/bin/env bash
# Checks the Linux launcher's file as its header states it: built for the expected processor,
# linked against the shared C library as Debian links its programs (a program interpreter, a
# dynamic section needing libc.so.6) with the C++ runtime linked in (no libstdc++.so or
# libgcc_s.so needed: loading them was a quarter of a launch), position-independent, stripped (no symbol table); and built
# with Debian's hardening, as devscripts' hardening-check finds it: PIE, stack protector,
# fortified calls, read-only relocations, immediate binding. Control-flow protection is not asked
# for: this Debian release's dpkg-buildflags does not set it (nor stack clash protection, which
# hardening-check only reports).
#   check-binary.sh BINARY MACHINE    (MACHINE as readelf names it: X86-64, AArch64)
set -euo pipefail
binary=$1 machine=$2
fail() { echo "FAILED: $binary: $*"; exit 1; }

headers=$(readelf --file-header --program-headers --section-headers --dynamic --wide "$binary")
found=$(grep -E '^ *Machine:' <<<"$headers" | sed 's/^ *Machine: *//')
[[ $found == *"$machine" ]] || fail "built for '$found', not $machine"
grep -Eq '^ *Type: *DYN' <<<"$headers" ||
    fail "not position-independent: $(grep -E '^ *Type:' <<<"$headers")"
grep -Eq '^ *INTERP ' <<<"$headers" || fail "names no program interpreter: it is static"
grep -Eq '\(NEEDED\).*\[libc\.so\.6\]' <<<"$headers" || fail "does not use the shared C library"
! grep -Eq '\(NEEDED\).*\[(libstdc\+\+|libgcc_s)' <<<"$headers" ||
    fail "loads the shared C++ runtime, which is to be linked in"
! grep -Eq '\] \.symtab ' <<<"$headers" || fail "keeps its symbol table: it is not stripped"
echo "$binary: $found, position-independent, shared C library, stripped"

command -v hardening-check >/dev/null || fail "hardening-check is missing (Debian's devscripts)"
report=$(hardening-check --nocfprotection "$binary" 2>&1) || fail "hardening-check:"$'\n'"$report"
echo "$report"
