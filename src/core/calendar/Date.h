#pragma once
// Calendar dates and the small date routines every part of Kivora uses.
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kivora {

// An impossible date or a text that does not read as a date.
class EDateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TYmd {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    friend bool operator==(const TYmd&, const TYmd&) = default;
};

// A calendar date held as a serial day count. Serial 0 is 1899-12-30, the convention of the
// date-time values that documents and workbooks exchange, so a serial read from a workbook cell
// is a TDate as it stands; 0 doubles as "no date" where a field may be empty. Subtracting two
// dates gives their distance in days.
class TDate {
public:
    constexpr TDate() = default;
    constexpr explicit TDate(std::int32_t serial) : serial_(serial) {}

    // Years 1..9999; an impossible date raises EDateError.
    static TDate FromYmd(int year, int month, int day);
    static std::optional<TDate> TryFromYmd(int year, int month, int day);
    // The local date of the machine.
    static TDate Today();

    constexpr std::int32_t Serial() const { return serial_; }
    TYmd Ymd() const;
    int Year() const { return Ymd().Year; }
    int Month() const { return Ymd().Month; }
    int Day() const { return Ymd().Day; }
    // 0 = Sunday … 6 = Saturday.
    int DayOfWeek() const;

    constexpr TDate& operator+=(int days) {
        serial_ += days;
        return *this;
    }
    constexpr friend TDate operator+(TDate date, int days) { return TDate(date.serial_ + days); }
    constexpr friend TDate operator-(TDate date, int days) { return TDate(date.serial_ - days); }
    constexpr friend int operator-(TDate a, TDate b) { return a.serial_ - b.serial_; }
    friend constexpr auto operator<=>(TDate, TDate) = default;

private:
    std::int32_t serial_ = 0;
};

bool IsLeapYear(int year);
// 28..31; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// "日", "月", … "土".
std::string_view WeekdayName(TDate date);

// Adds months or years keeping the day, clamped to the length of the target month.
TDate AddMonths(TDate date, int months);
TDate AddYears(TDate date, int years);
// Days from a to b with both ends counted (b − a + 1).
int InclusiveDays(TDate a, TDate b);

// Writes a date with a pattern: "YYYY", "YY", "MM", "M", "DD", "D" (any case) stand for the
// year, month and day; every other character is copied.
std::string FormatDate(TDate date, std::string_view format);

} // namespace kivora
