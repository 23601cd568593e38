#include "core/weather/NonWorkingRate.h"

#include "core/calendar/UnitCalendarEx.h"
#include "core/weather/WeatherJobs.h"
#include "core/weather/WeatherSeries.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kivora {
namespace {

TEntDT DateOf(TDate date) {
    return {FormatDate(date, "YYYY/M/D"), date.Serial(), double(date.Serial())};
}

void AddRain(TZTR_PRECList& list, TDate date, double mm) {
    TZTR_PRECItem& item = list.FindOrAdd(DateOf(date));
    item.Prec = {fmt::format("{}", mm), mm};
}

// 24 hourly readings at one value; skipHour leaves one hour out.
void AddHeat(TZTR_WBGTList& list, TDate date, double value, int skipHour = 0) {
    for (int hour = 1; hour <= 24; ++hour) {
        if (hour == skipHour) continue;
        TZTR_WBGTItem& item = list.FindOrAdd(DateOf(date), {fmt::format("{}:00", hour), hour * 100, 0});
        item.WBGT = {fmt::format("{}", value), value};
    }
}

TEST(WeatherPeriods, FiscalYears) {
    const TZTR_Period one = AveragingPeriod(2020, 1);
    EXPECT_EQ(one.First, TDate::FromYmd(2020, 4, 1));
    EXPECT_EQ(one.Last, TDate::FromYmd(2021, 3, 31));
    EXPECT_EQ(one.Days(), 365);
    const TZTR_Period three = AveragingPeriod(2020, 3);
    EXPECT_EQ(three.First, TDate::FromYmd(2018, 4, 1));
    EXPECT_EQ(three.Days(), 365 * 3 + 1);
    EXPECT_EQ(PeriodLabel(one), "2020/4/1～2021/3/31  365日間");
    EXPECT_EQ(PeriodLabel(std::nullopt), "#Err");
}

TEST(WeatherJudging, ThresholdAndCondition) {
    struct Case {
        double value;
        std::uint8_t condition;
        bool error;
        bool nonWorking;
    };
    const Case cases[] = {{10, kAtOrAbove, false, true},
                          {10, kAbove, false, false},
                          {10.5, kAbove, false, true},
                          {9.9, kAtOrAbove, false, false},
                          {50, kAtOrAbove, true, false}};
    for (const Case& c : cases) {
        TZTR_PRECList precs;
        AddRain(precs, TDate::FromYmd(2020, 7, 1), c.value);
        precs[0]->Error = c.error;
        precs.Condition = c.condition;
        JudgePrecipitation(precs);
        EXPECT_EQ(precs[0]->NonWorking, c.nonWorking) << c.value;

        TZTR_WBGTList wbgts;
        AddHeat(wbgts, TDate::FromYmd(2020, 7, 1), c.value + 21); // threshold 31
        for (const auto& item : wbgts)
            item->Error = c.error;
        wbgts.Condition = c.condition;
        JudgeWbgt(wbgts);
        int hours = 0;
        for (const auto& item : wbgts)
            hours += item->NonWorking;
        EXPECT_EQ(hours, c.nonWorking ? 10 : 0) << c.value; // 8:00 to 17:00
    }
}

class WeatherAggregate : public ::testing::Test {
protected:
    // Weekends only: no holiday rules.
    TCalendarCoEx calendar{nullptr, nullptr};
    TZTR_PRECList precs;
    TZTR_WBGTList wbgts;
    TZTR_AggregateSettings settings;
    TZTR_SDATList days;

    void SetUp() override {
        settings.Holiday = settings.Precip = settings.Wbgt = AveragingPeriod(2020, 1);
        AddRain(precs, TDate::FromYmd(2020, 7, 5), 20); // Sunday: a rest day only
        AddRain(precs, TDate::FromYmd(2020, 7, 6), 20); // Monday, rainy and hot: a rain day only
        AddHeat(wbgts, TDate::FromYmd(2020, 7, 6), 35);
        AddHeat(wbgts, TDate::FromYmd(2020, 7, 7), 35);    // ten hot hours: 1.25 days
        AddHeat(wbgts, TDate::FromYmd(2020, 7, 8), 35, 3); // 23 readings: nothing
        AddRain(precs, TDate::FromYmd(2020, 7, 9), 10);    // at the threshold
    }
};

TEST_F(WeatherAggregate, CountsEachCauseOnce) {
    Aggregate(precs, wbgts, settings, calendar, days);
    ASSERT_EQ(days.Count(), 365);
    EXPECT_EQ(days.RestDays, 104); // FY2020 has 52 weeks and a Wednesday
    EXPECT_EQ(days.RainDays, 2);
    EXPECT_EQ(days.WbgtDays, 1); // 1.25 rounded
    const TZTR_SDATItem& hot = *days[days.Find(TDate::FromYmd(2020, 7, 7).Serial())];
    EXPECT_EQ(hot.WbgtDays, 1.25);
    EXPECT_EQ(hot.Weekday, 3);
    EXPECT_EQ(days[days.Find(TDate::FromYmd(2020, 7, 8).Serial())]->WbgtDays, 0);
    // Days without data are error days of their cause.
    EXPECT_EQ(days.PrecipErrorDays, 365 - 3);
    EXPECT_EQ(days.WbgtErrorDays, 365 - 3);

    const auto rates = ComputeRates(days, 1, 1, 1);
    ASSERT_TRUE(rates);
    const double working = 365 - (104 + 2 + 1);
    EXPECT_DOUBLE_EQ(rates->Holiday, 104 / working);
    EXPECT_DOUBLE_EQ(rates->Rain, 2 / working);
    EXPECT_DOUBLE_EQ(rates->Wbgt, 1 / working);
    EXPECT_DOUBLE_EQ(RoundRate(rates->Holiday), 0.40);
    EXPECT_DOUBLE_EQ(RoundRate(rates->Total()), 0.41);
}

TEST_F(WeatherAggregate, AboveConditionAndReadingErrors) {
    settings.PrecipCondition = kAbove;
    wbgts[wbgts.Find(TDate::FromYmd(2020, 7, 7).Serial(), 300)]->Error = 1;
    Aggregate(precs, wbgts, settings, calendar, days);
    EXPECT_EQ(days.RainDays, 1); // the day at the threshold no longer counts
    // A reading in error outside the judged hours leaves the heat hours but makes the day an
    // error day.
    EXPECT_EQ(days[days.Find(TDate::FromYmd(2020, 7, 7).Serial())]->WbgtDays, 1.25);
    EXPECT_EQ(days.WbgtErrorDays, 365 - 3 + 1);
}

// A reading missing from a file inside the judged hours: the loader fills the hour, and the day is
// an error day that adds nothing.
TEST_F(WeatherAggregate, AMissingJudgedHourFromTheLoaderMakesAnErrorDay) {
    std::string csv = "Date,Time,WBGT\n";
    for (int day : {7, 8})
        for (int hour = 1; hour <= 24; ++hour)
            if (day != 7 || hour != 12) csv += fmt::format("2020/7/{},{}:00,35\n", day, hour);
    test::TempFolder folder;
    folder.Write("wbgt_99999_202007.csv", csv);
    TZTR_WBGTList loaded;
    ASSERT_TRUE(LoadWbgtFolder(folder.path(), folder / "none.dat", loaded));
    ASSERT_EQ(loaded.Count(), 48);
    Aggregate(TZTR_PRECList(), loaded, settings, calendar, days);
    EXPECT_EQ(days[days.Find(TDate::FromYmd(2020, 7, 7).Serial())]->WbgtDays, 0);
    EXPECT_EQ(days[days.Find(TDate::FromYmd(2020, 7, 8).Serial())]->WbgtDays, 1.25);
    EXPECT_EQ(days.WbgtDays, 1);
    EXPECT_EQ(days.WbgtErrorDays, 365 - 1);
}

TEST_F(WeatherAggregate, PeriodsLimitEachCause) {
    // Rain counted in FY2019 only: July 2020 lies outside it.
    settings.Precip = AveragingPeriod(2019, 1);
    Aggregate(precs, wbgts, settings, calendar, days);
    EXPECT_EQ(days.Count(), 366 + 365);
    EXPECT_EQ(days.RainDays, 0);
    EXPECT_EQ(days.WbgtDays, 1); // the rainy Monday still is no heat day
    EXPECT_EQ(days.PrecipErrorDays, 366);
}

TEST_F(WeatherAggregate, YearsWithoutDataAndMixedStationsAreTold) {
    settings.Precip = AveragingPeriod(2021, 3); // FY2019 to FY2021; data in FY2020 only
    settings.Wbgt = AveragingPeriod(2020, 2);
    Aggregate(precs, wbgts, settings, calendar, days);
    EXPECT_EQ(days.PrecipMissingYears, (std::vector<int>{2019, 2021}));
    EXPECT_EQ(days.WbgtMissingYears, (std::vector<int>{2019}));
    EXPECT_FALSE(MissingDataReason(days));
    precs.Stations = {"仙台", "石巻"};
    const std::vector<std::string> warnings = WeatherDataWarnings(precs, wbgts, days);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("降水量データがない年度があります: 2019年度、2021年度"), std::string::npos);
    EXPECT_NE(warnings[1].find("2019年度"), std::string::npos);
    EXPECT_NE(warnings[2].find("仙台、石巻"), std::string::npos);

    // A series without one usable value in its period gives no rate at all.
    settings.Precip = AveragingPeriod(2018, 1);
    Aggregate(precs, wbgts, settings, calendar, days);
    const auto reason = MissingDataReason(days);
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("降水量データに期間(2018/4/1～2019/3/31"), std::string::npos) << *reason;
    for (const auto& item : wbgts)
        item->Error = 1; // readings in error are no data either
    settings.Precip = AveragingPeriod(2020, 1);
    Aggregate(precs, wbgts, settings, calendar, days);
    ASSERT_TRUE(MissingDataReason(days));
    EXPECT_NE(MissingDataReason(days)->find("暑さ指数(WBGT)"), std::string::npos);
}

// The job aggregates copies: the lists it was made from may change or go while it runs.
TEST_F(WeatherAggregate, JobOwnsItsInputsAndGivesTheSameDays) {
    Aggregate(precs, wbgts, settings, calendar, days);
    TCalendarTables tables;
    auto job = std::make_unique<TAggregationJob>(precs, wbgts, settings, tables);
    precs.Clear();
    wbgts.Clear();
    std::vector<std::pair<int, int>> reported;
    ASSERT_TRUE(job->Run({}, [&](int done, int total) { reported.emplace_back(done, total); }));
    const auto result = job->TakeResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Count(), days.Count());
    EXPECT_EQ(result->RestDays, days.RestDays);
    EXPECT_EQ(result->RainDays, days.RainDays);
    EXPECT_EQ(result->WbgtDays, days.WbgtDays);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), std::make_pair(365, 365));
}

// A stop asked for before or while the job runs ends it without a result.
TEST_F(WeatherAggregate, StoppedJobGivesNothing) {
    settings.Holiday = AveragingPeriod(2020, 10); // ten years: several progress steps
    TCalendarTables tables;
    TAggregationJob before(precs, wbgts, settings, tables);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(before.Run(stopped.get_token()));
    EXPECT_EQ(before.TakeResult(), nullptr);

    TAggregationJob during(precs, wbgts, settings, tables);
    std::stop_source stop;
    int steps = 0;
    EXPECT_FALSE(during.Run(stop.get_token(), [&](int, int) {
        if (++steps == 2) stop.request_stop();
    }));
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(during.Finished());
    EXPECT_EQ(during.TakeResult(), nullptr);
}

TEST(WeatherRates, OnlyWbgtDataGivesZeroRainRate) {
    TCalendarCoEx calendar(nullptr, nullptr);
    TZTR_PRECList precs;
    TZTR_WBGTList wbgts;
    AddHeat(wbgts, TDate::FromYmd(2020, 8, 3), 35);
    TZTR_AggregateSettings settings;
    settings.Holiday = settings.Precip = settings.Wbgt = AveragingPeriod(2020, 1);
    TZTR_SDATList days;
    Aggregate(precs, wbgts, settings, calendar, days);
    const auto rates = ComputeRates(days, 1, 1, 1);
    ASSERT_TRUE(rates);
    EXPECT_EQ(rates->Rain, 0);
    EXPECT_GT(rates->Wbgt, 0);
}

TEST(WeatherRates, DenominatorZeroOrBelowGivesNothing) {
    TZTR_SDATList days;
    days.Holiday = days.Precip = days.Wbgt = AveragingPeriod(2020, 1);
    days.RestDays = 300;
    days.RainDays = 65;
    EXPECT_FALSE(ComputeRates(days, 1, 1, 1)); // exactly zero
    days.RainDays = 100;
    EXPECT_FALSE(ComputeRates(days, 1, 1, 1));
    days.RainDays = 10;
    EXPECT_TRUE(ComputeRates(days, 1, 1, 1));
    EXPECT_FALSE(ComputeRates(days, 0, 1, 1));
}

} // namespace
} // namespace kivora
