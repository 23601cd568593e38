#pragma once
// Work-day computation of the detail lines: the derived line values (RecalcLine), the
// normalisation of texts entered in line and period cells, and what an entry changes next.
#include "core/common/Prompt.h"
#include "core/schedule/ScheduleLines.h"
#include "core/schedule/ViewMode.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kivora {

class TScheduleModel;

enum class LineColumn {
    Amount,
    Quantity,
    DailyWork,
    StandardDays,
    Closure,
    Weather,
    Rate,
    Suppression,
    Usage1,
    Usage2,
    Usage3,
    Remarks,
};

enum class PeriodColumn { Start, Days, Added, Crews, Critical, Rain };

// Rounding and limits of an entered number.
struct TCellRule {
    int decimals = 0;
    std::optional<double> min;
    std::optional<double> max;
    bool quantity = false; // an amount, quantity or count: a negative value is refused, not stored
};
TCellRule RuleOf(LineColumn column);
TCellRule RuleOf(PeriodColumn column);

// The stored text of an entered cell text: trimmed, empty for an empty text; otherwise "。" as ".",
// half-width, read by the number rule, rounded half away from zero and clamped.
std::string NormalizeCellText(std::string_view text, const TCellRule& rule);

inline constexpr std::string_view kNotANumber = "数値を入力してください。";
inline constexpr std::string_view kNoNegative = "負の値は入力できません。";
// Why an entered text cannot go into a number cell under the rule (kNotANumber, kNoNegative), or
// nothing when it can; an empty text clears the cell. Digits may be full-width, "。" is a point
// and "," groups digits.
std::optional<std::string_view> CellEntryError(std::string_view text, const TCellRule& rule);

// The derived values of one line in the edited variant. periodCount: the period columns;
// documentRate: the cover's 雨休率.
TLineMarks RecalcLine(TSlObj& line, TViewMode view, std::int32_t periodCount, double documentRate);

// The quantity as the sheet shows it, with the line's own rounding (数量 区 and 桁).
std::string QuantityDisplayText(const TSlObj& line, const std::string& quantity);

// The comparison value shown in a cell beside the current one: empty when both are the same, "-"
// when the current value is empty and the comparison value is not.
std::string ComparisonText(const std::string& current, const std::string& comparison);

// Highlights of a period's cells in order schedules, after a recomputation.
struct TPeriodMarks {
    bool start = false;     // differs from its reference (a linked start changes its text colour)
    bool startText = false; // the start is linked: the text colour marks the difference instead
    bool days = false;
    bool crews = false;
    bool rain = false; // closure or weather days, and the manual days differ from the derived ones
};
TPeriodMarks PeriodMarks(const TSlObj& line, const TDtObj& period, TViewMode view);

// Whether a cell accepts input under the view.
bool IsLineCellEditable(const TSlObj& line, TViewMode view, LineColumn column);
bool IsPeriodCellEditable(const TSlObj& line, const TDtObj* period, TViewMode view, PeriodColumn column);

// One edit of the sheet: the same text entered into a column of one or more rows. Questions and
// notices are given once for the whole edit. The caller recomputes the schedule afterwards when
// the function returns true (a value was stored).
class TCellEdit {
public:
    TCellEdit(TScheduleModel& model, IPrompt& prompt, double documentRate);

    bool EnterLine(std::span<TSlObj* const> rows, LineColumn column, std::string_view text);
    bool EnterPeriod(std::span<TSlObj* const> rows, std::int32_t period, PeriodColumn column,
                     std::string_view text);
    // A changed 標準作業日数 taken over from the breakdown's 施工日数 (after an import or an assist):
    // each line whose value differs goes the path of an entered value, with one question.
    bool ReloadStandardDays(std::span<TSlObj* const> rows, std::span<const std::string> values);

private:
    // Warns and returns true when the text cannot go into a cell of that rule.
    bool Refused(std::string_view text, const TCellRule& rule);
    void AfterDaysChange(TSlObj& line);
    void WriteBackWorkDays(const TSlObj& line);
    void AfterClosureChange(TSlObj& line);
    bool Consent(std::optional<Answer>& answer, std::string_view question, std::string_view notice);

    TScheduleModel& model_;
    IPrompt& prompt_;
    double documentRate_;
    std::optional<Answer> daysAnswer_;
    std::optional<Answer> rainAnswer_;
    std::optional<Answer> alignAnswer_;
};

} // namespace kivora
