#!/usr/bin/env bash
# Installs what is missing, builds everything (Debug) and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps.sh

build=build
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}"
cmake --build "$build" --parallel "$(nproc)"

# Tests that need a window get a virtual display; the rest run headless either way.
xvfb-run -a -s "-screen 0 1280x800x24" \
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900
