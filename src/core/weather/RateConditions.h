#pragma once
// The construction-period conditions (鏡ブロック/工期設定条件) that the non-working rates are carried
// into: the real working days and, per cause (holidays, rain, WBGT), the rate shown, its computed
// value and the non-working days. Reading and writing them, the transfer of a computation's rates
// into them, and the change record that tells whether anything differs.
#include "core/document/UnitXMLTag.h"
#include "core/schedule/ScheduleSummary.h"
#include "core/weather/NonWorkingRate.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kivora {

class TCoHoliday_List;

inline constexpr std::size_t kCauseCount = 3;
enum TCause : std::size_t { kHolidayCause = 0, kRainCause = 1, kWbgtCause = 2 };

// The rate field of a cause that holds no rate.
inline constexpr std::string_view kNoRate = "－";

// A computed rate (計算値): the text it came from and its value; none while the text is empty.
struct TComputedRate {
    std::string Text;
    double Value = 0;
    bool Has() const { return !Text.empty(); }
};

// The result fields of the window's group "実働日数・作業不能日数", as texts.
struct TConditionFields {
    std::string WorkingDays;                    // 実工事日数/日数
    std::array<std::string, kCauseCount> Rates; // 不能日数…/率: two decimals or "－"
    std::array<std::string, kCauseCount> Days;  // 不能日数…/日数
    std::array<TComputedRate, kCauseCount> Computed;
};

TConditionFields ReadConditions(const TXMLTag& doc);
// Writes every field, creating the elements when missing; a cause without a computed value loses
// its attribute 計算値.
void WriteConditions(TXMLTag& doc, const TConditionFields& fields);

// The change record: the fields with their values, the rates carrying the computed numbers.
struct TFieldData {
    TEntInteger WorkingDays;
    std::array<TEntExtended, kCauseCount> Rates; // Text: rate shown; Value: the computed value
    std::array<bool, kCauseCount> HasComputed{};
    std::array<TEntInteger, kCauseCount> Days;
};
TFieldData MakeFieldData(const TConditionFields& fields);
// Field by field: texts, and for the rates also whether there is a computed value and its number.
bool SameFieldData(const TFieldData& a, const TFieldData& b);

// The fields of the group "雨休率": per cause the rate with two decimals, and 全体.
struct TRateGroup {
    std::array<std::string, kCauseCount> Rates;
    std::string Total;
};
// After an aggregation; every field empty when the rates could not be computed.
TRateGroup RateGroupOf(const std::optional<TZTR_Rates>& rates);
// From the previous results: the computed values (empty where there is none), 全体 their sum
// ("0.00" when there are none).
TRateGroup RateGroupOf(const TConditionFields& previous);

// "0.35": half away from zero to two decimals.
std::string TwoDecimals(double value);

// The span of the current schedule less the 施工日数 of the level-4 lines 準備工 and 後片付け工 and
// less the span's suppressed days, divided by 1 + the document's 雨休率, rounded half away from
// zero. Nothing when the schedule has no span or the division fails.
std::optional<std::int64_t> RealWorkingDays(const TXMLTag& doc, const TVariantSpan& span,
                                            TCoHoliday_List& suppressions);

// What the transfer takes over from the computation.
struct TTransferSource {
    TRateGroup Group;                // the fields of "雨休率" as shown
    std::optional<TZTR_Rates> Rates; // the unrounded rates of the last aggregation, if any
    bool HasPrecipitation = false;   // the precipitation series has rows
    bool HasWbgt = false;            // the WBGT series has rows
    std::optional<std::int64_t> WorkingDays;
};
// Sets 実工事日数, the rate fields, the computed values and the days fields.
void TransferInto(TConditionFields& fields, const TTransferSource& source);

// 実工事日数 × the cause's rate, rounded half away from zero; the days field is left as it is
// while 実工事日数 or the rate field is empty or "－".
void RecomputeCauseDays(TConditionFields& fields, std::size_t cause);
// Leaving 実工事日数: its number rounded to a whole number (empty stays empty), the days recomputed.
void LeaveWorkingDays(TConditionFields& fields);
// Leaving a rate field: empty becomes "－", any other text its number with two decimals; that
// cause's days recomputed.
void LeaveRate(TConditionFields& fields, std::size_t cause);

} // namespace kivora
