#!/usr/bin/env bash
# Runs every libFuzzer target in a build folder for FUZZ_SECONDS each, with a
# corpus kept under fuzz-corpus/ and the seeds from fuzz/seeds/.
set -euo pipefail
build=${1:?usage: run-fuzzers.sh BUILD-DIR}
seconds=${FUZZ_SECONDS:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
for t in "${targets[@]}"; do
    [ -x "$t" ] || continue
    name=$(basename "$t")
    corpus="$root/fuzz-corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
    echo "== $name for ${seconds}s"
    log=$(mktemp)
    if ! "$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]}" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "$name failed" >&2
        exit 1
    fi
    grep -E 'stat::number_of_executed_units|Done' "$log" || true
    rm -f "$log"
done
