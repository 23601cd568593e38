#!/usr/bin/env bash
# Installs what is missing, configures and builds incrementally.
#   build.sh [PRESET]             everything: programs, tests, benchmarks (and the test tools)
#   build.sh --programs [PRESET]  kivora and kivora-cli with their data files only
set -euo pipefail
cd "$(dirname "$0")/.."
PROGRAMS_ONLY=0
if [ "${1:-}" = "--programs" ]; then
  PROGRAMS_ONLY=1
  shift
fi
PRESET="${1:-default}"
# Paths are hashed relative to the checkout, so another clone of the tree reuses the same cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ "$PROGRAMS_ONLY" -eq 1 ]; then
  bash scripts/deps.sh --programs
  # A tree configured before keeps its suites; a fresh one leaves out what needs the test tools.
  [ -f "build/$PRESET/build.ninja" ] ||
    cmake --preset "$PRESET" -DKIVORA_BUILD_TESTS=OFF -DKIVORA_BUILD_BENCH=OFF >/dev/null
  targets=(kivora-cli kivora_data)
  grep -q '^build kivora:' "build/$PRESET/build.ninja" && targets+=(kivora)
  cmake --build --preset "$PRESET" --target "${targets[@]}"
else
  bash scripts/deps.sh
  if [ ! -f "build/$PRESET/build.ninja" ]; then
    cmake --preset "$PRESET" >/dev/null
  elif grep -q '^KIVORA_BUILD_TESTS:BOOL=OFF' "build/$PRESET/CMakeCache.txt"; then
    # The tree was configured for the programs alone: the suites come back.
    cmake --preset "$PRESET" -DKIVORA_BUILD_TESTS=ON -DKIVORA_BUILD_BENCH=ON >/dev/null
  fi
  cmake --build --preset "$PRESET"
fi
