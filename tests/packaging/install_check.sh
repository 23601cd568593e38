#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed kivora-cli on the installed
# sample: the links in bin/ must reach the programs, and the programs their data files.
# Usage: install_check.sh BUILD_DIR WITH_GUI(ON|OFF)
set -euo pipefail
build="$1"
gui="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install check: $*" >&2; exit 1; }
exists() { [ -e "$1" ] || fail "missing ${1#"$prefix"/}"; }

cli="$prefix/bin/kivora-cli"
[ -L "$cli" ] || fail "bin/kivora-cli is not a link"
private="$(dirname "$(readlink -f "$cli")")"
for f in kivora-cli QKZTR.res QKZTR.ini 工事区分Ab.dat 整備局コード.dat SekouNichi.db 地点番号一覧.dat DATA-SOURCES.md; do
  exists "$private/$f"
done
exists "$prefix/share/doc/kivora/DATA-SOURCES.md"
if [ "$gui" = ON ]; then
  [ -L "$prefix/bin/kivora" ] || fail "bin/kivora is not a link"
  exists "$private/kivora"
  exists "$prefix/share/applications/kivora.desktop"
  exists "$prefix/share/icons/hicolor/scalable/apps/kivora.svg"
  grep -q '^Exec=kivora' "$prefix/share/applications/kivora.desktop" || fail "the desktop entry does not start kivora"
fi

"$cli" version | grep -q '^Kivora ' || fail "the installed kivora-cli does not run"
# The contract command reads the construction types beside the program.
sample="$(find "$private/sample" -name '*.xml' -print -quit)"
[ -n "$sample" ] || fail "the sample document is not installed"
"$cli" contract "$sample" -o "$prefix/work.xml" --set "対象工事区分=河川工事" >/dev/null || fail "contract cannot find its data files"
"$cli" info "$prefix/work.xml" >/dev/null || fail "info on the written document failed"
echo "install check passed"
