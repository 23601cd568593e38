#include "CalendarTestData.h"
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

TDate D(int y, int m, int d) {
    return TDate::FromYmd(y, m, d);
}

THoliday_List Rules(std::initializer_list<const char*> rows) {
    THoliday_List rules;
    for (const char* row : rows)
        AddHolidayRow(rules, row);
    return rules;
}

std::string NameOf(TCalendarCoEx& calendar, TDate date) {
    std::string name;
    return calendar.IsHoliday(date, &name) ? name : "-";
}

TEST(Equinox, DaysFromTheFormulas) {
    const struct {
        int year, vernal, autumnal;
    } cases[] = {{1900, 21, 23}, {1960, 20, 23}, {1978, 21, 23}, {1979, 21, 24}, {1980, 20, 23},
                 {2024, 20, 22}, {2025, 20, 23}, {2027, 21, 23}, {2099, 20, 23}, {2100, 20, 23},
                 {2150, 21, 23}, {1899, 0, 0},   {2151, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(VernalEquinoxDay(c.year), c.vernal) << c.year;
        EXPECT_EQ(AutumnalEquinoxDay(c.year), c.autumnal) << c.year;
    }
}

TEST(HolidayList, RowsAreNormalisedAndFoundInAnyOrder) {
    const THoliday_List rules = Rules({
        "0,1,15,,成人の日,1949,1999,0,0",
        "0,3,0, ｃ１ ,　春分の日　,1949,0,0,0", // full-width code, padded name, open end
        "0,1,1,,元日,1949,0,0,0",
        "0,1,0,21,成人の日,2000,0,0,0",
    });
    EXPECT_EQ(rules[0].Key, "Y0M1D0N21");
    std::vector<std::string> found;
    auto collect = [&](const THoliday_Item& row) {
        found.push_back(row.Name + "@" + std::to_string(row.LastYear));
    };
    rules.ForEachMatch({"Y0M3D0NC1", 2150}, collect);
    rules.ForEachMatch({"Y0M1D1N", 1948}, collect); // before its first year
    rules.ForEachMatch({"Y0M1D15N", 1999}, collect);
    rules.ForEachMatch({"Y0M1D15N", 2000}, collect); // after its last year
    EXPECT_EQ(found, (std::vector<std::string>{"春分の日@9999", "成人の日@1999"}));
}

TEST(MonthBuilder, SubstituteHolidaysStepPastFollowingHolidays) {
    TCalendarCoEx cal(&test::ShippedTables().Holidays, nullptr);
    const struct {
        TDate date;
        const char* name;
    } cases[] = {
        {D(2008, 5, 4), "みどりの日"}, // Sunday
        {D(2008, 5, 5), "こどもの日"},
        {D(2008, 5, 6), "振替休日"}, // after the Monday holiday
        {D(2021, 8, 8), "山の日"},   // moved to a Sunday
        {D(2021, 8, 9), "振替休日"},
        {D(1973, 4, 30), "振替休日"},   // the first substitute holiday
        {D(1967, 1, 2), "-"},           // 元日 on a Sunday, before substitute holidays existed
        {D(1973, 2, 12), "-"},          // 建国記念の日 on a Sunday before the law of 1973-04-12
        {D(2019, 4, 30), "国民の休日"}, // between 昭和の日 and the accession day
        {D(2019, 5, 1), "天皇の即位の日"},
        {D(2019, 5, 2), "国民の休日"},
        {D(2019, 5, 6), "振替休日"},
        {D(2015, 9, 22), "国民の休日"}, // between 敬老の日 and 秋分の日
        {D(2009, 9, 22), "国民の休日"},
        {D(2024, 3, 20), "春分の日"},
        {D(2024, 9, 22), "秋分の日"}, // a Sunday
        {D(2024, 9, 23), "振替休日"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameOf(cal, c.date), c.name) << FormatDate(c.date, "YYYY/MM/DD");
}

TEST(MonthBuilder, CitizensHolidayNeedsTwoDayOffHolidaysAndNoSunday) {
    const THoliday_List rules = Rules({
        "0,4,29,,前,0,0,0,0",
        "0,5,1,,後,0,0,0,0",
        "0,6,10,,日付だけの日,0,0,0,1", // named only
        "0,6,12,,後の祝日,0,0,0,0",
    });
    TCalendarCoEx cal(&rules, nullptr);
    EXPECT_EQ(NameOf(cal, D(2024, 4, 30)), "国民の休日"); // a Tuesday
    EXPECT_EQ(NameOf(cal, D(2018, 4, 30)), "振替休日");   // 4/29 a Sunday: the substitute holiday
    EXPECT_EQ(NameOf(cal, D(2023, 4, 30)), "-");          // the day between is a Sunday
    EXPECT_EQ(NameOf(cal, D(2024, 6, 11)), "-");          // a named-only day does not count
    EXPECT_EQ(NameOf(cal, D(2024, 6, 10)), "-");
    // The citizens' holiday exists from 1985-12-27 on.
    EXPECT_EQ(NameOf(cal, D(1985, 4, 30)), "-"); // a Tuesday
    EXPECT_EQ(NameOf(cal, D(1986, 4, 30)), "国民の休日");

    TCalendarMonth month(&rules, nullptr);
    month.BuildMonth(2024, 6);
    EXPECT_EQ(month.HolidayNames(2024, 6, 10), "日付だけの日");
    EXPECT_EQ(month.HolidayIndex(2024, 6, 10), -1);
    EXPECT_GE(month.HolidayIndex(2024, 6, 12), 0);
}

TEST(MonthBuilder, SundayOnTheLastDayGivesTheFirstOfNextMonthWhicheverIsBuiltFirst) {
    // 2024-03-31 is a Sunday.
    const THoliday_List rules = Rules({"0,3,31,,月末の日,0,0,0,0"});
    TCalendarCoEx nextFirst(&rules, nullptr);
    EXPECT_EQ(NameOf(nextFirst, D(2024, 4, 1)), "振替休日");
    EXPECT_EQ(NameOf(nextFirst, D(2024, 3, 31)), "月末の日");
    TCalendarCoEx sameFirst(&rules, nullptr);
    EXPECT_EQ(NameOf(sameFirst, D(2024, 3, 15)), "-");
    EXPECT_EQ(NameOf(sameFirst, D(2024, 4, 1)), "振替休日");

    TCalendarMonth march(&rules, nullptr);
    march.BuildMonth(2024, 3);
    EXPECT_EQ(march.HolidayNames(2024, 4, 1), "振替休日");
}

TEST(MonthBuilder, NamesOfOneDayAreJoinedAndNoTablesMeanNoHolidays) {
    const THoliday_List rules =
        Rules({"0,7,7,,七夕,0,0,0,1", "0,7,7,,試験の日,0,0,0,0", "2024,7,7,,一度の日,0,0,0,0"});
    TCalendarMonth month(&rules, nullptr);
    month.BuildMonth(2024, 7);
    EXPECT_EQ(month.HolidayNames(2024, 7, 7), "一度の日, 試験の日, 七夕");
    EXPECT_EQ(month.HolidayNames(2024, 7, 8), "振替休日, 振替休日"); // one per Sunday holiday row
    EXPECT_EQ(month.HolidayIndex(2024, 7, 7), 0);

    TCalendarCoEx beyond(&rules, nullptr);
    EXPECT_FALSE(beyond.IsHoliday(TDate::FromYmd(9999, 12, 31) + 200)); // past the years a date can have

    TCalendarCoEx none(nullptr, nullptr);
    EXPECT_FALSE(none.IsHoliday(D(2024, 1, 1)));
    EXPECT_EQ(none.HolidayIndex(2024, 1, 1), -1);
    EXPECT_EQ(none.SixdayName(2024, 1, 1), "");
}

} // namespace
} // namespace kivora
