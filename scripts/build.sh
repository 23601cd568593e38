#!/usr/bin/env bash
# Installs what is missing, configures once and builds incrementally.
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${1:-default}"
bash scripts/deps.sh
# Paths are hashed relative to the checkout, so another clone of the tree reuses the same cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
[ -f "build/$PRESET/build.ninja" ] || cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET"
