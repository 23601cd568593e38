#pragma once
// The six-day cycle (六曜): the first day of every lunar month with its month number, and the
// name each date carries.
#include "core/calendar/Date.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

struct TSixdays_Item {
    std::string Key; // "Y%4dM%2dD%2d", space-padded so that text order is date order
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int LunarMonth = 0; // 1..12; a leap month is 100 + month
    TDate Date;         // Year/Month/Day as a date
};

// "大安", "赤口", "先勝", "友引", "先負", "仏滅" by index 0..5.
std::string_view SixdayNameOfIndex(int index);

class TSixdays_List {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const TSixdays_Item& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
    void Clear() { items_.clear(); }

    // Adds the first day of a lunar month; the table stays sorted by date. A row whose date is
    // impossible raises EDateError.
    void Add(int year, int month, int day, int lunarMonth);

    // The name index (0..5) of a date; none before the first entry, and after the last entry's
    // month (the last entry covers only the rest of its own calendar month).
    std::optional<int> SixdayIndex(TDate date) const;
    // The name of a date, or "" when the table does not cover it.
    std::string_view SixdayName(TDate date) const;

private:
    std::vector<TSixdays_Item> items_;
};

} // namespace kivora
