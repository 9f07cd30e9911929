#!/usr/bin/env bash
# Measures launches under Wine and prints the figures:
#  - start and wait of a trivial program directly, through marklaunch.exe and through cmd.exe /c,
#    interleaved, with medians and ratios, and marklaunch's peak working set (launch_bench.exe);
#  - the processor time marklaunch uses while it waits for a program that runs 2 s, read from
#    Linux, since Wine does not report another process's times;
#  - marklaunch-status.exe with other processes running, against tasklist, and a folder of 1,000
#    markers in one call against 20 single calls.
#   run-benchmark.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(realpath "$1")
rounds=${2:-60}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# A prefix of its own with the null display driver: without one Wine makes no top-level window
# when there is no X server, and the launcher's hidden session window, which Windows makes, would
# not be made and not be measured.
prefix=$build/wine-prefix-bench
export WINEPREFIX=$prefix WINEDEBUG=-all

"$here/../tests/support/use-null-display.sh" "$prefix"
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

# marklaunch-status.exe against tasklist, with other Windows processes running (they must be Wine
# processes to be in Wine's process list; each costs memory, hence fewer than natively): the
# status of a running launcher's marker and of no marker, interleaved with tasklist, medians and
# ratios. Both are started through Wine's loader each time, as a script would start them.
others=${MARKLAUNCH_BENCH_WINE_OTHERS:-100}
status_rounds=${MARKLAUNCH_BENCH_STATUS_ROUNDS:-15}
wine=/usr/lib/wine/wine64
mkdir -p "$work/live" "$work/none"
cp "$build/marklaunch.exe" "$work/live/marklaunch.exe"
cp "$build/marklaunch.exe" "$work/none/marklaunch.exe"
sleepers=()
for ((i = 0; i < others; ++i)); do
    "$wine" "$build/probe.exe" sleep 600000 >/dev/null 2>&1 &
    sleepers+=($!)
done
"$wine" "$work/live/marklaunch.exe" "$probe" sleep 600000 >/dev/null 2>&1 &
sleepers+=($!)
for ((waited = 0; waited < 600; ++waited)); do
    [[ -e $work/live/marklaunch.exe.startingapp ]] && break
    sleep 0.1
done
milliseconds() {  # milliseconds EXPECTED_EXIT COMMAND...: runs it, prints how long it took
    local expected=$1 start end code=0
    shift
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || code=$?
    end=$(date +%s%N)
    [[ $code -eq $expected ]] || { echo "$* ended with $code, not $expected" >&2; exit 1; }
    echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); printf "%.1f", v[m] / 1000 }'; }
# 1,000 markers left by launchers that no longer run, answered in one call (the first is stale).
mkdir -p "$work/fleet"
for ((i = 0; i < 1000; ++i)); do
    printf 'app%04d.exe --kiosk\r\n03-14-2024 = 09:05:07\r\n' "$i" >"$work/fleet/app$(printf %04d "$i").exe.startingapp"
done
running=() none=() tasklist=() fleet=()
for ((round = 0; round < status_rounds; ++round)); do
    running+=("$(milliseconds 0 "$wine" "$build/marklaunch-status.exe" "$work/live/marklaunch.exe")")
    none+=("$(milliseconds 3 "$wine" "$build/marklaunch-status.exe" "$work/none/marklaunch.exe")")
    tasklist+=("$(milliseconds 0 "$wine" tasklist.exe)")
    fleet+=("$(milliseconds 1 "$wine" "$build/marklaunch-status.exe" --json "$work/fleet")")
done
for pid in "${sleepers[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
running_ms=$(printf '%s\n' "${running[@]}" | median)
none_ms=$(printf '%s\n' "${none[@]}" | median)
tasklist_ms=$(printf '%s\n' "${tasklist[@]}" | median)
fleet_ms=$(printf '%s\n' "${fleet[@]}" | median)
echo "status under Wine: $others other Wine processes, $status_rounds interleaved rounds"
echo "median marklaunch-status, running:   $running_ms ms"
echo "median marklaunch-status, no marker: $none_ms ms"
echo "median tasklist:                     $tasklist_ms ms"
echo "median 1000 markers in one call:     $fleet_ms ms"
awk -v r="$running_ms" -v n="$none_ms" -v t="$tasklist_ms" \
    'BEGIN { printf "ratio status, running / tasklist: %.2f\nratio status, no marker / tasklist: %.2f\n", r / t, n / t }'
awk -v f="$fleet_ms" -v n="$none_ms" \
    'BEGIN { printf "ratio 1000 markers in one call / 20 single calls: %.2f\n", f / (20 * n) }'
