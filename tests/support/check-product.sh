#!/usr/bin/env bash
# Checks a built marklaunch.exe: a console program for the expected machine that imports only
# Windows' own DLLs, nothing of the compiler's runtime; its manifest and version information; no
# link time stamp and no build folder inside. Prints what it found and the size.
#   check-product.sh OBJDUMP WINDRES EXE ARCH VERSION SOURCE_DIR BINARY_DIR   (ARCH: i686, x86_64)
set -euo pipefail
objdump=$1 windres=$2 exe=$3 arch=$4 version=$5 source_dir=$6 binary_dir=$7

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

expect "no link time stamp" '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970'

headers=$("$windres" -i "$exe" -O rc)
expect "manifest: runs as invoker" 'requestedExecutionLevel level=""asInvoker""'
for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
          1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    expect "manifest: supported OS $os" "supportedOS Id=\"\"\\{$os\\}\"\""
done
if grep -qi "<activeCodePage" <<<"$headers"; then
    echo "FAILED: the manifest changes the active code page"
    failed=1
fi
expect "version: file version $version" "VALUE \"FileVersion\", \"$version\""
expect "version: product version $version" "VALUE \"ProductVersion\", \"$version\""
expect "version: original file name" 'VALUE "OriginalFilename", "marklaunch.exe"'

for folder in "$source_dir" "$binary_dir"; do
    if grep -qaF "$folder" "$exe"; then
        echo "FAILED: the exe holds the build path $folder"
        failed=1
    fi
done

echo "size: $(stat -c %s "$exe") bytes ($exe)"
exit $failed
