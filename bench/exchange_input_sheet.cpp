// The Excel input sheet of a 2,000-line document (4 work types × 50 kinds × 10 items, 5 periods
// each, the actual schedule equal to the order one): writing both sheets, and reading a sheet back
// with matching, once into the document it was written from and once into one without an actual
// schedule; both store the periods of every line (the generated periods read back as computed and
// joined differ from the stored ones) and rebuild and recompute the document. Goal: each under
// one second.
#include "GeneratedSchedule.h"
#include "core/app/CoEditWorkspace.h"
#include "core/document/ScheduleSchema.h"
#include "core/exchange/books/InputSheet.h"
#include "core/schedule/ScheduleModel.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace kivora::bench {
namespace {

const TScheduleShape kShape{4, 50, 10, 5};

std::filesystem::path BenchConfig() {
    static const auto folder =
        std::filesystem::temp_directory_path() / fmt::format("kivora_bench_is_{}", ::getpid());
    return folder;
}

// The generated document, with (withActual) or without an actual schedule copied from the order one.
std::filesystem::path Document(bool withActual) {
    TXMLTag doc;
    doc.LoadFromString(GeneratedScheduleXml(kShape));
    if (withActual)
        for (XmlNode line : AllLineElements(doc))
            if (XmlNode history = doc.FindTag(line, tag::VariantHistory))
                doc.CopyTag(line, history, tag::VariantActual);
    doc.SetIndent(true);
    const auto file = TemporaryFile(withActual ? "kivora_bench_is_actual" : "kivora_bench_is_plain");
    doc.SaveToFile(file);
    if (!withActual) return file;
    // Saved once from the actual schedule, as the editor leaves it: its periods as computed.
    SilentPrompt prompt;
    TCoEditWorkspace ws(prompt, BenchConfig());
    if (!ws.OpenDocument(file)) std::abort();
    ws.Model().SelectMode(4);
    ws.Recompute();
    if (!ws.WriteDocument(file, false)) std::abort();
    return file;
}

const std::filesystem::path& WithActual() {
    static const auto file = Document(true);
    return file;
}
const std::filesystem::path& WithoutActual() {
    static const auto file = Document(false);
    return file;
}

std::string SheetFile() {
    return (std::filesystem::temp_directory_path() / fmt::format("kivora_bench_is_{}.xlsx", ::getpid()))
        .string();
}

std::unique_ptr<TCoEditWorkspace> Open(SilentPrompt& prompt, const std::filesystem::path& file,
                                       std::uint8_t mode) {
    auto ws = std::make_unique<TCoEditWorkspace>(prompt, BenchConfig());
    if (!ws->OpenDocument(file)) std::abort();
    ws->Model().SelectMode(mode);
    ws->Recompute();
    return ws;
}

const std::string& ExportedSheet() {
    static const std::string path = [] {
        SilentPrompt prompt;
        auto ws = Open(prompt, WithActual(), 0);
        const std::string file = SheetFile();
        ExportInputSheet(*ws, file, "KVRIS");
        return file;
    }();
    return path;
}

void BM_ExportInputSheet(benchmark::State& state) {
    SilentPrompt prompt;
    auto ws = Open(prompt, WithActual(), 0);
    const std::string out = SheetFile() + ".out.xlsx";
    for (auto _ : state)
        ExportInputSheet(*ws, out, "KVRIS");
    std::filesystem::remove(out);
    state.counters["lines"] = static_cast<double>(ws->Model().Rows().size());
}

void BM_ImportIntoSameDocument(benchmark::State& state, std::string_view sheet) {
    SilentPrompt prompt;
    const std::string& book = ExportedSheet();
    auto ws = Open(prompt, WithActual(), 4);
    TInputSheetResult result;
    for (auto _ : state)
        result = ImportInputSheet(*ws, book, std::string(sheet), TInputSheetTarget::Actual);
    state.counters["matched"] = result.linesMatched;
    state.counters["changed"] = result.linesChanged;
}

void BM_ImportIntoEmptyActual(benchmark::State& state, std::string_view sheet) {
    SilentPrompt prompt;
    const std::string& book = ExportedSheet();
    TInputSheetResult result;
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = Open(prompt, WithoutActual(), 4);
        state.ResumeTiming();
        result = ImportInputSheet(*ws, book, std::string(sheet), TInputSheetTarget::Actual);
        state.PauseTiming();
        ws.reset();
        state.ResumeTiming();
    }
    state.counters["changed"] = result.linesChanged;
}

BENCHMARK(BM_ExportInputSheet)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportIntoSameDocument, periods, kPeriodSheetName)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportIntoSameDocument, bars, kBarSheetName)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportIntoEmptyActual, periods, kPeriodSheetName)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportIntoEmptyActual, bars, kBarSheetName)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora::bench
