#!/usr/bin/env bash
# Checks a built marklaunch.exe or marklaunch-status.exe: a console program for the expected machine whose header names
# Windows XP as the oldest system, that imports only Windows' own DLLs, nothing of the compiler's
# runtime, and (the 32-bit product) only functions that Windows XP SP3 has; its manifest and
# version information; no link time stamp and no build folder inside. Prints what it found and the
# size.
#   check-product.sh OBJDUMP WINDRES EXE ARCH VERSION SOURCE_DIR BINARY_DIR   (ARCH: i686, x86_64)
set -euo pipefail
objdump=$1 windres=$2 exe=$3 arch=$4 version=$5 source_dir=$6 binary_dir=$7
xp_list=$source_dir/tests/support/xp-sp3-imports.txt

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

# A version pair of the optional header, as MAJOR.MINOR.
header_version() {  # header_version Subsystem|OSystem
    awk -v major="Major$1Version" -v minor="Minor$1Version" \
        '$1 == major { a = $2 } $1 == minor { b = $2 } END { print a "." b }' <<<"$headers"
}
expect_version() {  # expect_version DESCRIPTION Subsystem|OSystem EXPECTED
    local found
    found=$(header_version "$2")
    if [[ $found == "$3" ]]; then
        echo "ok: $1 $3"
    else
        echo "FAILED: $1 is $found, not $3: Windows XP's loader refuses an exe that asks for a newer system"
        failed=1
    fi
}

case "$arch" in
    i686) expect "PE32 for i386" 'file format pei-i386' && expect "32-bit optional header" '^Magic[[:space:]]+010b'
          xp_version=5.1 ;;
    x86_64) expect "PE32+ for x86-64" 'file format pei-x86-64'
            xp_version=5.2 ;;  # the x64 edition of XP
    *) echo "unknown architecture $arch"; exit 2 ;;
esac
expect "console subsystem" '^Subsystem[[:space:]]+00000003'
expect_version "subsystem version" Subsystem "$xp_version"
expect_version "operating system version" OSystem "$xp_version"

allowed='^(kernel32|user32|ole32|msvcrt)\.dll$'
while read -r dll; do
    if grep -qiE "$allowed" <<<"$dll"; then
        echo "ok: imports $dll"
    else
        echo "FAILED: imports $dll, which is not one of Windows' own DLLs"
        failed=1
    fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")

# Every imported function as "dll function", the DLL in lower case; "<none>" for one imported by
# ordinal only, which no list can vouch for.
imports() {
    awk '/^\tDLL Name: / { dll = tolower($3); next }
         dll != "" && /^\tvma:/ { next }
         dll != "" && NF == 0 { dll = ""; next }
         dll != "" { print dll, $3 }' <<<"$headers"
}

# The 32-bit exe is the one shipped to old systems: a single function that XP SP3 lacks keeps its
# loader from starting the exe at all. Delay-loaded imports would escape the list, so there are
# none. (The x86-64 build runs the tests and may use the thread runtime's newer calls.)
check_xp_imports() {
    local known count=0 dll function
    known=$(grep -vE '^[[:space:]]*(#|$)' "$xp_list")
    while read -r dll function; do
        count=$((count + 1))
        if [[ $function == "<none>" ]]; then
            echo "FAILED: imports a function of $dll by ordinal only: import it by name"
            failed=1
        elif ! grep -qxF "$dll $function" <<<"$known"; then
            echo "FAILED: imports $function from $dll, which is not on the list of functions that" \
                 "Windows XP SP3 has ($xp_list): confirm that Windows XP SP3 has it, then add it to" \
                 "the list"
            failed=1
        fi
    done < <(imports)
    if [[ $count -eq 0 ]]; then
        echo "FAILED: found no imports in the objdump output: the import check cannot read it"
        failed=1
    else
        echo "imports ($count functions):"
        imports | awk '$1 != dll { if (dll != "") print line; dll = $1; line = "  " dll ":" }
                       { line = line " " $2 } END { print line }'
        [[ $failed -ne 0 ]] || echo "ok: every import is on the Windows XP SP3 list"
    fi
    expect "no delay-loaded imports" '^Entry d 00000000 00000000 Delay Import Directory'
}
[[ $arch != i686 ]] || check_xp_imports

expect "no link time stamp" '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970'

headers=$("$windres" -i "$exe" -O rc)
expect "manifest: runs as invoker" 'requestedExecutionLevel level=""asInvoker""'
# Every Windows refuses to start an exe whose manifest's own version is not four numbers.
expect "manifest: four-part version" 'assemblyIdentity [^>]*version=""[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+""'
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
expect "version: original file name" "VALUE \"OriginalFilename\", \"$(basename "$exe")\""

for folder in "$source_dir" "$binary_dir"; do
    if grep -qaF "$folder" "$exe"; then
        echo "FAILED: the exe holds the build path $folder"
        failed=1
    fi
done

echo "size: $(stat -c %s "$exe") bytes ($exe)"
exit $failed
