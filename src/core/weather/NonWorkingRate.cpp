/*
 * Builds per-day items from the precipitation and WBGT series and the calendar, counts the days
 * lost to each cause, and derives the three rates from those counts. Aggregate spans the union of
 * the three periods and copies each series item onto its day. It records the fiscal years without
 * usable data, then walks the days in order, setting calendar fields and counting each cause only
 * inside that cause's own period. A rest day is not counted as rain or WBGT, and a rain day is not
 * counted as WBGT, so no day is counted twice. MissingDataReason, WeatherDataWarnings and
 * ComputeRates read the totals and year lists that Aggregate leaves in the day list, so they must
 * be called after it.
 */
#include "core/weather/NonWorkingRate.h"

#include "core/calendar/UnitCalendarEx.h"
#include "core/common/Rounding.h"

#include <algorithm>
#include <fmt/format.h>

namespace kivora {

namespace {

// The value is compared as HHMM against hour × 100, both ends included: with 8 and 17, 0800
// through 1700 qualify, but 1730 does not.
bool InWindow(std::int32_t hhmm, std::int32_t startHour, std::int32_t endHour) {
    return startHour * 100 <= hhmm && hhmm <= endHour * 100;
}

// Only a day with exactly one precipitation item can be a rain day; a day with no item, or with
// several items (for example from several files), never is.
bool IsRainDay(const TZTR_SDATItem& day, const TZTR_AggregateSettings& s) {
    return day.Precs.size() == 1 &&
           MeetsCondition(day.Precs.front().Prec.Value, s.PrecipThreshold, s.PrecipCondition);
}

// A day counts only with all 24 readings; one lacking inside the judged hours (the loader fills a
// missing hour with a reading in error) makes it an error day that adds nothing.
double WbgtDaysOf(const TZTR_SDATItem& day, const TZTR_AggregateSettings& s) {
    // Readings outside the window are skipped even when in error. Example: window 8–17 with ten
    // qualifying hours gives 10 / 8 = 1.25 days.
    if (day.Wbgts.size() != 24) return 0;
    int hours = 0;
    for (const TZTR_WBGTItem& reading : day.Wbgts) {
        if (!InWindow(reading.Time.Day, s.WbgtStart, s.WbgtEnd)) continue;
        if (reading.Error) return 0;
        if (MeetsCondition(reading.WBGT.Value, s.WbgtThreshold, s.WbgtCondition)) ++hours;
    }
    return hours / 8.0;
}

// The date is kept as text, as serial and as the serial in a double. Weekdays 1 and 7 and public
// holidays make a rest day; the holiday names are filled by the calendar.
void SetCalendarFields(TZTR_SDATItem& item, TDate date, TCalendarCoEx& calendar) {
    item.Date = {FormatDate(date, "YYYY/M/D"), date.Serial(), static_cast<double>(date.Serial())};
    item.Weekday = date.DayOfWeek() + 1;
    item.PublicHoliday = calendar.IsHoliday(date, &item.HolidayNames) ? 1 : 0;
    item.RestDay = item.Weekday == 1 || item.Weekday == 7 || item.PublicHoliday ? 1 : 0;
}

// Copies every item of a series whose day lies in the span into its day's list.
template <class List, class Add> void Distribute(const List& list, TDate first, int count, Add add) {
    // The index is the item's offset in days from first; items before first or at first + count
    // and beyond are dropped, and each day keeps the series order.
    for (const auto& item : list) {
        const int index = TDate(item->Date.Day) - first;
        if (index >= 0 && index < count) add(static_cast<std::size_t>(index), *item);
    }
}

// The fiscal years of the period in which no day has a usable value.
std::vector<int> MissingYears(const TZTR_Period& period,
                              const std::vector<std::unique_ptr<TZTR_SDATItem>>& items, TDate first,
                              bool (*usable)(const TZTR_SDATItem&)) {
    // Each fiscal year is clipped to the period, and the search stops at the first usable day.
    // Example: 2019/4/1–2021/3/31 checks 2019 and 2020, each from 1 April to 31 March.
    std::vector<int> missing;
    for (int year = FiscalYearOf(period.First); year <= FiscalYearOf(period.Last); ++year) {
        const TDate from = std::max(period.First, TDate::FromYmd(year, 4, 1));
        const TDate to = std::min(period.Last, TDate::FromYmd(year + 1, 3, 31));
        bool found = false;
        for (TDate day = from; day <= to && !found; day += 1) {
            const int index = day - first;
            found = index >= 0 && index < static_cast<int>(items.size()) &&
                    usable(*items[static_cast<std::size_t>(index)]);
        }
        if (!found) missing.push_back(year);
    }
    return missing;
}

// A day is usable when at least one of its items is not in error; the same rule is used below for
// WBGT.
bool UsablePrecipitation(const TZTR_SDATItem& day) {
    return std::any_of(day.Precs.begin(), day.Precs.end(), [](const auto& p) { return !p.Error; });
}

bool UsableWbgt(const TZTR_SDATItem& day) {
    return std::any_of(day.Wbgts.begin(), day.Wbgts.end(), [](const auto& w) { return !w.Error; });
}

// Example: 2019/4/1–2022/3/31 gives 2021 − 2019 + 1 = 3 years.
int YearCount(const TZTR_Period& period) {
    return FiscalYearOf(period.Last) - FiscalYearOf(period.First) + 1;
}

// Joined with "、", for example "2019年度、2021年度".
std::string YearList(const std::vector<int>& years) {
    std::string text;
    for (int year : years)
        text += fmt::format("{}{}年度", text.empty() ? "" : "、", year);
    return text;
}

std::string StationList(const std::vector<std::string>& stations) {
    std::string text;
    for (const auto& station : stations)
        text += (text.empty() ? "" : "、") + station;
    return text;
}

} // namespace

// January to March belong to the previous year: 2021/2/10 gives 2020.
int FiscalYearOf(TDate day) {
    return day.Month() < 4 ? day.Year() - 1 : day.Year();
}

std::optional<std::string> MissingDataReason(const TZTR_SDATList& days) {
    // It fails only when every fiscal year of the period is missing. Precipitation is checked
    // first, so when both series fail only its message is returned.
    if (static_cast<int>(days.PrecipMissingYears.size()) >= YearCount(days.Precip))
        return fmt::format("降水量データに期間({})の有効なデータがありません。", PeriodLabel(days.Precip));
    if (static_cast<int>(days.WbgtMissingYears.size()) >= YearCount(days.Wbgt))
        return fmt::format("暑さ指数(WBGT)データに期間({})の有効なデータがありません。",
                           PeriodLabel(days.Wbgt));
    return std::nullopt;
}

std::vector<std::string> WeatherDataWarnings(const TZTR_PRECList& precs, const TZTR_WBGTList& wbgts,
                                             const TZTR_SDATList& days) {
    std::vector<std::string> warnings;
    if (!days.PrecipMissingYears.empty())
        warnings.push_back(
            fmt::format("降水量データがない年度があります: {}（率はその年度も含めて平均されます）",
                        YearList(days.PrecipMissingYears)));
    if (!days.WbgtMissingYears.empty())
        warnings.push_back(
            fmt::format("暑さ指数(WBGT)データがない年度があります: {}（率はその年度も含めて平均されます）",
                        YearList(days.WbgtMissingYears)));
    if (precs.Stations.size() > 1)
        warnings.push_back(
            fmt::format("降水量データに複数の地点のファイルがあります: {}", StationList(precs.Stations)));
    if (wbgts.Stations.size() > 1)
        warnings.push_back(fmt::format("暑さ指数(WBGT)データに複数の地点のファイルがあります: {}",
                                       StationList(wbgts.Stations)));
    return warnings;
}

TZTR_Period AveragingPeriod(int year, int years) {
    // Example: year 2020 and years 3 give 2018/4/1 to 2021/3/31; years 0 and 1 both give the
    // single year 2020.
    return {TDate::FromYmd(year - std::max(0, years - 1), 4, 1), TDate::FromYmd(year + 1, 3, 31)};
}

std::string PeriodLabel(const std::optional<TZTR_Period>& period) {
    if (!period) return "#Err";
    return fmt::format("{}～{}  {}日間", FormatDate(period->First, "YYYY/M/D"),
                       FormatDate(period->Last, "YYYY/M/D"), period->Days());
}

void JudgePrecipitation(TZTR_PRECList& list) {
    for (const auto& item : list)
        item->NonWorking = !item->Error && MeetsCondition(item->Prec.Value, list.Threshold, list.Condition);
}

void JudgeWbgt(TZTR_WBGTList& list) {
    for (const auto& item : list)
        item->NonWorking = InWindow(item->Time.Day, list.StartHour, list.EndHour) && !item->Error &&
                           MeetsCondition(item->WBGT.Value, list.Threshold, list.Condition);
}

int TZTR_SDATList::Find(std::int32_t day) const {
    // The comparator returns −1 when the item lies before the day, 1 after it and 0 on a match.
    return Search(
        [day](const TZTR_SDATItem& item) { return item.Date.Day < day ? -1 : (item.Date.Day > day); });
}

bool Aggregate(const TZTR_PRECList& precs, const TZTR_WBGTList& wbgts, const TZTR_AggregateSettings& s,
               TCalendarCoEx& calendar, TZTR_SDATList& days, const std::stop_token& stop,
               const TAggregateProgress& progress) {
    // All totals are reset so that a reused list starts from zero.
    days.Clear();
    days.Holiday = s.Holiday;
    days.Precip = s.Precip;
    days.Wbgt = s.Wbgt;
    days.RestDays = days.RainDays = days.PrecipErrorDays = days.WbgtErrorDays = 0;
    days.WbgtDays = 0;
    days.PrecipMissingYears.clear();
    days.WbgtMissingYears.clear();
    // The day list covers all three periods so every day gets its calendar fields; each count
    // still checks its own period.
    const TDate first = std::min({s.Holiday.First, s.Precip.First, s.Wbgt.First});
    const TDate last = std::max({s.Holiday.Last, s.Precip.Last, s.Wbgt.Last});
    const int count = last - first + 1;
    // An empty or reversed span leaves the list empty and still reports success.
    if (count <= 0) return true;

    std::vector<std::unique_ptr<TZTR_SDATItem>> items(static_cast<std::size_t>(count));
    for (auto& item : items)
        item = std::make_unique<TZTR_SDATItem>();
    Distribute(precs, first, count,
               [&](std::size_t i, const TZTR_PRECItem& p) { items[i]->Precs.push_back(p); });
    Distribute(wbgts, first, count, [&](std::size_t i, const TZTR_WBGTItem& w) {
        if (items[i]->Wbgts.empty()) items[i]->Wbgts.reserve(24);
        items[i]->Wbgts.push_back(w);
    });

    // This must run before the loop, because the loop moves each item into days and leaves its
    // slot null.
    days.PrecipMissingYears = MissingYears(s.Precip, items, first, UsablePrecipitation);
    days.WbgtMissingYears = MissingYears(s.Wbgt, items, first, UsableWbgt);
    // The stop and the progress are checked at days 0, 366, 732 and so on. A stop returns false
    // with the days added so far.
    constexpr int kStep = 366; // how often the stop and the progress are looked at, in days
    double wbgtTotal = 0;
    for (int i = 0; i < count; ++i) {
        if (i % kStep == 0) {
            if (stop.stop_requested()) return false;
            if (progress) progress(i, count);
        }
        TZTR_SDATItem& day = *items[static_cast<std::size_t>(i)];
        const TDate date = first + i;
        SetCalendarFields(day, date, calendar);
        if (day.RestDay && s.Holiday.Contains(date)) ++days.RestDays;
        day.RainDay = IsRainDay(day, s) ? 1 : 0;
        if (day.RainDay && !day.RestDay && s.Precip.Contains(date)) ++days.RainDays;
        day.WbgtDays = WbgtDaysOf(day, s);
        if (!day.RestDay && !day.RainDay && s.Wbgt.Contains(date)) wbgtTotal += day.WbgtDays;
        // A precipitation error day has no item, or has its first item in error.
        if (s.Precip.Contains(date) && (day.Precs.empty() || day.Precs.front().Error)) ++days.PrecipErrorDays;
        const bool wbgtError =
            std::any_of(day.Wbgts.begin(), day.Wbgts.end(), [](const auto& w) { return w.Error; });
        // Unlike WbgtDaysOf, any reading in error counts here, even one outside the judged hours.
        if (s.Wbgt.Contains(date) && (day.Wbgts.empty() || wbgtError)) ++days.WbgtErrorDays;
        days.Add(std::move(items[static_cast<std::size_t>(i)]));
    }
    // Fractions are summed and rounded once: for example, a total of 12.4 days is stored as 12.
    days.WbgtDays = RoundDecimal(kRoundHalfUp, 0, wbgtTotal);
    if (progress) progress(count, count);
    return true;
}

std::optional<TZTR_Rates> ComputeRates(const TZTR_SDATList& days, int holidayYears, int precipYears,
                                       int wbgtYears) {
    // S is the sum of each cause's count divided by its own years. Example: H = 120, R = 30 and W
    // = 10, each over one year of 365 days, give S = 160 and 365 − 160 = 205, so the rates are
    // 120/205 ≈ 0.585, 30/205 ≈ 0.146 and 10/205 ≈ 0.049.
    if (holidayYears <= 0 || precipYears <= 0 || wbgtYears <= 0) return std::nullopt;
    const double h = days.RestDays;
    const double r = days.RainDays;
    const double w = days.WbgtDays;
    const double perYear = h / holidayYears + r / precipYears + w / wbgtYears;
    const double dh = days.Holiday.Days() - holidayYears * perYear;
    const double dp = days.Precip.Days() - precipYears * perYear;
    const double dw = days.Wbgt.Days() - wbgtYears * perYear;
    if (dh <= 0 || dp <= 0 || dw <= 0) return std::nullopt;
    return TZTR_Rates{h / dh, r / dp, w / dw};
}

double RoundRate(double rate) {
    return RoundDecimal(kRoundHalfUp, 2, rate);
}

} // namespace kivora
