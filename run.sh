#!/usr/bin/env bash
# Builds the instrument (Release), installs the VST3 bundle where hosts look and starts the stand-alone app.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps.sh

build=build-release
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMERIDUNE_BUILD_TESTS=OFF "${launcher[@]}"
cmake --build "$build" --parallel "$(nproc)" --target TolvaneMeridune_VST3 TolvaneMeridune_Standalone

artefacts="$build/TolvaneMeridune_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tolvane Meridune.vst3"
cp -R "$artefacts/VST3/Tolvane Meridune.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tolvane Meridune.vst3"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the stand-alone app was built at $artefacts/Standalone/Tolvane Meridune but not started."
    exit 0
fi
exec "$artefacts/Standalone/Tolvane Meridune"
