#pragma once
// The Japanese era table (明治, 大正, 昭和, 平成, 令和, …).
#include "core/calendar/Date.h"

#include <string>
#include <vector>

namespace kivora {

struct TJpnYear_Item {
    std::string Name;   // "令和"
    std::string Abbrev; // "R"
    TDate StartDate;    // serial 0 when the row's date did not read
    int YearBase = 0;   // calendar year of StartDate − 1

    // The era year of a calendar year of this era (the start year is 1).
    int EraYear(int year) const { return year - YearBase; }
};

class TJpnYear_List {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const TJpnYear_Item& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
    void Clear() { items_.clear(); }

    // Adds an era; the table stays sorted by start date, newest first. YearBase is derived.
    void Add(std::string name, std::string abbrev, TDate startDate);

    // The era a calendar year is written in: the newest era whose YearBase is below the year, so
    // the year an era begins in belongs wholly to the new era. nullptr when none.
    const TJpnYear_Item* EraOfYear(int year) const;

private:
    std::vector<TJpnYear_Item> items_;
};

} // namespace kivora
