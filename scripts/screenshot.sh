#!/usr/bin/env bash
# Regenerates the pictures of the editor on the bundled sample, drawn by the window tests under a
# virtual X server with a Japanese font:
#   - the README's docs/editor.png (the data sheet of the order schedule) and docs/editor-chart.png
#     (the bar chart);
#   - the manual's pictures, docs/manual/images/*.png: the editor, its dialogs and windows, and the
#     manual viewer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh xvfb xauth fonts-noto-cjk
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
[ -f build/default/build.ninja ] || cmake --preset default >/dev/null
SUITES=(gui_app gui_calendar gui_weather gui_schedule gui_settings gui_help)
cmake --build build/default --target "${SUITES[@]/#/kivora_test_}" >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT

# Runs a window suite under the virtual X server; the pictures land in $shots.
shoot() {
  local suite=$1 filter=$2
  KIVORA_SHOTS="$shots" KIVORA_SHOTS_DIR="$shots" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1600x1000x24" "build/default/bin/kivora_test_$suite" \
    --gtest_also_run_disabled_tests --gtest_filter="$filter" >/dev/null
}
shoot gui_app 'MainWindow.OpenShowsTheSampleWithItsSummaryAndMode:MainWindow.ViewModesSwitchRowsLabelsAndComparison:MainWindow.HistoryWindowListsEntriesAndEditsRemarks:MainWindow.BreakdownDialogAddsALineThatUndoTakesBackAndRedoPutsAgain'
shoot gui_calendar 'Screenshots.EveryDialogOverTheSample'
shoot gui_weather 'WeatherScreenshots.RateAndImportWindows'
shoot gui_schedule 'ContractDialogTest.DISABLED_Screenshots'
shoot gui_settings 'ConfigDialog.DISABLED_Screenshots'
shoot gui_help 'HelpWindows.F1AndTheMenuCommandInTheEditorOpenItsTopic'

mkdir -p docs docs/manual/images
cp "$shots/main_data.png" docs/editor.png
cp "$shots/main_chart.png" docs/editor-chart.png
# The pictures the manual's pages show, under the names they use.
for name in main_data main_chart main_actual history_save breakdown_add date_picker link link_target \
  period_adjust holiday_list holiday_entry restday_list restday_entry correction rate_precipitation \
  rate_wbgt rate_summary import contract_first contract_change settings manual_viewer; do
  cp "$shots/$name.png" "docs/manual/images/$name.png"
done
echo "docs/editor.png, docs/editor-chart.png and docs/manual/images/*.png written"
