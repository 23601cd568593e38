// CSV line codec on a WBGT series line (1,000 fields of short numbers, about 5 KB), the widest lines
// Kivora reads. Baseline: a bare split at commas of the same line.
#include "core/common/LibCSV.h"

#include <benchmark/benchmark.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string WideLine() {
    std::string line = "2025/9/1,1:00";
    for (int i = 0; i < 998; ++i)
        line += ",2" + std::to_string(i % 10) + "." + std::to_string(i % 7);
    return line;
}

void BM_SplitAtCommas(benchmark::State& state) {
    const std::string line = WideLine();
    for (auto _ : state) {
        std::vector<std::string> fields;
        std::string_view rest = line;
        for (auto comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
            fields.emplace_back(rest.substr(0, comma));
            rest.remove_prefix(comma + 1);
        }
        fields.emplace_back(rest);
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_SplitAtCommas);

void BM_ParseLine(benchmark::State& state) {
    const std::string line = WideLine();
    for (auto _ : state) {
        kivora::TCSVList list(line);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ParseLine);

void BM_ComposeLine(benchmark::State& state) {
    const kivora::TCSVList list(WideLine());
    for (auto _ : state)
        benchmark::DoNotOptimize(list.Text());
}
BENCHMARK(BM_ComposeLine);

} // namespace
