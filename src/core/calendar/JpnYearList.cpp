#include "core/calendar/JpnYearList.h"

#include <algorithm>

namespace kivora {

void TJpnYear_List::Add(std::string name, std::string abbrev, TDate startDate) {
    // A start date that did not read is serial 0 (1899-12-30), as the day count gives it.
    TJpnYear_Item item{std::move(name), std::move(abbrev), startDate, startDate.Year() - 1};
    const auto at = std::upper_bound(items_.begin(), items_.end(), item,
                                     [](const auto& a, const auto& b) { return a.StartDate > b.StartDate; });
    items_.insert(at, std::move(item));
}

const TJpnYear_Item* TJpnYear_List::EraOfYear(int year) const {
    const auto it =
        std::find_if(items_.begin(), items_.end(), [&](const auto& e) { return e.YearBase < year; });
    return it == items_.end() ? nullptr : &*it;
}

} // namespace kivora
