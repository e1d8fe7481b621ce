#!/usr/bin/env bash
# Installs the Debian packages that the groove-decoder training (tools/train_groove_decoder.py) reads its
# patterns from and runs on. Not part of the build's dependency list: only this tool needs them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$here/install-deps.sh" "$here/groove-training-packages.txt"
