/*
 * Reads and writes document dates through the calendar's date reader and formatter. Reading trims
 * surrounding spaces and returns none for an empty text before it parses.
 */
#include "core/schedule/DayNumber.h"

#include "core/calendar/DateReader.h"

namespace kivora {

std::optional<TDate> ReadDocumentDate(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    return TryParseDate(text, "YYYY/MM/DD");
}

std::string FormatDocumentDate(TDate date) {
    return FormatDate(date, "YYYYMMDD");
}

std::string FormatJapaneseDate(TDate date) {
    return FormatDate(date, "YYYY年MM月DD日");
}

} // namespace kivora
