#!/usr/bin/env bash
# Builds the two programs and starts the editor on the bundled sample schedule when a display is there;
# without one it prints the sample's contract and size and its construction-period summary
# recomputed in full.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --programs default >/dev/null
BIN=build/default/bin
SAMPLE="data/sample/鳴瀬川下流河川改修工事.xml"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$BIN/kivora" "$SAMPLE"
else
  echo "No display (\$DISPLAY and \$WAYLAND_DISPLAY are unset); printing the sample's summary instead of starting the editor."
fi
"$BIN/kivora-cli" info "$SAMPLE"
echo
exec "$BIN/kivora-cli" summary "$SAMPLE"
