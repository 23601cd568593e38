/*
 * Converts the registration window's date texts between screen form and stored form, and keeps the
 * day count and the end date in step, with the start date as the fixed point.
 */
#include "core/plandb/RegisterDates.h"

#include "core/calendar/DateReader.h"
#include "core/common/NumberText.h"

#include <cstdint>
#include <optional>

namespace kivora {
namespace {

constexpr std::string_view kScreenDate = "YYYY/MM/DD";
constexpr std::string_view kStoredDate = "YYYYMMDD";
// A day count that would carry the end past the calendar's range gives no end date.
constexpr std::int64_t kMaxDays = 3'000'000;

std::optional<TDate> ScreenDate(std::string_view text, TDate today) {
    // An empty text is no date, without being parsed.
    if (text.empty()) return std::nullopt;
    return TryParseDate(text, kScreenDate, today);
}

} // namespace

std::string ScreenDateText(std::string_view text, TDate today) {
    return NormalizeDateText(text, "", kScreenDate, today);
}

std::string StoredDateText(std::string_view screen, TDate today) {
    const auto date = ScreenDate(screen, today);
    return date ? FormatDate(*date, kStoredDate) : std::string{};
}

void TypeRegisterDays(std::string_view typed, std::string_view start, std::string& end, std::string& days,
                      TDate today) {
    const std::int64_t count = ReadInteger(typed);
    // A count of 0 or less clears the days and leaves the end as it is.
    if (count <= 0) {
        days.clear();
        return;
    }
    days = WriteInteger(count);
    const auto first = ScreenDate(start, today);
    if (!first || count > kMaxDays) return;
    // Example: a count of 1 gives the start itself; 10 gives the start plus 9 days.
    const TDate last = *first + static_cast<int>(count - 1);
    if (last.Year() >= 1 && last.Year() <= 9999) end = FormatDate(last, kScreenDate);
}

void RegisterDaysFromDates(std::string_view start, std::string& end, std::string& days, TDate today) {
    const auto first = ScreenDate(start, today);
    const auto last = ScreenDate(end, today);
    if (!first || !last) return;
    const int diff = *last - *first;
    // Equal dates give 1 day; a start 3 days after the end gives -4, which clears the days.
    TypeRegisterDays(WriteInteger(*first > *last ? diff - 1 : diff + 1), start, end, days, today);
}

} // namespace kivora
