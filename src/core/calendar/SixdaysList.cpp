/*
 * Stores the first day of each lunar month in date order, and names any later date by counting the
 * days from the month start that precedes it.
 */
#include "core/calendar/SixdaysList.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace kivora {

std::string_view SixdayNameOfIndex(int index) {
    static constexpr std::array<std::string_view, 6> kNames{"大安", "赤口", "先勝", "友引", "先負", "仏滅"};
    return kNames[static_cast<std::size_t>(index % 6)];
}

void TSixdays_List::Add(int year, int month, int day, int lunarMonth) {
    // The key pads year, month and day with spaces, so 2024-01-05 gives "Y2024M 1D 5".
    TSixdays_Item item{fmt::format("Y{:4}M{:2}D{:2}", year, month, day),
                       year,
                       month,
                       day,
                       lunarMonth,
                       TDate::FromYmd(year, month, day)};
    // upper_bound places a row after any row with the same date, so such rows keep their insertion
    // order.
    const auto at = std::upper_bound(items_.begin(), items_.end(), item,
                                     [](const auto& a, const auto& b) { return a.Date < b.Date; });
    items_.insert(at, std::move(item));
}

std::optional<int> TSixdays_List::SixdayIndex(TDate date) const {
    auto next = std::upper_bound(items_.begin(), items_.end(), date,
                                 [](TDate d, const TSixdays_Item& e) { return d < e.Date; });
    if (next == items_.begin()) return std::nullopt;
    const TSixdays_Item& e = *(next - 1);
    if (next == items_.end()) {
        const TYmd ymd = date.Ymd();
        if (ymd.Year != e.Year || ymd.Month != e.Month) return std::nullopt;
    }
    const int month = e.LunarMonth <= 100 ? e.LunarMonth : e.LunarMonth - 100;
    // A leap month counts as its plain month. The first day of lunar month 1 gives (0 + 1 + 1) % 6
    // = 2, which is "先勝".
    const int index = ((date - e.Date) + 1 + month) % 6;
    return index < 0 ? index + 6 : index;
}

std::string_view TSixdays_List::SixdayName(TDate date) const {
    const auto index = SixdayIndex(date);
    return index ? SixdayNameOfIndex(*index) : std::string_view{};
}

} // namespace kivora
