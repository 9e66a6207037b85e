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

# Debian's names for the processors, and what of the target the cross
# toolchain lacks: libacl and libattr, and the C library's character set
# converters for iconv. Their packages for the target are fetched with apt
# (install-deps.sh cross made apt know the target) and unpacked, not installed.
declare -A debian_arch=([aarch64]=arm64 [s390x]=s390x)
target_libs=(libacl1 libacl1-dev libattr1 libattr1-dev libc6)

for processor in "${processors[@]}"; do
    triplet=$processor-linux-gnu
    build=build-cross-$processor
    arch=${debian_arch[$processor]}
    echo "== $processor"
    libs=$root/$build/libs
    if [ "$(cat "$libs/.packages" 2>/dev/null)" != "${target_libs[*]}" ]; then
        rm -rf "$build/debs" "$libs"
        mkdir -p "$build/debs" "$libs"
        (cd "$build/debs" && apt-get download "${target_libs[@]/%/:$arch}")
        for deb in "$build"/debs/*.deb; do
            dpkg-deb -x "$deb" "$libs"
        done
        echo "${target_libs[*]}" >"$libs/.packages"
    fi
    export QUILLABY_CROSS_LIBS=$libs
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/cross/$triplet.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLABY_GUI=OFF -DQUILLABY_TESTS=ON \
        -DQUILLABY_WERROR=ON -DQUILLABY_GTEST_SOURCE=/usr/src/googletest >/dev/null
    cmake --build "$build" -j "$jobs" --target test_convert test_cli quillaby-convert \
        replay_fuzz_convert
    run=(qemu-"$processor" -L /usr/"$triplet" -E LD_LIBRARY_PATH="$libs/usr/lib/$triplet"
        -E GCONV_PATH="$libs/usr/lib/$triplet/gconv")
    # The best kernels the processor runs, then the plain loops alone.
    for kernels in best plain; do
        "${run[@]}" -E QUILLABY_KERNELS=$kernels "$build"/tests/convert/test_convert --gtest_brief=1
        "${run[@]}" -E QUILLABY_KERNELS=$kernels "$build"/tests/cli/test_cli --gtest_brief=1
        "${run[@]}" -E QUILLABY_KERNELS=$kernels "$build"/fuzz/replay_fuzz_convert \
            fuzz/seeds/fuzz_convert 2>&1 | tail -n 1
    done
    # The program itself, started through qemu by a small wrapper.
    wrapper=$build/quillaby-convert-qemu
    printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "${run[@]}" "$root/$build/quillaby-convert")" \
        >"$wrapper"
    chmod +x "$wrapper"
    python3 tests/cli/program_test.py "$wrapper"
    echo "$processor: passed"
done
