#!/usr/bin/env bash
# Runs the full-disk test: marklaunch.exe on a tiny file system with one page (4096 bytes) left,
# so the marker can be created but a longer command does not fit into it. (With no room at all
# the marker cannot even be emptied, and the run ends as one whose marker cannot be created.)
# Needs root to mount; exits 77 (skipped) where it cannot.
#   run-on-full-disk.sh PREFIX TESTS_EXE
set -euo pipefail
prefix=$1 tests_exe=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
skip() { echo "skipped: $*"; exit 77; }

[[ $(id -u) -eq 0 ]] || skip "mounting a small file system needs root"
disk=$(mktemp -d)
trap 'umount "$disk" 2>/dev/null || true; rmdir "$disk"' EXIT
exe=$(dirname "$tests_exe")/marklaunch.exe
size=$(( ($(stat -c %s "$exe") / 4096 + 4) * 4096 ))
mount -t tmpfs -o size=$size tmpfs "$disk" 2>/dev/null || skip "this machine cannot mount tmpfs"
cp "$exe" "$disk"/
dd if=/dev/zero of="$disk/filler" bs=4096 2>/dev/null || true
truncate -s -4096 "$disk/filler"
free=$(df --output=avail -B1 "$disk" | tail -1)
[[ $free -eq 4096 ]] || skip "the file system has $free bytes free, not one page"
echo "marklaunch.exe on a full file system at $disk"

# Wine passes the environment on; Z: is the Unix root.
export MARKLAUNCH_FULL_FOLDER="Z:${disk//\//\\}"
"$here/run-on-console.sh" --prefix "$prefix" --size 120x40 -- "$tests_exe" --gtest_color=no \
    --gtest_filter='FaultRuns.AFullDisk*'
