#!/usr/bin/env bash
# Builds Kivora and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default
ctest --preset default
