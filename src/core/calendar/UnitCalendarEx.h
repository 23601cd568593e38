#pragma once
// The holidays of a calendar month built from the rule table (TCalendarMonth, the logic behind the
// month-grid control), and a calendar that answers for any date and keeps every month it has built
// (TCalendarCoEx).
#include "core/calendar/Date.h"
#include "core/calendar/HolidayList.h"
#include "core/calendar/SixdaysList.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kivora {

// The vernal (code "C1") and autumnal ("C2") equinox day of March or September of a year by the
// approximation formulas valid 1900..2150; 0 outside those years.
int VernalEquinoxDay(int year);
int AutumnalEquinoxDay(int year);

class TCalendarMonth {
public:
    // Either table may be absent.
    TCalendarMonth(const THoliday_List* rules, const TSixdays_List* sixdays)
        : rules_(rules), sixdays_(sixdays) {}
    virtual ~TCalendarMonth() = default;

    // Rebuilds the month holiday list for a month: the rule rows of its days and of the days either
    // side of it, the equinoxes, then the substitute and citizens' holidays derived from those.
    // A month outside 1..12 or a year outside 1..9999 gives an empty list.
    void BuildMonth(int year, int month);
    int Year() const { return year_; }
    int Month() const { return month_; }
    const THoliday_List& MonthHolidays() const { return monthList_; }

    // Index in the month list of the first day-off row of the date, or −1.
    int HolidayIndex(int year, int month, int day) const;
    // The names of every row of the date (day-off and named-only), joined with ", ".
    std::string HolidayNames(int year, int month, int day) const;
    // The six-day name of the date, "" when there is none.
    std::string_view SixdayName(int year, int month, int day) const;

    const THoliday_List* Rules() const { return rules_; }
    const TSixdays_List* Sixdays() const { return sixdays_; }

private:
    void AddRuleRows(TDate date);
    void AddEquinox(std::string_view code, int day);
    void DeriveHolidays();
    bool HasDayOff(TDate date) const;
    void AddRow(TDate date, const std::string& name, int noSubstitute, int notDayOff);
    void AddRowTo(THoliday_List& list, TDate date, const std::string& name, int noSubstitute,
                  int notDayOff) const;

    const THoliday_List* rules_;
    const TSixdays_List* sixdays_;
    THoliday_List monthList_;
    int year_ = 0;
    int month_ = 0;
};

class TCalendarCoEx : public TCalendarMonth {
public:
    using TCalendarMonth::TCalendarMonth;

    // True when the date is a day-off holiday; its name goes to *name when given. The month of the
    // date is built the first time it is asked about and kept.
    bool IsHoliday(TDate date, std::string* name = nullptr);

private:
    void AddMonth(int year, int month);

    THoliday_List cumulative_;
    // Date serial → index in cumulative_ of the first day-off row of that date.
    std::unordered_map<std::int32_t, int> firstDayOff_;
    std::unordered_set<int> builtMonths_; // year * 100 + month
};

} // namespace kivora
