// IsHoliday for every day of 1900..2100 (73,414 days, 2,412 months) on the shipped holiday rules.
// Cold: a new calendar per run, so every month is built once; warm: the same questions once all
// months are built, the baseline of the lookup alone.
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/document/UnitXMLTag.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace kivora {
namespace {

// The parameter file beside the program, as the editor finds it.
const TCalendarTables& Tables() {
    static const TCalendarTables tables = [] {
        TXMLTag file;
        file.LoadFromFile(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "QKZTR.res");
        TCalendarTables t;
        LoadCalendarTables(file, t);
        return t;
    }();
    return tables;
}

const TDate kFirst = TDate::FromYmd(1900, 1, 1);
const TDate kLast = TDate::FromYmd(2100, 12, 31);

int AskEveryDay(TCalendarCoEx& calendar) {
    int holidays = 0;
    for (TDate d = kFirst; d <= kLast; d += 1)
        holidays += calendar.IsHoliday(d) ? 1 : 0;
    return holidays;
}

void BM_IsHolidayColdStart(benchmark::State& state) {
    const TCalendarTables& tables = Tables();
    for (auto _ : state) {
        TCalendarCoEx calendar(&tables.Holidays, &tables.Sixdays);
        benchmark::DoNotOptimize(AskEveryDay(calendar));
    }
    state.counters["days"] = kLast - kFirst + 1;
}
BENCHMARK(BM_IsHolidayColdStart)->Unit(benchmark::kMillisecond);

void BM_IsHolidayWarm(benchmark::State& state) {
    const TCalendarTables& tables = Tables();
    TCalendarCoEx calendar(&tables.Holidays, &tables.Sixdays);
    AskEveryDay(calendar);
    for (auto _ : state)
        benchmark::DoNotOptimize(AskEveryDay(calendar));
}
BENCHMARK(BM_IsHolidayWarm)->Unit(benchmark::kMillisecond);

void BM_LoadCalendarTables(benchmark::State& state) {
    TXMLTag file;
    file.LoadFromFile(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "QKZTR.res");
    for (auto _ : state) {
        TCalendarTables t;
        benchmark::DoNotOptimize(LoadCalendarTables(file, t));
    }
}
BENCHMARK(BM_LoadCalendarTables)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora
