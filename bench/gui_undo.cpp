// Undo and redo in the main window on a generated 2,000-line document (4 work types x 50 kinds x
// 10 items, 3 linked periods per line): of one cell edit and of one breakdown insert, each with
// the refill of the sheets and the repaint. The serialization that every step keeps is measured
// alone as the baseline.
#include "GeneratedSchedule.h"
#include "core/app/CoTrEdit.h"
#include "core/app/DocumentUndo.h"
#include "gui/app/MainWindow.h"
#include "gui/app/SheetTableModel.h"
#include "gui/app/SheetView.h"

#include <QAction>
#include <QApplication>
#include <benchmark/benchmark.h>

namespace kivora {
namespace {

using bench::SilentPrompt;

std::filesystem::path BenchConfig() {
    return std::filesystem::temp_directory_path() / "kivora_bench_config";
}

const std::filesystem::path& LargeDocument() {
    static const std::filesystem::path path =
        bench::WriteGeneratedSchedule({4, 50, 10, 3}, "kivora_bench_undo");
    return path;
}

// A window on the large document with one step done: a 日当り作業量 entered, or a line added above
// line 1000.
class TWindowWithStep {
public:
    explicit TWindowWithStep(bool insert) : window_(&prompt_, BenchConfig()) {
        window_.resize(1400, 860);
        ok_ = window_.OpenFile(LargeDocument());
        window_.show();
        QCoreApplication::processEvents();
        if (!ok_) return;
        TCoEditSession& session = window_.Session();
        if (insert) {
            ok_ = session.Apply("工種体系の追加", [&] {
                TCoTrEditForm form(session.Model(), TrEditMode::Add, *session.Model().FindLine(1000));
                form.Fields().detail = "追加";
                return form.Ok(session.Model(), prompt_);
            });
        } else {
            const int rows[] = {session.Sheets().RowOfLine(1000)};
            ok_ = session.EnterCell(rows, kColDailyWork, "150");
        }
        window_.UpdateWindow();
    }
    ~TWindowWithStep() { window_.Workspace().SetModified(false); }
    bool Ok() const { return ok_; }
    void Run(Command id) {
        window_.Action(id)->trigger();
        window_.repaint();
        QCoreApplication::processEvents();
    }
    TFrmCoEditZTR& Window() { return window_; }

private:
    SilentPrompt prompt_;
    TFrmCoEditZTR window_;
    bool ok_ = false;
};

// Times `timed` and runs `other` outside the timing, so that each iteration starts from the same
// state.
void UndoRedo(benchmark::State& state, bool insert, Command timed, Command other) {
    TWindowWithStep w(insert);
    if (!w.Ok()) state.SkipWithError("setup failed");
    if (timed == Command::Redo) w.Run(Command::Undo);
    for (auto _ : state) {
        w.Run(timed);
        state.PauseTiming();
        w.Run(other);
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(w.Window().Session().Model().Rows().size());
}

void BM_UndoCellEdit2000Lines(benchmark::State& state) {
    UndoRedo(state, false, Command::Undo, Command::Redo);
}
void BM_RedoCellEdit2000Lines(benchmark::State& state) {
    UndoRedo(state, false, Command::Redo, Command::Undo);
}
void BM_UndoBreakdownInsert2000Lines(benchmark::State& state) {
    UndoRedo(state, true, Command::Undo, Command::Redo);
}
void BM_RedoBreakdownInsert2000Lines(benchmark::State& state) {
    UndoRedo(state, true, Command::Redo, Command::Undo);
}

// Baseline: the serialized document an undo step keeps.
void BM_Snapshot2000Lines(benchmark::State& state) {
    TWindowWithStep w(false);
    if (!w.Ok()) state.SkipWithError("setup failed");
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = DocumentSnapshot(w.Window().Workspace()).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_Snapshot2000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoCellEdit2000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoCellEdit2000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoBreakdownInsert2000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoBreakdownInsert2000Lines)->Unit(benchmark::kMillisecond);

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
