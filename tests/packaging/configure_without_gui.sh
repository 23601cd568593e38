#!/usr/bin/env bash
# Configures the tree without the window libraries, with the tests on: the core and CLI suites
# must configure on their own (the build itself is left to a manual or CI run).
# Usage: configure_without_gui.sh SOURCE_DIR
set -euo pipefail
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
cmake -S "$1" -B "$build" -G Ninja -DKIVORA_BUILD_GUI=OFF -DKIVORA_BUILD_TESTS=ON -DKIVORA_BUILD_BENCH=OFF \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
targets="$(ninja -C "$build" -t targets all)"
for t in kivora-cli kivora_test_cli kivora_test_schedule; do
  grep -q "^$t:" <<<"$targets" || { echo "no target $t without the GUI" >&2; exit 1; }
done
if grep -q "^kivora_test_gui_\|^kivora:" <<<"$targets"; then
  echo "window targets configured with KIVORA_BUILD_GUI=OFF" >&2
  exit 1
fi
echo "configured without the GUI"
