// Ten years of Tokyo precipitation with the shipped holiday calendar, checked against counts made
// from the Cabinet Office holiday list and the raw files.
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/common/Cp932.h"
#include "core/document/UnitXMLTag.h"
#include "core/weather/NonWorkingRate.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace kivora {
namespace {

namespace fs = std::filesystem;

// Real-data folder given by the build definition KIVORA_TEST_DATA.
const fs::path kData = KIVORA_TEST_DATA;

// Collects date serials from the holiday CSV; a line counts only if sscanf reads all three numbers
// of Y/M/D followed by a comma, so header lines are passed over.
std::set<std::int32_t> OfficialHolidays() {
    std::set<std::int32_t> days;
    std::ifstream in(kData / "holidays" / "syukujitsu.csv", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        int y = 0, m = 0, d = 0;
        if (std::sscanf(line.c_str(), "%d/%d/%d,", &y, &m, &d) == 3)
            days.insert(TDate::FromYmd(y, m, d).Serial());
    }
    return days;
}

// Only the tokyo_ files are copied into a temporary folder, because other files in jma-daily would
// add their own days to the series; the copy is removed right after loading.
TEST(WeatherRealData, TokyoRatesWithTheHolidayCalendar) {
    const fs::path folder = kData / "jma-daily";
    const fs::path tokyo = fs::temp_directory_path() / "kivora_weather_tokyo_rates";
    fs::remove_all(tokyo);
    fs::create_directories(tokyo);
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("tokyo_")) fs::copy(entry.path(), tokyo);
    TZTR_PRECList precs;
    ASSERT_TRUE(LoadPrecipitationFolder(tokyo, precs));
    fs::remove_all(tokyo);

    TXMLTag parameters;
    parameters.LoadFromFile(fs::path(KIVORA_DATA_DIR) / "QKZTR.res");
    TCalendarTables tables;
    ASSERT_TRUE(LoadCalendarTables(parameters, tables));
    // The calendar judges rest days from the shipped holiday and six-day tables loaded from
    // QKZTR.res.
    TCalendarCoEx calendar(&tables.Holidays, &tables.Sixdays);

    TZTR_AggregateSettings settings;
    settings.Holiday = settings.Precip = settings.Wbgt = AveragingPeriod(2022, 9); // FY2014 to FY2022
    TZTR_SDATList days;
    Aggregate(precs, TZTR_WBGTList(), settings, calendar, days);

    // Independent counts: weekends and listed holidays; rain of 10 mm or more on other days.
    const std::set<std::int32_t> holidays = OfficialHolidays();
    // Rest means Saturday, Sunday or a listed holiday; rain is counted only on other days, with 10
    // mm or more.
    int rest = 0, rain = 0;
    for (TDate day = settings.Holiday.First; day <= settings.Holiday.Last; day += 1) {
        const bool isRest = day.DayOfWeek() == 0 || day.DayOfWeek() == 6 || holidays.count(day.Serial()) > 0;
        rest += isRest;
        const int index = precs.Find(day.Serial());
        // Every day of the period must have a precipitation item.
        ASSERT_GE(index, 0);
        rain += !isRest && precs[index]->Prec.Value >= 10;
    }
    EXPECT_EQ(days.RestDays, rest);
    EXPECT_EQ(days.RainDays, rain);
    EXPECT_EQ(days.PrecipErrorDays, 0);
    EXPECT_EQ(days.WbgtDays, 0);
    EXPECT_EQ(days.WbgtErrorDays, settings.Wbgt.Days()); // no WBGT data at all

    const auto rates = ComputeRates(days, 9, 9, 9);
    ASSERT_TRUE(rates);
    // 9 × perYear equals rest + rain, so each rate's denominator is the period's days less all
    // rest and rain days.
    const double perYear = rest / 9.0 + rain / 9.0;
    EXPECT_DOUBLE_EQ(rates->Holiday, rest / (settings.Holiday.Days() - 9 * perYear));
    EXPECT_DOUBLE_EQ(rates->Rain, rain / (settings.Precip.Days() - 9 * perYear));
    // Without WBGT data the WBGT rate is exactly 0.
    EXPECT_EQ(rates->Wbgt, 0);
}

} // namespace
} // namespace kivora
