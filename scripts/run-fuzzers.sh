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
# The encoder's target runs once on each set of kernels this processor may
# have, each forced by QUILLABY_KERNELS (a set it lacks runs the best it has).
case $(uname -m) in
x86_64) all_kernels=(plain sse2 avx2) ;;
aarch64) all_kernels=(plain neon) ;;
*) all_kernels=(plain) ;;
esac
for t in "${targets[@]}"; do
    [ -x "$t" ] || continue
    name=$(basename "$t")
    corpus="$root/fuzz-corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
    kernels=(best)
    [ "$name" = fuzz_convert ] && kernels=("${all_kernels[@]}")
    for k in "${kernels[@]}"; do
        echo "== $name ($k kernels) for ${seconds}s"
        log=$(mktemp)
        if ! QUILLABY_KERNELS=$k "$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus" \
            "${seeds[@]}" >"$log" 2>&1; then
            tail -n 60 "$log"
            echo "$name ($k kernels) failed" >&2
            exit 1
        fi
        grep -E 'stat::number_of_executed_units|Done' "$log" || true
        rm -f "$log"
    done
done
