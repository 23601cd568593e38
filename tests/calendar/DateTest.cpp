/*
 * Checks the date type and the reader built on it: serial day counts with 1899-12-30 as zero,
 * year-month-day round trips and weekdays from 1600 to 2400, refusal of impossible dates, month
 * lengths, month and year arithmetic that clamps the day, format patterns, and reading of loosely
 * typed date text. The reader tests pass today as 2026-12-13, so texts without a year or month
 * resolve to a known date. Read results are compared through Ymd(), and failures print the date
 * formatted so the reading is visible.
 */
#include "core/calendar/Date.h"

#include "core/calendar/DateReader.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// Shorthand that goes through FromYmd, so a mistyped test date throws EDateError instead of
// quietly building some other date.
TDate D(int y, int m, int d) {
    return TDate::FromYmd(y, m, d);
}

TEST(Date, SerialsFollowTheExchangedDayCount) {
    EXPECT_EQ(D(1899, 12, 30).Serial(), 0);
    // The count gives 1899-12-31 as 1 and 1900-01-01 as 2, then 31 days of January and 28 of
    // February, so March 1 is 2 + 31 + 28 = 61 with no 29 February 1900.
    EXPECT_EQ(D(1900, 3, 1).Serial(), 61);
    EXPECT_EQ(D(2024, 5, 1).Serial(), 45413);
    EXPECT_EQ(D(1, 1, 1).Serial(), -693593);
    // Subtraction gives the plain difference, 30 from May 1 to May 31; InclusiveDays counts both
    // ends, so the same span is 31 and a single day is 1.
    EXPECT_EQ(D(2024, 5, 31) - D(2024, 5, 1), 30);
    EXPECT_EQ(InclusiveDays(D(2024, 5, 1), D(2024, 5, 31)), 31);
    EXPECT_EQ(InclusiveDays(D(2024, 5, 1), D(2024, 5, 1)), 1);
}

TEST(Date, RoundTripsAndWeekdaysOverCenturies) {
    // The weekday is seeded from the day before the loop and stepped by one per day modulo 7, so
    // every DayOfWeek from 1600 to 2400 is checked against a running count across the non-leap
    // 1700, 1800, 1900 and 2100 and the leap 1600, 2000 and 2400.
    int weekday = D(1599, 12, 31).DayOfWeek();
    for (TDate d = D(1600, 1, 1); d <= D(2400, 12, 31); d += 1) {
        const TYmd ymd = d.Ymd();
        ASSERT_EQ(TDate::FromYmd(ymd.Year, ymd.Month, ymd.Day), d);
        weekday = (weekday + 1) % 7;
        ASSERT_EQ(d.DayOfWeek(), weekday);
    }
    // Sunday is 0 in this numbering: 2024-05-01, a Wednesday, gives 3.
    EXPECT_EQ(D(2024, 5, 1).DayOfWeek(), 3);
    EXPECT_EQ(WeekdayName(D(2024, 5, 5)), "日");
    EXPECT_EQ(WeekdayName(D(1899, 12, 30)), "土");
}

TEST(Date, ImpossibleDatesAreRefused) {
    // Covers a non-leap 29 February, a 31st in a 30-day month, months 0 and 13, day 0, years
    // outside 1..9999, and day 256.
    for (auto [y, m, d] : {TYmd{2023, 2, 29}, TYmd{2024, 4, 31}, TYmd{2024, 0, 1}, TYmd{2024, 13, 1},
                           TYmd{2024, 1, 0}, TYmd{0, 1, 1}, TYmd{10000, 1, 1}, TYmd{2024, 1, 256}}) {
        // Both forms must refuse each case: TryFromYmd with an empty result, FromYmd with
        // EDateError.
        EXPECT_FALSE(TDate::TryFromYmd(y, m, d)) << y << "/" << m << "/" << d;
        EXPECT_THROW(TDate::FromYmd(y, m, d), EDateError);
    }
}

TEST(Date, DaysInMonth) {
    const struct {
        int year, month, days;
    } cases[] = {{2023, 1, 31}, {2023, 2, 28},  {2024, 2, 29}, {1900, 2, 28}, {2000, 2, 29},
                 {2023, 4, 30}, {2023, 12, 31}, {2023, 0, 0},  {2023, 13, 0}};
    // Out-of-range months give 0 instead of throwing; 1900 has a 28-day February because a century
    // year is leap only when divisible by 400, as 2000 is.
    for (const auto& c : cases)
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "/" << c.month;
}

TEST(Date, AddingMonthsAndYearsClampsTheDay) {
    // AddMonths clamps to the target month's last day: January 31 plus one month is February 29 in
    // 2024, and November 30 plus three months also lands on February 29.
    EXPECT_EQ(AddMonths(D(2024, 1, 31), 1), D(2024, 2, 29));
    EXPECT_EQ(AddMonths(D(2023, 3, 31), -1), D(2023, 2, 28));
    EXPECT_EQ(AddMonths(D(2023, 11, 30), 3), D(2024, 2, 29));
    // Minus 13 months crosses a year boundary backwards: 2024-01 goes to 2022-12 with the day
    // kept.
    EXPECT_EQ(AddMonths(D(2024, 1, 15), -13), D(2022, 12, 15));
    // AddYears clamps the same way: 29 February 2024 plus one year is 28 February 2025, while plus
    // four stays on 29 February 2028.
    EXPECT_EQ(AddYears(D(2024, 2, 29), 1), D(2025, 2, 28));
    EXPECT_EQ(AddYears(D(2024, 2, 29), 4), D(2028, 2, 29));
    EXPECT_EQ(D(2024, 12, 31) + 1, D(2025, 1, 1));
}

TEST(Date, Formats) {
    // Tokens are accepted in either case; MM and DD pad to two digits, M and D do not, and YY
    // keeps the last two digits of the year, 2007 giving 07.
    EXPECT_EQ(FormatDate(D(2024, 5, 1), "YYYY/MM/DD"), "2024/05/01");
    EXPECT_EQ(FormatDate(D(2024, 5, 1), "yyyymmdd"), "20240501");
    EXPECT_EQ(FormatDate(D(2024, 5, 1), "YYYY年M月D日"), "2024年5月1日");
    EXPECT_EQ(FormatDate(D(2007, 11, 9), "YY/MM"), "07/11");
}

// One reader case: the text typed, the format given to the reader, and the date it must read as.
struct ReadCase {
    const char* text;
    const char* format;
    TYmd expected; // {0, 0, 0}: the text is refused
};

TEST(DateReader, ReadsTheFormsUsersType) {
    // Passing today in keeps the cases steady: "5/1" takes 2026 and "1" takes December 2026.
    const TDate today = D(2026, 12, 13);
    // Two-digit years split at 60, so 00..60 read as 20xx and 61..99 as 19xx, while a four-digit
    // year such as 0061 is kept; day 99 reads as the month's last day, yet 30 February is refused.
    const ReadCase cases[] = {
        {"20240501", "YYYY/MM/DD", {2024, 5, 1}},
        {"2024-5-1", "YYYY/MM/DD", {2024, 5, 1}},
        {"2024年5月1日", "YYYY/MM/DD", {2024, 5, 1}},
        {"240501", "YYYY/MM/DD", {2024, 5, 1}},
        {"2024.05.01", "YYYYMMDD", {2024, 5, 1}},
        {" 2024/5/1\u3000", "YYYY/MM/DD", {2024, 5, 1}},
        {"5/1", "YYYY/MM/DD", {2026, 5, 1}},        // the current year
        {"1", "YYYY/MM/DD", {2026, 12, 1}},         // a day of the current month
        {"0501", "YYYY/MM/DD", {2026, 5, 1}},       // four digits: month and day
        {"000501", "YYYY/MM/DD", {2000, 5, 1}},     // six digits: year "00" counts
        {"2024/2/99", "YYYY/MM/DD", {2024, 2, 29}}, // day 99 is the month's last
        {"2023/2/99", "YYYY/MM/DD", {2023, 2, 28}},
        {"24/5/1", "YYYY/MM/DD", {2024, 5, 1}},
        {"60/5/1", "YYYY/MM/DD", {2060, 5, 1}},
        {"61/5/1", "YYYY/MM/DD", {1961, 5, 1}},
        {"0061/5/1", "YYYY/MM/DD", {61, 5, 1}}, // a four-digit year is taken as written
        {"01/05/2024", "DD/MM/YYYY", {2024, 5, 1}},
        {"05/01/2024", "MM/DD/YYYY", {2024, 5, 1}},
        {"2024/05", "YYYY/MM", {2024, 5, 1}},
        {"202405", "YYYY/MM", {2024, 5, 1}},
        {"2405", "YYYY/MM", {2024, 5, 1}},
        {"5", "YYYY/MM", {2026, 5, 1}},
        {"2024年5月", "YYYY/MM", {2024, 5, 1}},
        {"2024/05/31", "YYYY/MM", {2024, 5, 31}}, // a full date keeps its day
        {"2024/2/30", "YYYY/MM/DD", {}},
        {"2024/13/1", "YYYY/MM/DD", {}},
        {"2024/5/1 12:00", "YYYY/MM/DD", {}},
        {"abc", "YYYY/MM/DD", {}},
        {"", "YYYY/MM/DD", {}},
        {"  ", "YYYY/MM/DD", {}},
        {"年月日", "YYYY/MM/DD", {}},
        {"99999999999999999999", "YYYY/MM/DD", {}},
        {"2024/-5/1", "YYYY/MM/DD", {2024, 5, 1}}, // separators that run together count once
        {"２０２４/５/１", "YYYY/MM/DD", {}},
    };
    for (const ReadCase& c : cases) {
        const auto date = TryParseDate(c.text, c.format, today);
        // A zero year marks a refusal, which works because every accepted case has a nonzero year;
        // the throwing ParseDate must then refuse as well.
        if (c.expected.Year == 0) {
            EXPECT_FALSE(date) << c.text;
            EXPECT_THROW(ParseDate(c.text, c.format, today), EDateError) << c.text;
        } else {
            ASSERT_TRUE(date) << c.text;
            EXPECT_EQ(date->Ymd(), c.expected) << c.text << " read as " << FormatDate(*date, "YYYY/MM/DD");
        }
    }
}

TEST(DateReader, DifferenceOfTwoTexts) {
    const TDate today = D(2026, 12, 13);
    // The result is the second date minus the first in days, negative when the first is later, and
    // 0 when either text cannot be read, the same value two equal dates give.
    EXPECT_EQ(DateTextDiff("2024/05/01", "2024/05/31", today), 30);
    EXPECT_EQ(DateTextDiff("2024/05/31", "2024/05/01", today), -30);
    EXPECT_EQ(DateTextDiff("2023/12/31", "2024/01/01", today), 1);
    EXPECT_EQ(DateTextDiff("2024/05/01", "not a date", today), 0);
    EXPECT_EQ(DateTextDiff("", "2024/05/01", today), 0);
}

TEST(DateReader, NormalisesOrFallsBackToTheDefault) {
    const TDate today = D(2026, 12, 13);
    // The second argument is returned when the text is empty, unreadable, or reads as serial 0;
    // any other text is rewritten in the given format.
    EXPECT_EQ(NormalizeDateText("20240501", "-", "YYYY/MM/DD", today), "2024/05/01");
    EXPECT_EQ(NormalizeDateText(" 2024/5/1 ", "-", "YYYYMMDD", today), "20240501");
    EXPECT_EQ(NormalizeDateText("", "未定", "YYYY/MM/DD", today), "未定");
    EXPECT_EQ(NormalizeDateText("2024/2/30", "未定", "YYYY/MM/DD", today), "未定");
    EXPECT_EQ(NormalizeDateText("1899/12/30", "未定", "YYYY/MM/DD", today), "未定"); // serial 0
}

} // namespace
} // namespace kivora
