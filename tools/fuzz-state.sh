#!/usr/bin/env bash
# Builds the state fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in build-fuzz
# and runs it. Not part of the normal build or the tests. Usage: tools/fuzz-state.sh [runs] [extra libFuzzer flags]
# clang and libclang-rt-14-dev are installed here when missing; they are not project dependencies.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh tools/fuzz-packages.txt

runs=${1:-1000000}
shift || true
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDUNE_FUZZ=ON \
    -DMERIDUNE_BUILD_TESTS=OFF "${launcher[@]}"
cmake --build build-fuzz --target MeriduneStateFuzzer --parallel "${FUZZ_JOBS:-3}"

corpus=build-fuzz/state-corpus
mkdir -p "$corpus" build-fuzz/state-artifacts
python3 tools/make_state_fuzz_seeds.py tests/fuzz/seeds
build-fuzz/tests/fuzz/MeriduneStateFuzzer -runs="$runs" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/state-artifacts/ -dict=tests/fuzz/state.dict "$@" "$corpus" tests/fuzz/seeds
