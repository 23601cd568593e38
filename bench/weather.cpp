// Weather series of one station over 1, 5 and 10 fiscal years (daily precipitation files in the
// JMA layout, one a year; hourly WBGT files in the MOE layout, one a month April to October),
// loaded from their folders, judged and aggregated with the holiday calendar.
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/common/Cp932.h"
#include "core/document/UnitXMLTag.h"
#include "core/settings/SettingsPaths.h"
#include "core/weather/NonWorkingRate.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace kivora;

// Last fiscal year of every generated series, so a run of N years covers kLastYear - N + 1 through
// kLastYear; for example, 10 years gives 2014 to 2023.
constexpr int kLastYear = 2023;

// Writes one fiscal year, April 1 to March 31 of the next year, as CRLF lines converted to CP932
// at write time. Each day's precipitation is day.Serial() % 23 plus 0.5, so values run from 0.5 to
// 22.5.
void WritePrecipitation(const fs::path& folder, int year) {
    std::string text = "ダウンロードした時刻：2024/05/01 10:00:00\r\n\r\n,東京,東京,東京,東京,東京,東京\r\n"
                       "年月日,平均気温(℃),平均気温(℃),平均気温(℃),降水量の合計(mm),降水量の合計(mm),"
                       "降水量の合計(mm)\r\n,,品質情報,均質番号,,品質情報,均質番号\r\n";
    const TDate first = TDate::FromYmd(year, 4, 1);
    // The bound is inclusive, so a year whose February has 29 days yields 366 rows.
    for (TDate day = first; day <= TDate::FromYmd(year + 1, 3, 31); day += 1)
        text += fmt::format("{},15.2,8,1,{}.5,8,1\r\n", FormatDate(day, "YYYY/M/D"), day.Serial() % 23);
    std::ofstream(folder / fmt::format("data{}.csv", year), std::ios::binary) << Utf8ToCp932(text);
}

// Writes one file per month from April to October, with 24 readings a day for hours 1 to 24. Each
// WBGT is 20 + (day + hour) % 14 with hour % 10 as its decimal; for example, day 1 at hour 3 gives
// 24.3.
void WriteWbgt(const fs::path& folder, int year) {
    for (int month = 4; month <= 10; ++month) {
        std::string text = "Date,Time,WBGT,Tg\n";
        for (int day = 1; day <= DaysInMonth(year, month); ++day)
            for (int hour = 1; hour <= 24; ++hour)
                text += fmt::format("{}/{}/{},{}:00,{}.{},30.1\n", year, month, day, hour,
                                    20 + (day + hour) % 14, hour % 10);
        // The month is zero-padded to two digits, so April 2023 becomes
        // final_wbgt_44132_202304.csv.
        std::ofstream(folder / fmt::format("final_wbgt_44132_{}{:02}.csv", year, month), std::ios::binary)
            << text;
    }
}

struct Station {
    fs::path precip, wbgt;
};

// Builds each years value's folders once and caches them in the static map, so later runs with the
// same argument reuse the files. remove_all clears anything left in the root from an earlier
// process before writing.
const Station& Folders(int years) {
    static std::map<int, Station> made;
    auto [it, added] = made.try_emplace(years);
    if (added) {
        const fs::path root = fs::temp_directory_path() / fmt::format("kivora_bench_weather_{}", years);
        fs::remove_all(root);
        it->second = {root / "precip", root / "wbgt"};
        fs::create_directories(it->second.precip);
        fs::create_directories(it->second.wbgt);
        for (int year = kLastYear - years + 1; year <= kLastYear; ++year) {
            WritePrecipitation(it->second.precip, year);
            WriteWbgt(it->second.wbgt, year);
        }
    }
    return it->second;
}

// The tables are built on the first call only and then shared by every iteration and argument.
const TCalendarTables& Tables() {
    static const TCalendarTables tables = [] {
        TCalendarTables t;
        try {
            TXMLTag parameters;
            parameters.LoadPackedFile(FindParameterFile());
            LoadCalendarTables(parameters, t);
        } catch (const std::exception&) {
            // Without the parameter file the calendar knows weekends only.
        }
        return t;
    }();
    return tables;
}

// Each iteration reads both folders from disk again, judges, aggregates and computes rates into
// fresh lists. The measured time therefore includes file parsing, and no data carries over between
// iterations.
void BM_LoadAndAggregate(benchmark::State& state) {
    const int years = static_cast<int>(state.range(0));
    const Station& folders = Folders(years);
    TZTR_AggregateSettings settings;
    settings.Holiday = settings.Precip = settings.Wbgt = AveragingPeriod(kLastYear, years);
    for (auto _ : state) {
        TZTR_PRECList precs;
        TZTR_WBGTList wbgts;
        LoadPrecipitationFolder(folders.precip, precs);
        LoadWbgtFolder(folders.wbgt, fs::path(), wbgts);
        JudgePrecipitation(precs);
        JudgeWbgt(wbgts);
        TCalendarCoEx calendar(&Tables().Holidays, &Tables().Sixdays);
        TZTR_SDATList days;
        Aggregate(precs, wbgts, settings, calendar, days);
        benchmark::DoNotOptimize(ComputeRates(days, years, years, years));
        // The written files hold 214 days × 24 = 5,136 hourly rows per year.
        state.counters["readings"] = static_cast<double>(wbgts.Count());
    }
    // N is the year count, so the library fits the 1-, 5- and 10-year times against a linear
    // curve.
    state.SetComplexityN(years);
}
BENCHMARK(BM_LoadAndAggregate)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
