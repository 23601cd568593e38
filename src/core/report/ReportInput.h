#pragma once
// What the schedule workbook is written from: the open schedule reduced to plain values (the cover,
// the detail lines with their upper-row and lower-row schedules and periods, the suppression
// periods, the usage items, the chart range and the colours), so that the sheets can be written
// and tested without a workspace.
#include "core/calendar/CoHolidayList.h"
#include "core/calendar/Date.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivora {

class TCoEditWorkspace;

// The two rows of a line on the sheets: the upper row shows the compared schedule, the lower row
// the edited one.
enum RptRow : int { kRptLower = 0, kRptUpper = 1 };

struct TRptPeriod {
    std::int32_t number = 0;
    std::int64_t start = 0; // drawn start day (the placed start when there is one)
    std::int64_t end = 0;
    double days = 0;
    std::int64_t netDays = 0; // end − start + 1 − suppressed days
    bool priority = false;
    bool critical = false;
    bool fromStart = false; // linked from its predecessor's start
    // The texts of 開始, 日数, 加算, 班数, クリ, 日補, 雨休, 他, 終了 as the data sheet shows them.
    std::array<std::string, 9> values;
    std::vector<std::pair<std::int32_t, std::int32_t>> successors; // (line id, period)
};

// One schedule of a line (values as texts; empty stays distinct from 0).
struct TRptSchedule {
    std::string amount, quantity, dailyWork, standardDays, rainTotal, rateDays, closure, weather, remaining,
        rate;
    bool suppressionOn = false;
    bool rateOverridden = false;
    std::array<std::string, 3> usage;
    std::string remarks;
    std::vector<TRptPeriod> periods;
};

struct TRptLine {
    std::int32_t id = 0;
    std::string workType, kind, item, grade, unit;
    std::array<TRptSchedule, 2> rows;
    std::vector<TCoHoliday_Item> ownSuppressions; // of the edited schedule's periods
    bool preparation = false;
    bool clearingUp = false;
    // Reference values of the breakdown element.
    std::string level, unitQuantity, category, referenceDays, referenceOutput;
};

struct TRptUsage {
    std::int32_t number = 0;
    std::string name, grade, remark;
    bool rental = false;
    std::string startKind, startItem, endKind, endItem;
    std::optional<TDate> start, end;
    std::int32_t workingDays = 0;
};

struct TRptInput {
    // Cover.
    std::string contractName, businessCategory, workCategory, siteName;
    std::optional<TDate> contractStart, contractEnd;
    // The compared cover values, set where the variant shown above has a value that differs;
    // comparedName names that variant ("当初", "前回", "実施").
    std::optional<TDate> previousStart, previousEnd;
    int contractDays = 0;
    double directCost = 0;
    std::optional<double> previousCost;
    std::string comparedName;
    std::string preparationDays, clearingDays;
    double rate = 0;
    // View.
    std::int32_t changeCount = 0;
    std::uint8_t mode = 0;
    bool upperShown = false;
    bool calendarDates = true;
    std::optional<TDate> displayStart;
    std::array<double, 2> directCosts{}; // per row kind, for the progress curves
    // Chart range: the start, columns and days per column.
    TDate base; // day 1
    TDate chartStart;
    int chartColumns = 0;
    int daysPerColumn = 10;
    // Colours (0xRRGGBB) per row kind.
    std::array<std::uint32_t, 2> textColour{0x000000, 0x0000FF};
    std::array<std::uint32_t, 2> barColour{0x0000FF, 0xFF0000};
    std::array<std::uint32_t, 2> connectorColour{0x000080, 0x800000};
    std::vector<TCoHoliday_Item> suppressions;
    std::vector<TRptLine> lines;
    std::vector<TRptUsage> usage;
    std::string footer; // the print footer text when its switch is on

    TDate DateOfDay(std::int64_t day) const { return base + static_cast<int>(day - 1); }
    std::int64_t DayOf(TDate date) const { return date - base + 1; }
};

// The open schedule as the workbook shows it, in the workspace's view mode.
TRptInput CollectReportInput(TCoEditWorkspace& ws);

// Consecutive lines of one work type merged into one: amounts, quantities and day values summed,
// the periods of the merged lines together (the simple version of the workbook).
std::vector<TRptLine> MergeByWorkType(const std::vector<TRptLine>& lines);

} // namespace kivora
