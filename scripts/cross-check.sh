#!/usr/bin/env bash
# Cross-builds the core, the encoder and converter tests, the fuzz seed runs
# and quillaby-convert for other processors with Debian's cross compilers and
# Google Test from Debian's googletest sources, and runs them under qemu-user:
# arm64 (with its NEON blocks) and s390x (big-endian, plain loops).
# Usage: cross-check.sh [PROCESSOR...]   (default: aarch64 s390x)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
processors=("$@")
[ ${#processors[@]} -gt 0 ] || processors=(aarch64 s390x)
jobs=${JOBS:-$(nproc)}

for processor in "${processors[@]}"; do
    triplet=$processor-linux-gnu
    build=build-cross-$processor
    echo "== $processor"
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/cross/$triplet.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLABY_GUI=OFF -DQUILLABY_TESTS=ON \
        -DQUILLABY_WERROR=ON -DQUILLABY_GTEST_SOURCE=/usr/src/googletest >/dev/null
    cmake --build "$build" -j "$jobs" --target test_convert test_cli quillaby-convert \
        replay_fuzz_convert
    run=(qemu-"$processor" -L /usr/"$triplet")
    "${run[@]}" "$build"/tests/convert/test_convert --gtest_brief=1
    "${run[@]}" "$build"/tests/cli/test_cli --gtest_brief=1
    "${run[@]}" "$build"/fuzz/replay_fuzz_convert fuzz/seeds/fuzz_convert 2>&1 | tail -n 1
    # The program itself, started through qemu by a small wrapper.
    wrapper=$build/quillaby-convert-qemu
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${run[*]}" "$root/$build/quillaby-convert" >"$wrapper"
    chmod +x "$wrapper"
    python3 tests/cli/program_test.py "$wrapper"
    echo "$processor: passed"
done
