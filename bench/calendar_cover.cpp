// The covering test of the suppression periods: every day of ten years (2020-2029, 3653 days)
// against a list of twenty entries, as a schedule-wide count of suppressed days walks them.
// Baseline in the same run: the same walk that only converts each day to its year, month and day.
#include "core/calendar/CoHolidayList.h"

#include <benchmark/benchmark.h>

namespace kivora {
namespace {

void FillTwentyEntries(TCoHoliday_List& list) {
    // Year-end, summer and seasonal entries; some disabled, some over the year end, some limited
    // to a few years, so that most days are checked against every entry.
    for (int i = 0; i < 20; ++i) {
        const int month = 1 + i % 12;
        const bool overYearEnd = i % 5 == 0;
        list.Add("期間" + std::to_string(i), month, 10 + i % 5, overYearEnd ? 1 : month,
                 overYearEnd ? 5 : 14 + i % 5, 2018 + i % 4, i % 3 == 0 ? 9999 : 2026, i % 7 != 0);
    }
}

const TDate kFirst = TDate::FromYmd(2020, 1, 1);
const TDate kLast = TDate::FromYmd(2029, 12, 31);

void BM_CoverTenYearsTwentyEntries(benchmark::State& state) {
    TCoHoliday_List list;
    FillTwentyEntries(list);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.CountCovered(kFirst, kLast));
    state.counters["days"] = kLast - kFirst + 1;
    state.counters["covered"] = list.CountCovered(kFirst, kLast);
}
BENCHMARK(BM_CoverTenYearsTwentyEntries)->Unit(benchmark::kMillisecond);

void BM_CountAndMarkHitsTenYears(benchmark::State& state) {
    TCoHoliday_List list;
    FillTwentyEntries(list);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.CountAndMarkHits(kFirst, kLast));
}
BENCHMARK(BM_CountAndMarkHitsTenYears)->Unit(benchmark::kMillisecond);

void BM_BaselineDateWalkTenYears(benchmark::State& state) {
    for (auto _ : state) {
        int sum = 0;
        for (TDate day = kFirst; day <= kLast; day += 1)
            sum += day.Ymd().Day;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BaselineDateWalkTenYears)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora
