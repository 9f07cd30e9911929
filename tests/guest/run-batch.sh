#!/usr/bin/env bash
# Runs end-to-end cases against the 32-bit product exe in one boot of an emulated x86-64
# machine that can run 32-bit code: the i686 test programs and the product exe go into the
# guest through a shared folder, the gtest output and exit code come back.
#   run-batch.sh IMAGE_DIR PRODUCT.exe TESTS.exe PROBE.exe PLANTED.dll GTEST_FILTER STATUS.exe
# MARKLAUNCH_GUEST_TESTS_LIMIT sets how many seconds the tests may take in the guest (2400).
# The guest image is built first when missing or out of date (build-image.sh). Exits 77
# (skipped) when this machine lacks the memory, disk or programs for the guest.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
image_dir=$(realpath -m "$1")
product=$2 tests=$3 probe=$4 planted=$5 filter=$6 status_exe=$7
# The guest's own limit for the tests, and the host's for the whole boot on top of it: start-up
# and power-off take under a minute. The tests take about 270 s on 4 cores of a quiet host, and
# over 900 s on a host loaded with twice as many processor-bound workers as processors (the
# emulation is all processor time): the limit only has to catch a run that hangs.
tests_limit=${MARKLAUNCH_GUEST_TESTS_LIMIT:-2400}
boot_limit=$((tests_limit + 180))

for program in "$product" "$tests" "$probe" "$planted" "$status_exe"; do
    [[ -f $program ]] || { echo "FAILED: $program is missing (./dev build makes it)"; exit 1; }
done
# The emulator keeps what the guest writes (-snapshot) in a file beside the image.
require_resources "$image_dir" 2048
# The image is built with the standard descriptors only: mmdebstrap hands apt a descriptor in a
# `cat >&N` that dash runs, and dash takes no N above 9, so descriptors that the caller left open
# (a lock that a wrapper holds, a terminal's) would make the build fail.
(
    for descriptor in /proc/$BASHPID/fd/*; do
        descriptor=${descriptor##*/}
        ((descriptor <= 2)) || exec {descriptor}>&-
    done
    exec "$here/build-image.sh" "$image_dir"
)

share=$(mktemp -d)
trap 'rm -rf "$share"' EXIT
cp "$product" "$share/marklaunch.exe"
cp "$status_exe" "$share/marklaunch-status.exe"
cp "$tests" "$share/windows_tests.exe"
cp "$probe" "$share/probe.exe"
cp "$planted" "$share/planted.dll"
cp "$here/batch-job.sh" "$share/job.sh"
cp "$here/../support/wine-errors.sh" "$share/"
printf '%s\n' "$filter" >"$share/gtest-filter"
echo "$tests_limit" >"$share/time-limit"
echo "guest: $(sha256sum <"$product" | cut -c 1-16) $product"
echo "guest: $(sha256sum <"$status_exe" | cut -c 1-16) $status_exe"

started=$SECONDS
status=0
# Read-only image: a shared lock keeps a rebuild from replacing it under a running guest.
flock --shared "$image_dir/lock" env TMPDIR="$image_dir" \
    bash -c 'source "$1/common.sh"; shift; boot_guest "$@" -snapshot' _ "$here" \
    "$image_dir" "$share" "$boot_limit" "$share/console.log" || status=$?
echo "guest: booted, ran the job and powered off in $((SECONDS - started)) s"
grep '^guest:' "$share/console.log" || true
# The console is cleared before each case: its blank rows are left out.
cat -s "$share/job.log" 2>/dev/null || true
if [[ $status -eq 124 ]]; then
    tail -n 30 "$share/console.log"
    echo "FAILED: the guest did not power off within $boot_limit s and was stopped (its console above)"
    exit 1
fi
if [[ ! -f $share/tests.status ]]; then
    tail -n 30 "$share/console.log"
    echo "FAILED: the guest ended without running the tests (its console above)"
    exit 1
fi
tests_status=$(<"$share/tests.status")
[[ $tests_status -eq 124 ]] && echo "FAILED: the tests did not end within $tests_limit s in the guest"
exit "$tests_status"
