#pragma once
// Day numbers of a schedule and the document dates they are counted from. A day number n means
// the date base + (n - 1), where the base is the construction-period start 鏡ブロック/工期自.
#include "core/calendar/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivora {

struct TDayNumber {
    std::int32_t value = 0;
    friend auto operator<=>(TDayNumber, TDayNumber) = default;
};

inline TDate DateOfDay(TDate base, TDayNumber day) {
    return base + (day.value - 1);
}
inline TDayNumber DayOfDate(TDate base, TDate date) {
    return {date - base + 1};
}

// A date as documents store it ("YYYYMMDD"; the date reader's other forms are accepted too); none
// for an empty or unreadable text.
std::optional<TDate> ReadDocumentDate(std::string_view text);
std::string FormatDocumentDate(TDate date); // "YYYYMMDD"
std::string FormatJapaneseDate(TDate date); // "YYYY年MM月DD日"

} // namespace kivora
