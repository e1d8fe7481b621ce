#!/usr/bin/env bash
# Installs the Debian packages that the sample-classifier training (tools/train_sample_classifier.py) reads
# its sounds from and runs on. Not part of the build's dependency list: only this tool needs them.
set -euo pipefail
packages=(hydrogen-drumkits hydrogen-data lmms-common fluidsynth fluid-soundfont-gm espeak-ng mma python3-numpy)
missing=()
for pkg in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
