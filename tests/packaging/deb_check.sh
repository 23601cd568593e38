#!/usr/bin/env bash
# Makes the Debian package, unpacks it into a scratch root and runs the packaged programs there
# as an unprivileged user: kivora-cli on the packaged sample, and the editor started offscreen.
# Usage: deb_check.sh BUILD_DIR WITH_GUI(ON|OFF)
set -euo pipefail
build="$1"
gui="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

fail() { echo "deb check: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null || fail "cpack failed"
deb="$(find "$work/out" -maxdepth 1 -name 'kivora_*.deb' -print -quit)"
[ -n "$deb" ] || fail "no kivora_<version>_<arch>.deb was made"
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libxml2 libsqlite3 libicu; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$gui" = ON ] && { grep -q libqt6widgets6 <<<"$depends" || fail "Depends lacks libqt6widgets6: $depends"; }

root="$work/root"
dpkg-deb -x "$deb" "$root"
[ -L "$root/usr/bin/kivora-cli" ] || fail "usr/bin/kivora-cli is not in the package"
sample="$(find "$root/usr/lib" -path '*/kivora/sample/*.xml' -print -quit)"
[ -n "$sample" ] || fail "the sample document is not in the package"

# As nobody when run as root, so that the program needs no write access to its own tree.
home="$work/home"
mkdir -p "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$home"
  as_user=(runuser -u nobody --)
fi
run() { "${as_user[@]}" env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$@"; }

run "$root/usr/bin/kivora-cli" summary "$sample" | grep -q '^工期日数: ' || fail "the packaged kivora-cli summary failed"
# The plan database is written, so it is made in the user's data folder, not in the package's tree.
run "$root/usr/bin/kivora-cli" plan list >/dev/null || fail "the packaged kivora-cli plan list failed"
[ -f "$home/.local/share/kivora/工程表アシスト.db" ] || fail "the plan database was not made in the user's data folder"
if [ "$gui" = ON ]; then
  [ -L "$root/usr/bin/kivora" ] || fail "usr/bin/kivora is not in the package"
  [ -f "$root/usr/share/applications/kivora.desktop" ] || fail "the desktop entry is not in the package"
  run env QT_QPA_PLATFORM=offscreen "$root/usr/bin/kivora" "$sample" >"$work/editor.log" 2>&1 &
  pid=$!
  sleep 5
  kill -0 "$pid" 2>/dev/null || { cat "$work/editor.log" >&2; fail "the packaged editor stopped at start"; }
  kill "$pid"
  wait "$pid" || true
fi
echo "deb check passed"
