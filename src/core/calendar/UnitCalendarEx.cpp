#include "core/calendar/UnitCalendarEx.h"

#include <algorithm>
#include <fmt/format.h>

namespace kivora {

namespace {

constexpr std::string_view kSubstituteHoliday = "振替休日";
constexpr std::string_view kCitizensHoliday = "国民の休日";

// A day between two day-off holidays became a holiday with the amendment of the holiday law in
// force from 1985-12-27; earlier such days (e.g. May 4 before 1986) were working days.
TDate CitizensHolidayFirstDay() {
    static const TDate first = TDate::FromYmd(1985, 12, 27);
    return first;
}

// Trunc(0.242194 × (Y − 1980) + a − Int((Y − b) ÷ 4)), Int and Trunc dropping the fraction.
int EquinoxDay(int year, double a, int b) {
    const double day = 0.242194 * (year - 1980) + a - static_cast<int>((year - b) / 4.0);
    return static_cast<int>(day);
}

// The key text "Y%dM%dD%dN%s" in a buffer of its own: month builds form thousands of them.
class TKeyText {
public:
    TKeyText(int year, int month, int day, std::string_view code)
        : len_(fmt::format_to_n(buf_, sizeof buf_, "Y{}M{}D{}N{}", year, month, day, code).size) {}
    std::string_view View() const { return {buf_, std::min(len_, sizeof buf_)}; }

private:
    char buf_[48];
    std::size_t len_;
};

} // namespace

int VernalEquinoxDay(int year) {
    if (year >= 1900 && year <= 1979) return EquinoxDay(year, 20.8357, 1983);
    if (year >= 1980 && year <= 2099) return EquinoxDay(year, 20.8431, 1980);
    if (year >= 2100 && year <= 2150) return EquinoxDay(year, 21.851, 1980);
    return 0;
}

int AutumnalEquinoxDay(int year) {
    if (year >= 1900 && year <= 1979) return EquinoxDay(year, 23.2588, 1983);
    if (year >= 1980 && year <= 2099) return EquinoxDay(year, 23.2488, 1980);
    if (year >= 2100 && year <= 2150) return EquinoxDay(year, 24.2488, 1980);
    return 0;
}

void TCalendarMonth::BuildMonth(int year, int month) {
    year_ = year;
    month_ = month;
    monthList_.Clear();
    const auto firstDay = TDate::TryFromYmd(year, month, 1);
    if (!rules_ || !firstDay) return;
    const TDate first = *firstDay;
    const TDate last = first + (DaysInMonth(year, month) - 1);
    for (TDate d = first; d <= last; d += 1)
        AddRuleRows(d);
    AddRuleRows(first - 1);
    AddRuleRows(last + 1);
    AddEquinox("C1", VernalEquinoxDay(year));
    AddEquinox("C2", AutumnalEquinoxDay(year));
    DeriveHolidays();
}

// The rows of the one-off, yearly-date, k-th-weekday and every-weekday rules of a date. A rule's
// years are checked against the date's own year, so the days either side of a January or a
// December follow the rules of their own year.
void TCalendarMonth::AddRuleRows(TDate date) {
    const TYmd ymd = date.Ymd();
    const int w = date.DayOfWeek();
    const int k = (ymd.Day + 6) / 7;
    auto add = [&](const THoliday_Item& rule) { AddRow(date, rule.Name, rule.NoSubstitute, rule.NotDayOff); };
    auto lookUp = [&](const TKeyText& key) { rules_->ForEachMatch({key.View(), ymd.Year}, add); };
    if (rules_->MayHaveDateRule(ymd.Month, ymd.Day)) {
        lookUp(TKeyText(ymd.Year, ymd.Month, ymd.Day, ""));
        lookUp(TKeyText(0, ymd.Month, ymd.Day, ""));
    }
    if (rules_->MayHaveWeekdayRule(ymd.Month, k, w)) {
        const char kth[] = {static_cast<char>('0' + k), static_cast<char>('0' + w), 0};
        lookUp(TKeyText(0, ymd.Month, 0, kth));
    }
    if (rules_->MayHaveWeekdayRule(ymd.Month, 0, w)) {
        const char every[] = {'0', static_cast<char>('0' + w), 0};
        lookUp(TKeyText(0, ymd.Month, 0, every));
    }
}

void TCalendarMonth::AddEquinox(std::string_view code, int day) {
    const TKeyText key(0, month_, 0, code);
    rules_->ForEachMatch({key.View(), year_}, [&](const THoliday_Item& rule) {
        if (day > 0 && day <= DaysInMonth(year_, month_))
            AddRow(TDate::FromYmd(year_, month_, day), rule.Name, rule.NoSubstitute, rule.NotDayOff);
    });
}

// Substitute holidays after Sunday holidays and citizens' holidays between two holidays. Only the
// rows found so far are walked and consulted; the derived rows are appended afterwards, so they
// never derive further rows.
void TCalendarMonth::DeriveHolidays() {
    THoliday_List derived;
    const std::string substitute(kSubstituteHoliday);
    const std::string citizens(kCitizensHoliday);
    for (const THoliday_Item& row : monthList_.Items()) {
        const auto rowDate = TDate::TryFromYmd(row.Year, row.Month, row.Day);
        if (!row.IsDayOff() || !rowDate) continue;
        const TDate date = *rowDate;
        if (row.NoSubstitute == 0 && date.DayOfWeek() == 0) {
            TDate next = date + 1;
            while (HasDayOff(next))
                next += 1;
            AddRowTo(derived, next, substitute, 0, 0);
        }
        const TDate between = date + 1;
        if (between >= CitizensHolidayFirstDay() && HasDayOff(date + 2) && between.DayOfWeek() != 0 &&
            !HasDayOff(between))
            AddRowTo(derived, between, citizens, 0, 0);
    }
    for (const THoliday_Item& row : derived.Items())
        monthList_.Append(row);
}

bool TCalendarMonth::HasDayOff(TDate date) const {
    const TYmd ymd = date.Ymd();
    for (const THoliday_Item& row : monthList_.Items()) {
        if (row.IsDayOff() && row.Day == ymd.Day && row.Month == ymd.Month && row.Year == ymd.Year)
            return true;
    }
    return false;
}

void TCalendarMonth::AddRow(TDate date, const std::string& name, int noSubstitute, int notDayOff) {
    AddRowTo(monthList_, date, name, noSubstitute, notDayOff);
}

void TCalendarMonth::AddRowTo(THoliday_List& list, TDate date, const std::string& name, int noSubstitute,
                              int notDayOff) const {
    const TYmd ymd = date.Ymd();
    THoliday_Item row;
    row.Key = std::string(TKeyText(ymd.Year, ymd.Month, ymd.Day, "").View());
    row.Year = ymd.Year;
    row.Month = ymd.Month;
    row.Day = ymd.Day;
    row.Name = name;
    row.NoSubstitute = noSubstitute;
    row.NotDayOff = notDayOff;
    list.Append(std::move(row));
}

int TCalendarMonth::HolidayIndex(int year, int month, int day) const {
    if (!rules_) return -1;
    const auto& rows = monthList_.Items();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const THoliday_Item& row = rows[i];
        if (row.IsDayOff() && row.Year == year && row.Month == month && row.Day == day)
            return static_cast<int>(i);
    }
    return -1;
}

std::string TCalendarMonth::HolidayNames(int year, int month, int day) const {
    std::string names;
    for (const THoliday_Item& row : monthList_.Items()) {
        if (row.Year != year || row.Month != month || row.Day != day) continue;
        if (!names.empty()) names += ", ";
        names += row.Name;
    }
    return names;
}

std::string_view TCalendarMonth::SixdayName(int year, int month, int day) const {
    if (!sixdays_) return {};
    const auto date = TDate::TryFromYmd(year, month, day);
    return date ? sixdays_->SixdayName(*date) : std::string_view{};
}

bool TCalendarCoEx::IsHoliday(TDate date, std::string* name) {
    const TYmd ymd = date.Ymd();
    if (!builtMonths_.contains(ymd.Year * 100 + ymd.Month)) AddMonth(ymd.Year, ymd.Month);
    const auto it = firstDayOff_.find(date.Serial());
    if (it == firstDayOff_.end()) return false;
    if (name) *name = cumulative_[it->second].Name;
    return true;
}

// Builds a month and adds all its rows, the days either side included, to the kept rows.
void TCalendarCoEx::AddMonth(int year, int month) {
    BuildMonth(year, month);
    builtMonths_.insert(year * 100 + month);
    for (const THoliday_Item& row : MonthHolidays().Items()) {
        cumulative_.Append(row);
        const auto date = TDate::TryFromYmd(row.Year, row.Month, row.Day);
        if (row.IsDayOff() && date) firstDayOff_.try_emplace(date->Serial(), cumulative_.Count() - 1);
    }
}

} // namespace kivora
