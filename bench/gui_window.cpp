// The main window: from start to a painted window on the bundled sample and on a generated
// 2,000-line document (4 work types x 50 kinds x 10 items, 3 linked periods per line), and one
// cell edit on the large document through the grid: recompute, refill the sheets, repaint.
#include "GeneratedSchedule.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SheetTableModel.h"
#include "gui/app/SheetView.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fmt/format.h>
#include <unistd.h>

namespace kivora {
namespace {

constexpr int kTypes = 4;
constexpr int kKinds = 50;
constexpr int kItems = 10;
constexpr int kPeriods = 3;

// The bundled sample, found in data/sample of the source tree above the program (or $KIVORA_SAMPLE).
std::filesystem::path Sample() {
    if (const char* named = std::getenv("KIVORA_SAMPLE")) return named;
    const std::filesystem::path name = "data/sample/鳴瀬川下流河川改修工事.xml";
    for (auto dir = ProgramPath().parent_path(); !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path())
        if (std::filesystem::exists(dir / name)) return dir / name;
    return name;
}

using bench::SilentPrompt;

// The windows keep their settings in a folder of the benchmark's own, never the user's.
std::filesystem::path BenchConfig() {
    return std::filesystem::temp_directory_path() / "kivora_bench_config";
}

const std::filesystem::path& LargeDocument() {
    static const std::filesystem::path path =
        bench::WriteGeneratedSchedule({kTypes, kKinds, kItems, kPeriods}, "kivora_bench_window");
    return path;
}

void StartToPaint(benchmark::State& state, const std::filesystem::path& file) {
    SilentPrompt prompt;
    for (auto _ : state) {
        TFrmCoEditZTR window(&prompt, BenchConfig());
        window.resize(1400, 860);
        if (!window.OpenFile(file)) state.SkipWithError("open failed");
        window.show();
        window.repaint();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.isVisible());
        window.Workspace().SetModified(false);
    }
}

void BM_StartToPaintSample(benchmark::State& state) {
    StartToPaint(state, Sample());
}

void BM_StartToPaint2000Lines(benchmark::State& state) {
    StartToPaint(state, LargeDocument());
}

// One entered 日当り作業量 on a line in the middle: the cell rules, the full recomputation, the
// refill of both sheets and the repaint of the grid and the summary.
void BM_CellEdit2000Lines(benchmark::State& state) {
    SilentPrompt prompt;
    TFrmCoEditZTR window(&prompt, BenchConfig());
    window.resize(1400, 860);
    if (!window.OpenFile(LargeDocument())) state.SkipWithError("open failed");
    window.show();
    QCoreApplication::processEvents();
    TSheetView& view = window.DataView();
    const int row = window.Session().Sheets().RowOfLine(1000);
    const QModelIndex index = view.model()->index(view.SheetModel()->TableRow(row), kColDailyWork);
    view.scrollTo(index);
    int value = 100;
    for (auto _ : state) {
        view.model()->setData(index, QString::number(++value), Qt::EditRole);
        window.repaint();
        QCoreApplication::processEvents();
    }
    state.counters["lines"] = static_cast<double>(window.Session().Model().Rows().size());
    window.Workspace().SetModified(false);
}

BENCHMARK(BM_StartToPaintSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToPaint2000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellEdit2000Lines)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
