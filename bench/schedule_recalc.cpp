// Full recomputation of generated schedules (RecalcAll: the line rows, then every period in link
// order over the calendar). Sizes: 1,000, 10,000 and 100,000 detail lines of an order schedule with
// 5 periods each, a tenth of the lines linked to a period of an earlier line, 10 suppression
// entries and 3 restrictions (goal: 10,000 lines under 50 ms, linear growth).
// BM_RecalcAllPlain is the baseline without suppression entries and restrictions.
#include "core/common/NumberText.h"
#include "core/schedule/ScheduleRecalc.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace kivora {
namespace {

constexpr int kPeriods = 5;

struct GeneratedSchedule {
    TTrTree tree;
    TSlList lines;
    std::vector<TSlObj*> rows;
    TDocumentLists lists;
};

std::unique_ptr<GeneratedSchedule> Generate(int lineCount, bool withLists) {
    auto s = std::make_unique<GeneratedSchedule>();
    for (int i = 0; i < lineCount; ++i) {
        TTrObj& node = s->tree.Add(nullptr);
        node.level = 4;
        node.number = i + 1;
        node.unit = "m3";
        auto line = std::make_unique<TSlObj>();
        line->active = 1;
        line->number = i + 1;
        line->node = &node;
        line->sheetRow = i;
        TTlObj& v = line->Variant(Slot::Current);
        v.quantity = std::to_string(100 + i % 900);
        v.dailyWork = std::to_string(10 + i % 40);
        v.rate = "0.3";
        for (int k = 1; k <= kPeriods; ++k) {
            TDtObj& p = *v.periods.FindPeriod(k, true);
            p.start = std::to_string(1 + (i % 300) + (k - 1) * 40);
            p.days = std::to_string(5 + (i + k) % 11);
            p.crews = "1";
            if (k == 1 && i % 10 == 9) p.predecessors.AddEnd(i + 1 - 1 - (i % 37), 3);
        }
        s->rows.push_back(&s->lines.Add(std::move(line)));
    }
    if (withLists) {
        std::vector<std::string> suppressions;
        for (int m = 1; m <= 10; ++m)
            suppressions.push_back("抑制" + std::to_string(m) + "," + std::to_string(m) + ",10,2020,9999," +
                                   std::to_string(m) + ",12,1");
        s->lists.SetRows({"制限A,0.1,,,,,,1", "制限B,,2,,,,,1", "制限C,0.05,,,,,,1"}, suppressions);
    }
    return s;
}

void Run(benchmark::State& state, bool withLists) {
    const auto s = Generate(static_cast<int>(state.range(0)), withLists);
    const TDate base = TDate::FromYmd(2024, 4, 1);
    for (auto _ : state) {
        RecalcAll(s->lines, s->rows, {0, 0}, base, kPeriods, nullptr, s->lists, 0.3);
        benchmark::DoNotOptimize(s->rows.back()->Variant(Slot::Current).periods.Item(0)->end);
    }
    if (s->rows.back()->Variant(Slot::Current).periods.Item(kPeriods - 1)->end.empty())
        state.SkipWithError("period not computed");
    state.SetComplexityN(state.range(0));
    state.counters["lines"] = static_cast<double>(state.range(0));
}

void BM_RecalcAll(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_RecalcAll)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_RecalcAllPlain(benchmark::State& state) {
    Run(state, false);
}
BENCHMARK(BM_RecalcAllPlain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora
