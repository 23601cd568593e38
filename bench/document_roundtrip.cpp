// Round trip of a large schedule document: 10,000 detail lines (20 work types x 50 kinds x 10
// items) with 5 periods each, linked in chains. Stages: open (load, check, hand over to the
// workspace), build (tree and lines), write back, save; the whole round trip through the
// workspace as the editor runs it; and closing it.
#include "GeneratedSchedule.h"
#include "XmllintBaseline.h"
#include "core/app/CoEditWorkspace.h"
#include "core/app/DocumentFormat.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>
#include <unistd.h>

namespace kivora {
namespace {

using bench::SilentPrompt;

// The workspaces keep their settings in a folder of the benchmark's own, never the user's.
std::filesystem::path BenchConfig() {
    return std::filesystem::temp_directory_path() / "kivora_bench_config";
}

// The generated document, saved once as a Shift_JIS file and then once more through the workspace,
// so that it is what Kivora itself writes (as a schedule being worked on is).
const std::filesystem::path& LargeDocument() {
    static const std::filesystem::path path = [] {
        const auto file = bench::WriteGeneratedSchedule({20, 50, 10, 5}, "kivora_bench");
        SilentPrompt prompt;
        TCoEditWorkspace ws(prompt, BenchConfig());
        if (!ws.OpenDocument(file) || !ws.WriteDocument(file, true)) std::abort();
        return file;
    }();
    return path;
}

void Open(TXMLTag& doc) {
    TXMLTag loaded;
    loaded.LoadFromFile(LargeDocument());
    CheckScheduleDocument(loaded);
    CheckDocumentFormat(loaded);
    doc.TakeContent(loaded);
}

// Freeing the tree is left out of the timing (see BM_WorkspaceClose).
void BM_Load(benchmark::State& state) {
    for (auto _ : state) {
        auto loaded = std::make_unique<TXMLTag>();
        loaded->LoadFromFile(LargeDocument());
        benchmark::DoNotOptimize(loaded->RootTag());
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
}

void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = std::make_unique<TXMLTag>();
        Open(*doc);
        benchmark::DoNotOptimize(doc->RootTag());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void BM_BuildLines(benchmark::State& state) {
    TXMLTag doc;
    Open(doc);
    TScheduleModel model(doc);
    for (auto _ : state) {
        model.BuildTree();
        model.BuildLines(0);
        benchmark::DoNotOptimize(model.Rows().size());
    }
    state.counters["lines"] = static_cast<double>(model.Rows().size());
}

void BM_WriteLines(benchmark::State& state) {
    TXMLTag doc;
    Open(doc);
    TScheduleModel model(doc);
    model.Rebuild(0);
    for (auto _ : state)
        model.WriteLines(0);
}

void BM_Save(benchmark::State& state) {
    TXMLTag doc;
    Open(doc);
    TScheduleModel model(doc);
    model.Rebuild(0);
    model.WriteLines(0);
    doc.SetIndent(true);
    for (auto _ : state) {
        const std::string bytes = doc.SaveToBytes();
        benchmark::DoNotOptimize(bytes.data());
    }
}

// Open, build, write back and save to a new file through the lock, as the editor does. Closing
// (freeing the tree and the lines) is measured on its own below.
void BM_WorkspaceRoundTrip(benchmark::State& state) {
    SilentPrompt prompt;
    const auto out =
        std::filesystem::temp_directory_path() / fmt::format("kivora_bench_out_{}.xml", ::getpid());
    for (auto _ : state) {
        auto ws = std::make_unique<TCoEditWorkspace>(prompt, BenchConfig());
        if (!ws->OpenDocument(LargeDocument()) || !ws->WriteDocument(out, false))
            state.SkipWithError("round trip failed");
        state.PauseTiming();
        ws.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove(out);
}

// Closing the workspace: freeing the document tree and the line list.
void BM_WorkspaceClose(benchmark::State& state) {
    SilentPrompt prompt;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = std::make_unique<TCoEditWorkspace>(prompt, BenchConfig());
        if (!ws->OpenDocument(LargeDocument())) state.SkipWithError("open failed");
        state.ResumeTiming();
        ws.reset();
    }
}

// Plain libxml2 on the same file: the floor under any load through the DOM.
void BM_XmllintNoout(benchmark::State& state) {
    bench::RunXmllintNoout(state, LargeDocument());
}

BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceClose)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora
