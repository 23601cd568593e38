/*
 * Exercises the calendar tables directly: six-day names built from rows that each start a lunar
 * month, the shipped six-day table around the leap months of 2023, 2025 and 2033, era start dates
 * and era lookup, and payload loading that stops at a bad row but keeps the rows read before it.
 * Each test builds its own tables or uses the shipped ones read once through the test data helper.
 */
#include "CalendarTestData.h"
#include "core/calendar/CalendarData.h"
#include "core/calendar/UnitCalendarEx.h"
#include "core/document/UnitXMLTag.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

TDate D(int y, int m, int d) {
    return TDate::FromYmd(y, m, d);
}

TEST(Sixdays, FirstDaysFollowTheMonthAndLeapMonthsRepeatIt) {
    TSixdays_List table;
    const char* firstDay[] = {"先勝", "友引", "先負", "仏滅", "大安", "赤口"}; // months 1 and 7, 2 and 8, …
    for (int m = 1; m <= 12; ++m)
        table.Add(2000 + m, 1, 1, m);
    // A leap month is coded as 100 plus its month and takes the plain month's first-day name: 104
    // acts as 4, giving 仏滅.
    table.Add(2013, 1, 1, 104); // leap month 4
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(table.SixdayName(D(2000 + m, 1, 1)), firstDay[(m - 1) % 6]) << m;
        // Day 2 is one step on from day 1, checked here through the index form of the name.
        EXPECT_EQ(table.SixdayName(D(2000 + m, 1, 2)), SixdayNameOfIndex((m + 2) % 6)) << m;
    }
    EXPECT_EQ(table.SixdayName(D(2013, 1, 1)), "仏滅");
    EXPECT_EQ(table.SixdayName(D(2013, 1, 30)), "先負"); // still covered: the last entry's own month
    EXPECT_EQ(table.SixdayName(D(2013, 2, 1)), "");      // past it
    EXPECT_EQ(table.SixdayName(D(2000, 12, 31)), "");    // before the first entry
}

TEST(Sixdays, ShippedTableResolves2033WithALeapEleventhMonth) {
    const TSixdays_List& table = test::ShippedTables().Sixdays;
    const struct {
        TDate first;
        int lunarMonth;
    } cases[] = {{D(2033, 8, 25), 8},  {D(2033, 11, 22), 11}, {D(2033, 12, 22), 111},
                 {D(2034, 1, 20), 12}, {D(2023, 3, 22), 102}, {D(2025, 7, 25), 106}};
    for (const auto& c : cases) {
        // found stays 0 when no row starts on the date, so a missing row fails the comparison.
        int found = 0;
        for (int i = 0; i < table.Count(); ++i)
            if (table[i].Date == c.first) found = table[i].LunarMonth;
        EXPECT_EQ(found, c.lunarMonth) << FormatDate(c.first, "YYYY/MM/DD");
    }
}

TEST(CalendarData, EraStartDatesInTheirThreeForms) {
    EXPECT_EQ(ReadEraStartDate("2019/05/01"), D(2019, 5, 1));
    EXPECT_EQ(ReadEraStartDate("2019/5"), D(2019, 5, 1));
    EXPECT_EQ(ReadEraStartDate("2019"), D(2019, 1, 1));
    // Empty, non-numeric and impossible texts all give TDate(0) instead of throwing.
    EXPECT_EQ(ReadEraStartDate(""), TDate(0));
    EXPECT_EQ(ReadEraStartDate("令和"), TDate(0));
    EXPECT_EQ(ReadEraStartDate("2019/02/30"), TDate(0));

    TJpnYear_List eras;
    AddNengoRow(eras, "平成,H,1989/01/08");
    AddNengoRow(eras, "令和,R,2019/05/01");
    // Rows are kept newest first: eras[0] is 令和 although it was added second.
    AddNengoRow(eras, "不明,X,unknown");
    EXPECT_EQ(eras[0].Name, "令和");
    // YearBase is the year before the era's first, so EraYear(2019) is 2019 - 2018 = 1.
    EXPECT_EQ(eras[0].YearBase, 2018);
    EXPECT_EQ(eras[2].YearBase, 1898); // serial 0 is 1899-12-30
    EXPECT_EQ(eras.EraOfYear(2019)->EraYear(2019), 1);
}

TEST(CalendarData, APayloadFaultKeepsWhatWasReadBeforeIt) {
    TCalendarTables tables;
    AddNengoRow(tables.Eras, "古い,O,1900"); // cleared by the load
    // The second sixdays row names 30 February 2024 and is refused, so loading returns false and
    // keeps the era, both holiday rows and only the first sixdays row.
    const char* payload =
        "<ROOT><Nengo><Data>令和,R,2019/05/01</Data></Nengo>"
        "<Holiday><Data>0,1,1,,元日,1949,0,0,0</Data><Data>0,1,0,21,成人の日</Data></Holiday>"
        "<Sixdays><Data>2024,1,11,12</Data><Data>2024,2,30,1</Data><Data>2024,3,10,2</Data></Sixdays>"
        "</ROOT>";
    EXPECT_FALSE(LoadCalendarPayload(payload, tables));
    ASSERT_EQ(tables.Eras.Count(), 1);
    EXPECT_EQ(tables.Holidays.Count(), 2);
    EXPECT_EQ(tables.Holidays[0].LastYear, 9999); // an empty last year is open
    EXPECT_EQ(tables.Sixdays.Count(), 1);

    // Even a malformed payload clears the tables first, so the era count drops to 0.
    EXPECT_FALSE(LoadCalendarPayload("<ROOT><Nengo>", tables));
    EXPECT_EQ(tables.Eras.Count(), 0);
    TXMLTag empty;
    empty.NewDocument();
    EXPECT_FALSE(LoadCalendarTables(empty, tables));
}

} // namespace
} // namespace kivora
