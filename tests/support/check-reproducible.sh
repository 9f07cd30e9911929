#!/usr/bin/env bash
# Builds marklaunch.exe and marklaunch-status.exe twice, in two folders of different names, and compares the bytes: no
# time stamp and no build path may make two builds of the same sources differ.
#   check-reproducible.sh SOURCE_DIR TOOLCHAIN_FILE THREADS   (THREADS: the compiler variant)
set -euo pipefail
source_dir=$1 toolchain=$2 threads=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/quiet-step.sh"
for folder in a another-and-longer-build-folder; do
    quietly cmake -S "$source_dir" -B "$work/$folder" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMINGW_THREADS="$threads" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DMARKLAUNCH_WINDOWS_TESTS=OFF
    quietly cmake --build "$work/$folder" --target marklaunch marklaunch-status
done
for exe in marklaunch.exe marklaunch-status.exe; do
    if cmp "$work/a/$exe" "$work/another-and-longer-build-folder/$exe"; then
        echo "ok: two builds of $exe are identical ($(sha256sum <"$work/a/$exe" | cut -c1-16))"
    else
        echo "FAILED: two builds of $exe from the same sources differ"
        exit 1
    fi
done
