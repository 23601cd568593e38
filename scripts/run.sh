#!/usr/bin/env bash
# Builds Kivora and runs it on the bundled sample schedule.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default >/dev/null
exec build/default/bin/kivora-cli info "data/sample/鳴瀬川下流河川改修工事.xml"
