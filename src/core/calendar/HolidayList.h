#pragma once
// The holiday rule table and the holiday rows of a built month.
#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

struct THoliday_Item {
    std::string Key; // "Y%dM%dD%dN%s" of Year, Month, Day, Code
    int Year = 0;    // 0: every year; otherwise the one year of a one-off holiday
    int Month = 0;
    int Day = 0;      // 0 for rules that are not a fixed date
    std::string Code; // "" for date rules; "kw"/"0w" weekday rules; "C1"/"C2" equinoxes
    std::string Name;
    int FirstYear = 0;
    int LastYear = 9999;
    int NoSubstitute = 0; // a Sunday occurrence gives no substitute holiday
    int NotDayOff = 0;    // named only, not a day off

    bool IsDayOff() const { return NotDayOff == 0; }
};

// "Y%dM%dD%dN%s" without padding.
std::string HolidayKey(int year, int month, int day, std::string_view code);

// What a rule lookup asks: the rows with this key text that are valid in this year.
struct THoliday_Key {
    std::string_view KeyText;
    int Year = 0;
};

class THoliday_List {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    const THoliday_Item& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }
    const std::vector<THoliday_Item>& Items() const { return items_; }
    void Clear();

    // Adds a rule row to the table kept sorted by key, first year, last year and named-only flag.
    // The code is trimmed and made half-width upper case, the name trimmed, a last year of 0
    // stands for 9999, and the key is formed from the fields.
    void AddRule(THoliday_Item item);
    // Appends a row as it stands (the rows of a built month keep their date order).
    void Append(THoliday_Item item) { items_.push_back(std::move(item)); }

    // Calls visit(row) for every row of the sorted table whose key is the key text and whose
    // years hold the year, in table order.
    template <class Visit> void ForEachMatch(THoliday_Key key, Visit&& visit) const {
        for (std::size_t i = LowerBound(key.KeyText); i < items_.size() && items_[i].Key == key.KeyText;
             ++i) {
            const THoliday_Item& row = items_[i];
            if (row.FirstYear <= key.Year && key.Year <= row.LastYear) visit(row);
        }
    }

    // Quick answers that let a month build skip lookups that cannot find a row: whether any row
    // has a date rule (empty code, any year) on month/day, or the weekday code "kw" in the month.
    bool MayHaveDateRule(int month, int day) const {
        return InMonth(month) && dateRules_[month - 1].test(Bit(day));
    }
    bool MayHaveWeekdayRule(int month, int k, int w) const {
        return InMonth(month) && weekdayRules_[month - 1].test(Bit(k * 7 + w));
    }

private:
    std::size_t LowerBound(std::string_view keyText) const;
    void NoteRule(const THoliday_Item& item);
    static bool InMonth(int month) { return month >= 1 && month <= 12; }
    static std::size_t Bit(int n) { return n >= 0 && n < 63 ? static_cast<std::size_t>(n) : 63; }

    std::vector<THoliday_Item> items_;
    std::array<std::bitset<64>, 12> dateRules_{};    // by day of month
    std::array<std::bitset<64>, 12> weekdayRules_{}; // by k * 7 + w
};

} // namespace kivora
