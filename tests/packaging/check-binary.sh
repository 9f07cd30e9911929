#!/usr/bin/env bash
# Checks the Linux launcher's file as its header states it: built for the expected processor,
# linked statically (no program interpreter, no dynamic section) and stripped (no symbol table).
#   check-binary.sh BINARY MACHINE    (MACHINE as readelf names it: X86-64, AArch64)
set -euo pipefail
binary=$1 machine=$2
fail() { echo "FAILED: $binary: $*"; exit 1; }

headers=$(readelf --file-header --program-headers --section-headers --wide "$binary")
found=$(grep -E '^ *Machine:' <<<"$headers" | sed 's/^ *Machine: *//')
[[ $found == *"$machine" ]] || fail "built for '$found', not $machine"
grep -Eq '^ *Type: *EXEC' <<<"$headers" || fail "not an executable: $(grep -E '^ *Type:' <<<"$headers")"
! grep -Eq '^ *INTERP ' <<<"$headers" || fail "names a program interpreter: it is not static"
! grep -Eq '^ *DYNAMIC ' <<<"$headers" || fail "has a dynamic section: it is not static"
! grep -Eq '\] \.symtab ' <<<"$headers" || fail "keeps its symbol table: it is not stripped"
echo "$binary: $found, static, stripped"
