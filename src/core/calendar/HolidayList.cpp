#include "core/calendar/HolidayList.h"

#include "core/calendar/CalendarText.h"
#include "core/common/Cp932.h"

#include <algorithm>
#include <fmt/format.h>
#include <tuple>

namespace kivora {

namespace {

// Rule codes are short ASCII texts ("21", "C1"); a code typed in full-width letters or digits is
// folded here by the fixed offset of the full-width ASCII block, which is all a code needs.
std::string HalfWidthUpper(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t ch = NextCodePoint(text, pos);
        if (ch >= U'\uFF01' && ch <= U'\uFF5E') ch = ch - U'\uFF01' + U'!';
        if (ch == U'\u3000') ch = U' ';
        if (ch >= U'a' && ch <= U'z') ch = ch - U'a' + U'A';
        AppendUtf8(out, ch);
    }
    return out;
}

// The table order: key, then first year, last year and named-only flag, as the text "%s%4d%4d%d" of
// those fields orders the rows of one key. Comparing the fields rather than that text keeps the
// rows of one key together even when one key is the start of another, which the lookup relies on.
auto SortKey(const THoliday_Item& row) {
    return std::tie(row.Key, row.FirstYear, row.LastYear, row.NotDayOff);
}

} // namespace

std::string HolidayKey(int year, int month, int day, std::string_view code) {
    return fmt::format("Y{}M{}D{}N{}", year, month, day, code);
}

void THoliday_List::AddRule(THoliday_Item item) {
    item.Code = HalfWidthUpper(TrimCalendarText(item.Code));
    item.Code = std::string(TrimCalendarText(item.Code));
    item.Name = std::string(TrimCalendarText(item.Name));
    if (item.LastYear == 0) item.LastYear = 9999;
    item.Key = HolidayKey(item.Year, item.Month, item.Day, item.Code);
    const auto at = std::upper_bound(items_.begin(), items_.end(), item,
                                     [](const auto& a, const auto& b) { return SortKey(a) < SortKey(b); });
    NoteRule(item);
    items_.insert(at, std::move(item));
}

void THoliday_List::Clear() {
    items_.clear();
    dateRules_ = {};
    weekdayRules_ = {};
}

// Marks what a row can match; bit 63 collects values out of the usual range, so that such a row is
// still looked up rather than lost.
void THoliday_List::NoteRule(const THoliday_Item& item) {
    if (!InMonth(item.Month)) return;
    auto& dates = dateRules_[static_cast<std::size_t>(item.Month - 1)];
    auto& weekdays = weekdayRules_[static_cast<std::size_t>(item.Month - 1)];
    const std::string& code = item.Code;
    if (code.empty()) {
        dates.set(Bit(item.Day));
    } else if (code.size() == 2 && code[0] >= '0' && code[0] <= '5' && code[1] >= '0' && code[1] <= '6') {
        weekdays.set(Bit((code[0] - '0') * 7 + (code[1] - '0')));
    }
}

std::size_t THoliday_List::LowerBound(std::string_view keyText) const {
    const auto it =
        std::lower_bound(items_.begin(), items_.end(), keyText,
                         [](const THoliday_Item& row, std::string_view k) { return row.Key < k; });
    return static_cast<std::size_t>(it - items_.begin());
}

} // namespace kivora
