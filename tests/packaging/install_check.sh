#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed kivora-cli on the installed
# sample: the links in bin/ must reach the programs, and the programs their data files.
# Usage: install_check.sh BUILD_DIR WITH_GUI(ON|OFF)
set -euo pipefail
build="$1"
gui="$2"
prefix="$(mktemp -d)"
trap 'chmod -R u+w "$prefix" 2>/dev/null; rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install check: $*" >&2; exit 1; }
exists() { [ -e "$1" ] || fail "missing ${1#"$prefix"/}"; }

cli="$prefix/bin/kivora-cli"
[ -L "$cli" ] || fail "bin/kivora-cli is not a link"
private="$(dirname "$(readlink -f "$cli")")"
for f in kivora-cli QKZTR.res QKZTR.ini 工事区分Ab.dat 整備局コード.dat SekouNichi.db 工程表標準工事.db 工程事例データ.db \
  kivora-installed 地点番号一覧.dat DATA-SOURCES.md; do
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

# The plan and case commands on a read-only installed tree: the databases they write are made in
# the user's data folder from the installed templates, and the tree is left as it was.
home="$prefix/home"
mkdir -p "$home"
cp "$sample" "$home/sample.xml"
chmod -R a-w "$prefix/lib" "$prefix/bin"
user() { env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" "$cli" "$@"; }
data="$home/data/kivora"
out="$(user plan list 2>&1)" || fail "plan list on the installed tree: $out"
[ -z "$out" ] || fail "plan list of a new user lists plans: $out"
exists "$data/工程表アシスト.db"
out="$(user plan register "$home/sample.xml" 2>&1)" || fail "plan register on the installed tree: $out"
[ "$(user plan list | wc -l)" = 1 ] || fail "the registered plan is not listed"
out="$(user plan assist "$home/sample.xml" --plan 1 -o "$home/assisted.xml" 2>&1)" || fail "plan assist: $out"
out="$(user case register "$home/sample.xml" 2>&1)" || fail "case register on the installed tree: $out"
exists "$data/工程事例データ.db"
[ "$(user case list --json | grep -c '"dNo"')" = 1 ] || fail "the registered case is not listed"
for f in 工程表アシスト.db 工程事例データ.db.part 工程表アシスト.ldb 工程事例データ.ldb; do
  [ ! -e "$private/$f" ] || fail "$f was made in the installed tree"
done
# A data folder that cannot be made: the message names the file and the folder.
touch "$home/not-a-folder"
if out="$(env HOME="$home" XDG_DATA_HOME="$home/not-a-folder" "$cli" plan list 2>&1)"; then
  fail "plan list without a data folder succeeded"
fi
case "$out" in
  *"工程表アシスト.db)ファイルが見つかりません"*"$home/not-a-folder/kivora"*) ;;
  *) fail "the message does not name the missing file and its folder: $out" ;;
esac
echo "install check passed"
