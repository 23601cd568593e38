#!/usr/bin/env bash
# Installs what is missing, configures once and builds incrementally.
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${1:-default}"
bash scripts/deps.sh
[ -f "build/$PRESET/build.ninja" ] || cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET"
