// The full schedule workbook (all four sheets, with every bar, label, connector, suppression block
// and progress curve, written to an .xlsx file) of a generated document of 1,000 detail lines with
// 5 periods each, every line's first period linked to the line before it and suppression periods
// that reach into the chart (goal: under 1 second). BM_CollectOnly is the baseline: reading the
// values out of the open document without writing anything.
#include "GeneratedSchedule.h"
#include "core/app/CoEditWorkspace.h"
#include "core/report/ExcelOutput.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace kivora {
namespace {

std::filesystem::path Document() {
    static const std::filesystem::path path = [] {
        bench::TScheduleShape shape{10, 10, 10, 5, true, true};
        std::string xml = bench::GeneratedScheduleXml(shape);
        const std::string rate = "<雨休率>0.7</雨休率>";
        xml.insert(xml.find(rate) + rate.size(), "<直接工事費>1000000000</直接工事費>");
        TXMLTag doc;
        doc.LoadFromString(xml);
        const auto file = bench::TemporaryFile("report_excel");
        doc.SaveToFile(file);
        return file;
    }();
    return path;
}

struct OpenDocument {
    bench::SilentPrompt prompt;
    std::filesystem::path config = std::filesystem::temp_directory_path() / "kivora_bench_report_config";
    TCoEditWorkspace ws{prompt, config};
    OpenDocument() {
        if (!ws.OpenDocument(Document())) std::abort();
        ws.Recompute();
    }
};

void BM_FullWorkbook(benchmark::State& state) {
    OpenDocument open;
    const auto out = bench::TemporaryFile("report_excel_out");
    std::size_t shapes = 0;
    for (auto _ : state) {
        TQKXlsCtrl ctrl;
        const TExcelOutputResult result =
            WriteExcelWorkbook(ctrl, CollectReportInput(open.ws), {}, out.string() + ".xlsx");
        if (!result.written) state.SkipWithError(result.message.c_str());
        shapes = std::filesystem::file_size(out.string() + ".xlsx");
    }
    std::filesystem::remove(out.string() + ".xlsx");
    state.counters["lines"] = static_cast<double>(open.ws.Model().Rows().size());
    state.counters["bytes"] = static_cast<double>(shapes);
}
BENCHMARK(BM_FullWorkbook)->Unit(benchmark::kMillisecond);

void BM_CollectOnly(benchmark::State& state) {
    OpenDocument open;
    for (auto _ : state)
        benchmark::DoNotOptimize(CollectReportInput(open.ws));
}
BENCHMARK(BM_CollectOnly)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora
