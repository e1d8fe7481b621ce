#!/usr/bin/env bash
# Builds the libFuzzer target of the library-file readers in the clang build build-fuzz and runs it.
#   tools/run-library-fuzzer.sh [RUNS] [JOBS] [libFuzzer flags...]
#   RUNS inputs per job (default 1000000), JOBS parallel jobs; later flags override the defaults below.
# Each job logs to build-fuzz/fuzz-N.log; the jobs share the corpus in build-fuzz/corpus.
# Seeds come from tests/data/library-fuzz (the regression inputs); new crashing inputs land in
# build-fuzz/findings and belong in tests/data/library-fuzz once mended.
# clang and its fuzzer runtime come from Debian's packages; this script installs them when missing.
# Optimised with debug info, like tools/fuzz-state.sh, which shares build-fuzz: the sanitizers stay on.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=${1:-1000000}
jobs=${2:-1}
shift $(( $# < 2 ? $# : 2 ))
"$here/tools/install-deps.sh" "$here/tools/fuzz-packages.txt"
cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DMERIDUNE_FUZZ=ON -DMERIDUNE_BUILD_TESTS=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache > /dev/null
cmake --build "$here/build-fuzz" --parallel 3 --target MeriduneLibraryFilesFuzzer
corpus="$here/build-fuzz/corpus"
findings="$here/build-fuzz/findings"
mkdir -p "$corpus" "$findings"
find "$here/tests/data/library-fuzz" -type f -size -64k -exec cp -n {} "$corpus"/ \;
cd "$here/build-fuzz"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ./tests/fuzz/MeriduneLibraryFilesFuzzer -runs="$runs" -jobs="$jobs" -workers="$jobs" -max_len=65536 -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=1 -dict="$here/tests/fuzz/library.dict" "$@" "$corpus"
