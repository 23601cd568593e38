#!/usr/bin/env bash
# Regenerates the README's pictures of the editor on the bundled sample: docs/editor.png (the data
# sheet of the order schedule) and docs/editor-chart.png (the bar chart), drawn by the window test
# under a virtual X server with a Japanese font.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh xvfb xauth fonts-noto-cjk
bash scripts/build.sh default >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
KIVORA_SHOTS="$shots" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1600x1000x24" build/default/bin/kivora_test_gui_app \
  --gtest_filter='MainWindow.OpenShowsTheSampleWithItsSummaryAndMode:MainWindow.ViewModesSwitchRowsLabelsAndComparison' \
  >/dev/null
mkdir -p docs
cp "$shots/main_data.png" docs/editor.png
cp "$shots/main_chart.png" docs/editor-chart.png
echo "docs/editor.png and docs/editor-chart.png written"
