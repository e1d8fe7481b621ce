#!/usr/bin/env bash
# Installs the Debian packages that the sample-classifier training (tools/train_sample_classifier.py) reads
# its sounds from and runs on. Not part of the build's dependency list: only this tool needs them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$here/install-deps.sh" "$here/classifier-training-packages.txt"
