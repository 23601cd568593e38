#!/usr/bin/env bash
# Builds Kivora and runs it on the bundled sample schedule: the document's contract and size, then
# its construction-period summary recomputed in full.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default >/dev/null
SAMPLE="data/sample/鳴瀬川下流河川改修工事.xml"
build/default/bin/kivora-cli info "$SAMPLE"
echo
exec build/default/bin/kivora-cli summary "$SAMPLE"
