#pragma once
// Dates of the schedule document and day numbers of a schedule. A day number n means the date
// base + (n - 1), where the base is the construction-period start 鏡ブロック/工期自.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kivora {

using Date = std::chrono::sys_days;

// Reads "YYYYMMDD", "YYYY/MM/DD" or "YYYY-MM-DD" (month and day may have one digit in the
// separated forms); none for anything else or an invalid date. The calendar's full date reader
// accepts more forms; the model only needs the stored ones.
std::optional<Date> ParseDateText(std::string_view text);
std::string FormatDateText(Date date);     // "YYYYMMDD"
std::string FormatJapaneseDate(Date date); // "YYYY年MM月DD日"

struct DayNumber {
    std::int32_t value = 0;
};
inline Date DateOfDay(Date base, DayNumber day) {
    return base + std::chrono::days(day.value - 1);
}

} // namespace kivora
