#pragma once
// Non-working rates from the weather series and the calendar: the days lost to holidays, rain and
// heat, each averaged over its own span of fiscal years, and the rates derived from them.
#include "core/calendar/Date.h"
#include "core/weather/WeatherSeries.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace kivora {

class TCalendarCoEx;

// An averaging period of whole fiscal years, both days included.
struct TZTR_Period {
    TDate First;
    TDate Last;
    int Days() const { return InclusiveDays(First, Last); }
    bool Contains(TDate day) const { return First <= day && day <= Last; }
};

// 1 April of year − max(0, years − 1) to 31 March of year + 1.
TZTR_Period AveragingPeriod(int year, int years);
// "2020/4/1～2021/3/31  365日間"; "#Err" when no year is selected.
std::string PeriodLabel(const std::optional<TZTR_Period>& period);

// Sets the non-working flags: an item in error is never a non-working day (hour).
void JudgePrecipitation(TZTR_PRECList& list);
void JudgeWbgt(TZTR_WBGTList& list);

struct TZTR_SDATItem {
    TEntDT Date;
    std::int32_t Weekday = 0; // 1 = Sunday … 7 = Saturday
    std::uint8_t PublicHoliday = 0;
    std::string HolidayNames;
    std::vector<TZTR_PRECItem> Precs; // copies of the day's items
    std::vector<TZTR_WBGTItem> Wbgts;
    std::int32_t RestDay = 0;
    std::int32_t RainDay = 0;
    double WbgtDays = 0; // hours converted to days (8 h a day)
};

struct TZTR_AggregateSettings {
    TZTR_Period Holiday, Precip, Wbgt;
    double PrecipThreshold = 10;
    std::uint8_t PrecipCondition = kAtOrAbove;
    std::int32_t WbgtStart = 8;
    std::int32_t WbgtEnd = 17;
    double WbgtThreshold = 31;
    std::uint8_t WbgtCondition = kAtOrAbove;
};

class TZTR_SDATList : public TListObject<TZTR_SDATItem> {
public:
    TZTR_Period Holiday, Precip, Wbgt;
    std::int32_t RestDays = 0; // H
    std::int32_t RainDays = 0; // R
    double WbgtDays = 0;       // W, rounded to whole days
    std::int32_t PrecipErrorDays = 0;
    std::int32_t WbgtErrorDays = 0;
    // Fiscal years of each period without one usable value of the series (ascending); the
    // averages still count them, so a rate over them is too low.
    std::vector<int> PrecipMissingYears;
    std::vector<int> WbgtMissingYears;

    int Find(std::int32_t day) const;
};

// Told now and then while the days are aggregated: days done, days in all.
using TAggregateProgress = std::function<void(int done, int total)>;

// Builds one item per day from the earliest to the latest day of the three periods and counts the
// totals. The calendar answers the public holidays. False when stop was requested before the end;
// the days are then incomplete.
bool Aggregate(const TZTR_PRECList& precs, const TZTR_WBGTList& wbgts, const TZTR_AggregateSettings& settings,
               TCalendarCoEx& calendar, TZTR_SDATList& days, const std::stop_token& stop = {},
               const TAggregateProgress& progress = {});

// The fiscal year a day belongs to (April to March).
int FiscalYearOf(TDate day);

// Why the series cannot give a rate: a series without one usable value in its period; nothing
// when both have some.
std::optional<std::string> MissingDataReason(const TZTR_SDATList& days);
// What the user must know about a rate that can be computed: fiscal years without data, and
// series whose files come from more than one station.
std::vector<std::string> WeatherDataWarnings(const TZTR_PRECList& precs, const TZTR_WBGTList& wbgts,
                                             const TZTR_SDATList& days);

struct TZTR_Rates {
    double Holiday = 0;
    double Rain = 0;
    double Wbgt = 0;
    double Total() const { return Holiday + Rain + Wbgt; }
};

// H / (D_h − N_h × S) and so on, with S the average non-working days of one year over all causes.
// Nothing when a denominator is zero or below (more non-working days than days).
std::optional<TZTR_Rates> ComputeRates(const TZTR_SDATList& days, int holidayYears, int precipYears,
                                       int wbgtYears);

// Half away from zero to two decimals, as the rates are shown.
double RoundRate(double rate);

} // namespace kivora
