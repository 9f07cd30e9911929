#!/usr/bin/env bash
# Runs a libFuzzer target for a bounded time, from the seeds in the repository; what it finds
# new goes into a corpus folder in the build, never into the seeds.
#   run-fuzzer.sh FUZZER SECONDS SEEDS_DIR CORPUS_DIR
set -euo pipefail
fuzzer=$1 seconds=$2 seeds=$3 corpus=$4
mkdir -p "$corpus"
cd "$corpus"
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$corpus/" "$corpus" "$seeds" 2>&1 |
    grep -E "^(#|INFO: seed|stat::number_of_executed_units|stat::peak_rss|==|SUMMARY|Done|artifact_prefix|Test unit written|Base64)" |
    tail -n 12
exit "${PIPESTATUS[0]}"
