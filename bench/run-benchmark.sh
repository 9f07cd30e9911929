#!/usr/bin/env bash
# Measures launches under Wine and prints the figures:
#  - start and wait of a trivial program directly, through marklaunch.exe and through cmd.exe /c,
#    interleaved, with medians and ratios, and marklaunch's peak working set (launch_bench.exe);
#  - the processor time marklaunch uses while it waits for a program that runs 2 s, read from
#    Linux, since Wine does not report another process's times.
#   run-benchmark.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(realpath "$1")
rounds=${2:-40}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$build/wine-prefix
export WINEPREFIX=$prefix WINEDEBUG=-all

"$here/../tests/support/run-on-console.sh" --prefix "$prefix" --init
"$here/../tests/support/run-on-console.sh" --prefix "$prefix" --size 120x40 -- \
    "$build/launch_bench.exe" "$rounds" | grep -aoE '(rounds|median|ratio|marklaunch) .*'

# The processor time of the waiting launcher: its Linux process's user and system time, read
# once the program runs and again just before it ends.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/marklaunch.exe" "$work/marklaunch-cpu.exe"
probe="Z:${build//\//\\}\\probe.exe"
/usr/lib/wine/wine64 "$work/marklaunch-cpu.exe" "$probe" sleep 2500 >/dev/null 2>&1 &
launcher=$!
ticks() { awk '{print $14 + $15}' "/proc/$launcher/stat"; }
sleep 0.4
before=$(ticks)
sleep 2
after=$(ticks)
wait "$launcher"
hz=$(getconf CLK_TCK)
echo "marklaunch processor time while waiting 2 s: $(( (after - before) * 1000 / hz )) ms" \
     "(resolution $(( 1000 / hz )) ms)"
