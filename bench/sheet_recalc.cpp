// Recalculation of the sheet model and evaluation of prepared formulas.
//  - BM_ChainRecalc: 100,000 formula cells in one column, each referring to the cell above,
//    recalculated from the first cell (goal: under 100 ms).
//  - BM_PreparedFormulas: 10,000 independent formulas of ten operators each, evaluated from
//    their prepared form; BM_TextFormulas is the baseline that prepares them on every pass.
#include "core/sheet/RPCore.h"
#include "core/sheet/Sheet.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace kivora {
namespace {

constexpr int kChain = 100000;
constexpr int kFormulas = 10000;

void BM_ChainRecalc(benchmark::State& state) {
    TBook book;
    TSheet& sheet = *book.Sheet("Sheet1");
    sheet.SetSize(3, kChain + 2);
    sheet.autoCalc = false;
    sheet.SetCellText(1, 1, "1");
    for (int r = 2; r <= kChain + 1; ++r)
        sheet.SetCellText(1, r, "=A" + std::to_string(r - 1) + "+1");
    int start = 1;
    for (auto _ : state) {
        sheet.SetCellText(1, 1, std::to_string(++start));
        sheet.Recalc(sheet.Cell(1, 1));
        benchmark::DoNotOptimize(sheet.Cell(1, kChain + 1).Text());
    }
    if (sheet.Cell(1, kChain + 1).Text() != std::to_string(start + kChain))
        state.SkipWithError("wrong chain result");
    state.counters["cells"] = kChain;
}
BENCHMARK(BM_ChainRecalc)->Unit(benchmark::kMillisecond);

std::vector<std::string> TenOperatorFormulas() {
    std::vector<std::string> texts;
    texts.reserve(kFormulas);
    for (int i = 0; i < kFormulas; ++i)
        texts.push_back(std::to_string(i) + "+2*3-4/5+6*(7-8)+9^2-1/3+x*" + std::to_string(i % 97));
    return texts;
}

void BM_PreparedFormulas(benchmark::State& state) {
    TRPCore engine;
    engine.SetVariable("x", TRPValue::Number(1.5));
    std::vector<TRPFormula> prepared;
    for (const auto& t : TenOperatorFormulas())
        prepared.push_back(engine.Prepare(t));
    for (auto _ : state) {
        double sum = 0;
        for (const auto& f : prepared) {
            engine.Evaluate(f);
            sum += engine.Result().number;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_PreparedFormulas)->Unit(benchmark::kMillisecond);

void BM_TextFormulas(benchmark::State& state) {
    TRPCore engine;
    engine.SetVariable("x", TRPValue::Number(1.5));
    const auto texts = TenOperatorFormulas();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& t : texts) {
            engine.Calc(t);
            sum += engine.Result().number;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFormulas);
}
BENCHMARK(BM_TextFormulas)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora
