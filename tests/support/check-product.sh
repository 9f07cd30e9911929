#!/usr/bin/env bash
# Checks a built marklaunch.exe: a console program for the expected machine that imports only
# Windows' own DLLs, nothing of the compiler's runtime. Prints what it found and the size.
#   check-product.sh OBJDUMP EXE ARCH      (ARCH: i686 or x86_64)
set -euo pipefail
objdump=$1 exe=$2 arch=$3

headers=$("$objdump" -p "$exe")
failed=0
expect() {  # expect DESCRIPTION PATTERN
    if grep -qE "$2" <<<"$headers"; then
        echo "ok: $1"
    else
        echo "FAILED: $1"
        failed=1
    fi
}

case "$arch" in
    i686) expect "PE32 for i386" 'file format pei-i386' && expect "32-bit optional header" '^Magic[[:space:]]+010b' ;;
    x86_64) expect "PE32+ for x86-64" 'file format pei-x86-64' ;;
    *) echo "unknown architecture $arch"; exit 2 ;;
esac
expect "console subsystem" '^Subsystem[[:space:]]+00000003'

allowed='^(kernel32|user32|ole32|msvcrt)\.dll$'
while read -r dll; do
    if grep -qiE "$allowed" <<<"$dll"; then
        echo "ok: imports $dll"
    else
        echo "FAILED: imports $dll, which is not one of Windows' own DLLs"
        failed=1
    fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")

echo "size: $(stat -c %s "$exe") bytes ($exe)"
exit $failed
