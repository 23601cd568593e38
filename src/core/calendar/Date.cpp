/*
 * Converts between TDate's serial day count and year, month and day by offsetting
 * std::chrono::sys_days, whose epoch 1970-01-01 is serial 25569. Month arithmetic, the weekday and
 * pattern formatting are built on those two conversions. FromYmd and AddMonths raise EDateError
 * for any date TryFromYmd refuses.
 */
#include "core/calendar/Date.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fmt/format.h>

namespace kivora {

namespace {

namespace chr = std::chrono;

// Serial of 1970-01-01, the epoch of std::chrono::sys_days.
constexpr std::int32_t kUnixEpochSerial = 25569;

bool IsLetter(char c, char upper) {
    return c == upper || c == upper + ('a' - 'A');
}

// Length of the run of the same letter (case-insensitive) starting at pos.
std::size_t RunLength(std::string_view text, std::size_t pos, char upper) {
    std::size_t end = pos;
    while (end < text.size() && IsLetter(text[end], upper))
        ++end;
    return end - pos;
}

} // namespace

// Range checks come first because a negative value cast to unsigned would wrap. ymd.ok() then
// refuses days past the month's end, e.g. 2023-02-29. For 1970-01-01 the result is 0 + 25569.
std::optional<TDate> TDate::TryFromYmd(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const chr::year_month_day ymd{chr::year(year), chr::month(static_cast<unsigned>(month)),
                                  chr::day(static_cast<unsigned>(day))};
    if (!ymd.ok()) return std::nullopt;
    const auto days = chr::sys_days(ymd).time_since_epoch().count();
    return TDate(static_cast<std::int32_t>(days) + kUnixEpochSerial);
}

TDate TDate::FromYmd(int year, int month, int day) {
    if (auto date = TryFromYmd(year, month, day)) return *date;
    throw EDateError(fmt::format("{}/{}/{} は正しい日付ではありません。", year, month, day));
}

TDate TDate::Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0.
    localtime_r(&now, &local);
    return FromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

TYmd TDate::Ymd() const {
    const chr::year_month_day ymd{chr::sys_days(chr::days(serial_ - kUnixEpochSerial))};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// Serial 0 gives (0 + 6) % 7 = 6, Saturday. A negative serial leaves a negative remainder, which
// adding 7 corrects: serial -8 gives -2, then 5, Friday.
int TDate::DayOfWeek() const {
    // 1899-12-30 was a Saturday.
    const int w = (serial_ + 6) % 7;
    return w < 0 ? w + 7 : w;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

std::string_view WeekdayName(TDate date) {
    static constexpr std::array<std::string_view, 7> kNames{"日", "月", "火", "水", "木", "金", "土"};
    return kNames[static_cast<std::size_t>(date.DayOfWeek())];
}

// Counts months from year 0 so that carries across years come out of the division. For example,
// 2024-01-31 plus one month gives index 24289, which is February 2024, and day 31 is clamped to
// 29. A result outside years 1..9999 raises EDateError from FromYmd.
TDate AddMonths(TDate date, int months) {
    const TYmd ymd = date.Ymd();
    const int index = ymd.Year * 12 + (ymd.Month - 1) + months;
    const int year = index / 12;
    const int month = index % 12 + 1;
    return TDate::FromYmd(year, month, std::min(ymd.Day, DaysInMonth(year, month)));
}

TDate AddYears(TDate date, int years) {
    return AddMonths(date, years * 12);
}

int InclusiveDays(TDate a, TDate b) {
    return b - a + 1;
}

// Each run of one letter is consumed whole: three or more Y give four digits, one or two give the
// last two. For example, "YYYY/M/D" writes 2024-05-01 as "2024/5/1".
std::string FormatDate(TDate date, std::string_view format) {
    const TYmd ymd = date.Ymd();
    std::string out;
    for (std::size_t pos = 0; pos < format.size();) {
        if (std::size_t n = RunLength(format, pos, 'Y')) {
            out += n >= 3 ? fmt::format("{:04}", ymd.Year) : fmt::format("{:02}", ymd.Year % 100);
            pos += n;
        } else if (std::size_t n = RunLength(format, pos, 'M')) {
            out += n >= 2 ? fmt::format("{:02}", ymd.Month) : fmt::format("{}", ymd.Month);
            pos += n;
        } else if (std::size_t n = RunLength(format, pos, 'D')) {
            out += n >= 2 ? fmt::format("{:02}", ymd.Day) : fmt::format("{}", ymd.Day);
            pos += n;
        } else {
            out += format[pos++];
        }
    }
    return out;
}

} // namespace kivora
