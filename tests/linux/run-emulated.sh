#!/usr/bin/env bash
# Runs the native end-to-end tests (this folder's linux_tests, built by the linux preset) against
# a launcher built for another processor, which they start through a user-mode emulator (see
# emulation.h), with the shared libraries of LIBRARY_ROOT (the cross C library's root,
# /usr/aarch64-linux-gnu). GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX pick a share of the tests.
# Where the emulator is not installed, the tests are skipped (exit 77).
#   run-emulated.sh EMULATOR LIBRARY_ROOT NATIVE_TESTS LAUNCHER [STATUS]
# STATUS is marklaunch-status of the same build, which the status tests then run, emulated too.
set -euo pipefail
emulator=$1 root=$2 tests=$3 launcher=$4 status=${5:-}
if ! command -v "$emulator" >/dev/null; then
    echo "SKIPPED: $emulator is not installed (Debian's qemu-user-static): the launcher built" \
        "for another processor cannot run here"
    exit 77
fi
[[ -x $tests ]] || { echo "FAILED: $tests is missing: build the linux preset first"; exit 1; }
[[ -e $root/lib/libc.so.6 ]] || {
    echo "FAILED: no C library for the launcher's processor in $root (libc6-dev-arm64-cross)"
    exit 1
}
MARKLAUNCH_STATUS_UNDER_TEST=$status MARKLAUNCH_UNDER_TEST=$launcher MARKLAUNCH_EMULATOR=$(command -v "$emulator") \
    MARKLAUNCH_EMULATOR_ROOT=$root exec "$tests"
