#pragma once
// The construction-period summary: the span of a schedule variant, the display and chart range,
// the period given by the construction-type formula, the judgement, the cover texts with their
// comparison labels, and the roll-up of the detail lines per work type.
#include "core/document/UnitXMLTag.h"
#include "core/schedule/DayNumber.h"
#include "core/schedule/ScheduleLines.h"
#include "core/schedule/ViewMode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivora {

class TScheduleModel;

// Earliest start and latest end date of the periods that have both.
struct TVariantSpan {
    std::optional<TDate> earliestStart;
    std::optional<TDate> latestEnd;
};
TVariantSpan SpanOf(const std::vector<TSlObj*>& rows, Slot slot, std::int32_t periodCount, TDate base);

// The cover values the summary reads; unreadable dates and missing numbers are not set.
struct TCoverValues {
    std::optional<TDate> contractStart;
    std::optional<TDate> contractEnd;
    std::optional<TDate> chartStart; // 開始日
    double rate = 0;
    double directCost = 0;
    std::optional<double> formulaA; // 対象工事区分 "A" and "b", set only when the element exists
    std::optional<double> formulaB;
};
TCoverValues ReadCoverValues(const TXMLTag& doc);
// The base date of the day numbers: the contract start, serial 0 when it is not set.
inline TDate BaseDate(const TCoverValues& cover) {
    return cover.contractStart.value_or(TDate());
}

inline constexpr int kColumnDays = 10;

struct TScheduleRange {
    std::optional<TDate> displayStart;
    std::optional<TDate> displayEnd;
    std::optional<TDate> chartStart;
    std::optional<int> displayDays;
    std::optional<int> chartDays;
    std::optional<int> chartColumns;
    std::optional<int> contractDays;
    std::optional<int> plannedDays;
};
TScheduleRange ComputeRange(const TCoverValues& cover, const TVariantSpan& span);

// The bar-chart area: its title over the columns, and per ten-day column the labels of rows 2 and 3
// (every second column: the date "m/d", and the day number from the chart start when the chart
// starts with the display range).
inline constexpr std::string_view kChartTitle = "【全体工程表】";
inline constexpr double kChartColumnWidth = 4.5;
struct TChartColumn {
    std::string date;
    std::string day;
};
std::vector<TChartColumn> ChartHeader(const TScheduleRange& range);

// ⌈A × C^b⌉ for direct cost C; none without the formula constants or for a result that is no number.
std::optional<int> FormulaDays(const TCoverValues& cover, double directCost);

enum class Judgement { None, Fine, Check };
Judgement Judge(std::optional<int> plannedDays, std::optional<int> formulaDays);
// "工期要確認" (shown in red), "－" or empty.
std::string_view JudgementText(Judgement judgement);

// Everything the summary panel shows after a recomputation.
struct TScheduleSummary {
    TCoverValues cover;
    TVariantSpan span;
    TScheduleRange range;
    std::optional<int> formulaDays;
    Judgement judgement = Judgement::None;
    std::optional<std::int64_t> preparationDays;
    std::optional<std::int64_t> clearingDays;
};
TScheduleSummary ComputeSummary(TScheduleModel& model);

// The texts of the summary panel, by caption.
struct TCoverTexts {
    std::string contractName;                   // "工事名称"
    std::string businessCategory;               // "事業区分"
    std::string workCategory;                   // "工事区分"
    std::string contractStart;                  // "工期　自"
    std::string contractEnd;                    // "工期　至"
    std::string contractDays;                   // "工期日数(至-自)"
    std::string plannedDays;                    // "工程表工期日数"
    std::string directCost;                     // "直接工事費(円)"
    std::string preparationDays;                // "準備工(日数)"
    std::string clearingDays;                   // "後片付け工(日数)"
    std::string rate;                           // "雨休率(係数)"
    std::string formulaDays;                    // "算定式による日数"
    std::string judgement;                      // "判定 ≫≫≫≫≫"
    std::string workingDays;                    // "実工事日数"
    std::array<std::string, 3> unworkableRates; // "不能日数(休日)", "(降雨)", "(WBGT)": 率
    std::array<std::string, 3> unworkableDays;  // the same: 日数 " 日間"
    // Comparison labels "(前回 …)", empty when the value is the same or not compared.
    std::string previousEnd;
    std::string previousContractDays;
    std::string previousCost;
    std::string previousFormulaDays;
    std::string previousPlannedDays;
};
TCoverTexts CoverTexts(TScheduleModel& model, const TScheduleSummary& summary);

// "#,##0" of a whole number.
std::string GroupedNumber(std::int64_t value);

// One merged period of a work-type group.
struct TRollupPeriod {
    std::int32_t number = 0;
    std::int64_t start = 0;
    std::int64_t displayStart = 0;
    std::int64_t end = 0;
    double days = 0;
    std::int64_t other = 0;
};

// Consecutive detail lines of one work type (工種, the grandparent of the detail item).
struct TRollupGroup {
    const TTrObj* workType = nullptr;
    std::string name;
    TSlObj* first = nullptr;
    std::array<double, kSlotCount> amounts{};
    std::array<std::vector<TRollupPeriod>, kSlotCount> periods;
    std::array<std::string, kSlotCount> suppressionOn;
};
std::vector<TRollupGroup> RollUpByWorkType(const std::vector<TSlObj*>& rows, std::int32_t periodCount);

} // namespace kivora
