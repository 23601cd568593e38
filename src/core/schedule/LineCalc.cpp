/*
 * Computes the derived columns of a schedule line and turns cell input into stored text.
 * RecalcLine works on the variant the view edits: it fills in the standard days, rain rate, rain
 * days and remaining days, and returns the marks that flag values differing from their references.
 * The rule tables, together with NormalizeCellText and CellEntryError, set how typed text is
 * checked and stored. TCellEdit applies one entry to each selected row. After a days or closure
 * change it settles once per instance whether period 1 follows, and keeps the answers in its
 * members.
 */
#include "core/schedule/LineCalc.h"

#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/DayMath.h"
#include "core/schedule/PeriodCalc.h"
#include "core/schedule/ScheduleModel.h"

#include <algorithm>
#include <cmath>

namespace kivora {
namespace {

// The questions are asked only when there is a single period; with several periods the matching
// notice is shown instead and the answer is taken as No.
constexpr std::string_view kAskDays = "期間１の日数も変更しますか？";
constexpr std::string_view kAskRain = "期間１の雨休も変更しますか？";
constexpr std::string_view kDaysByHand = "期間が複数あるため、期間欄の日数は手動で更新する必要があります。";
constexpr std::string_view kRainByHand = "期間が複数あるため、期間欄の雨休は手動で更新する必要があります。";

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The full-width full stop "。" as a decimal point.
std::string FullStopAsPoint(std::string_view text) {
    constexpr std::string_view stop = "。";
    std::string out;
    out.reserve(text.size());
    // The multi-byte "。" is replaced as a unit; every other byte is copied unchanged.
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, stop.size()) == stop) {
            out += '.';
            i += stop.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string Rounded(int mode, int digits, double value) {
    return WriteFloat(RoundDecimal(mode, digits, value));
}

// A day count in whole hundredths; period days are kept to two decimals, so the sum of the periods
// is exact where a sum of doubles drifts (11.56 + 8.22 + 3.53 is not 23.31 in binary).
std::int64_t Hundredths(double days) {
    // For example, 11.555 rounds half up to 11.56 and gives 1156.
    return std::llround(RoundDecimal(kRoundHalfUp, 2, days) * 100);
}

std::int64_t PeriodDaysHundredths(const TTlObj& v, std::int32_t periodCount) {
    std::int64_t sum = 0;
    // Only periods numbered up to periodCount count; a period stored beyond the column count is
    // left out of the sum.
    for (const auto& p : v.periods)
        if (p->number <= periodCount) sum += Hundredths(ReadNumber(p->days));
    return sum;
}

double PeriodDaysSum(const TTlObj& v, std::int32_t periodCount) {
    return static_cast<double>(PeriodDaysHundredths(v, periodCount)) / 100;
}

// Standard days less the periods' days, truncated toward zero to two decimals, in hundredths.
// The standard days may carry more decimals; the truncation then takes the hundredth below or
// above them, whichever lies toward the periods' sum.
std::int64_t RemainingHundredths(double standardDays, std::int64_t periodHundredths) {
    // Example: standard days 10.347 give 1034 toward zero and 1035 away from zero. For a negative
    // value such as −1.234 the two are −123 and −124, which is why min and max are taken.
    const std::int64_t towardZero = Hundredths(RoundDecimal(kRoundDown, 2, standardDays));
    const std::int64_t awayFromZero = Hundredths(RoundDecimal(kRoundUp, 2, standardDays));
    const std::int64_t below = std::min(towardZero, awayFromZero);
    const std::int64_t above = std::max(towardZero, awayFromZero);
    // With periods summing to 500, the result is 1034 − 500 = 534. A sum of 1200 gives 1035 − 1200
    // = −165. A sum lying strictly between the two hundredths gives 0.
    if (below >= periodHundredths) return below - periodHundredths;
    if (above <= periodHundredths) return above - periodHundredths;
    return 0;
}

// Standard working days of an order schedule; returns S, the unrounded value.
double OrderStandardDays(TSlObj& line, TTlObj& v) {
    const double q = ReadNumber(v.quantity);
    const double d = ReadNumber(v.dailyWork);
    // When both are nonzero the stored text is q/d rounded to two decimals, but the unrounded
    // quotient is returned for the rain rate. For q = 100 and d = 3, "33.33" is stored and 33.333…
    // is returned.
    if (q != 0 && d != 0) {
        v.standardDays = Rounded(kRoundHalfUp, 2, q / d);
        return q / d;
    }
    // Otherwise a line marked derivedDailyWorkUnusable takes its sub-item days, a non-chain line
    // is cleared, and a chain line keeps its stored value.
    if (v.derivedDailyWorkUnusable)
        v.standardDays = WriteFloat(v.subItemDays);
    else if (!IsChainLine(line))
        v.standardDays.clear();
    return ReadNumber(v.standardDays);
}

// Standard working days of another schedule: the periods' days; the daily work quantity follows.
double OtherStandardDays(TSlObj& line, TTlObj& v, std::int32_t periodCount) {
    const double s = PeriodDaysSum(v, periodCount);
    v.standardDays.clear();
    // A variant without a quantity of its own (no "実施"/"実績" on 数量) has nothing to derive the
    // daily work from: the stored value stays rather than becoming 0.
    if (IsChainLine(line) || v.quantity.empty()) return s;
    const double q = ReadNumber(v.quantity);
    const std::string unit = line.node ? line.node->unit : std::string{};
    double d;
    // For the unit "式", the daily work is 1 when both the quantity and the days are nonzero, and 0
    // otherwise. Other units get q/s to three decimals: q = 100 and s = 30 give 3.333. s = 0 gives
    // 0 instead of a division.
    if (unit == "式")
        d = (q == 0 || s == 0) ? 0 : 1;
    else
        d = s == 0 ? 0 : RoundDecimal(kRoundHalfUp, 3, q / s);
    v.dailyWork = NumberText(d);
    return s;
}

std::string& LineField(TTlObj& v, LineColumn column) {
    switch (column) {
    case LineColumn::Amount:
        return v.amount;
    case LineColumn::Quantity:
        return v.quantity;
    case LineColumn::DailyWork:
        return v.dailyWork;
    case LineColumn::StandardDays:
        return v.standardDays;
    case LineColumn::Closure:
        return v.rainClosure;
    case LineColumn::Weather:
        return v.rainWeather;
    case LineColumn::Rate:
        return v.rate;
    case LineColumn::Suppression:
        return v.suppressionOn;
    case LineColumn::Usage1:
        return v.usage[0];
    case LineColumn::Usage2:
        return v.usage[1];
    case LineColumn::Usage3:
        return v.usage[2];
    // Remarks falls through to the same return as any value not listed.
    case LineColumn::Remarks:
        break;
    }
    return v.remarks;
}

std::string& PeriodField(TDtObj& p, PeriodColumn column) {
    switch (column) {
    case PeriodColumn::Start:
        return p.start;
    case PeriodColumn::Days:
        return p.days;
    case PeriodColumn::Added:
        return p.added;
    case PeriodColumn::Crews:
        return p.crews;
    case PeriodColumn::Critical:
        return p.critical;
    case PeriodColumn::Rain:
        break;
    }
    return p.rainMark;
}

double ClosureSum(const TTlObj& v) {
    // Truncates toward zero: closure 2.7 and weather 1.5 give 4.
    return std::trunc(ReadNumber(v.rainClosure) + ReadNumber(v.rainWeather));
}

} // namespace

// Each rule gives the decimals to keep and optional lower and upper bounds. For example, standard
// days keep two decimals within 0 to 9999.99, closure and weather take whole numbers within 0 to
// 999, and the rate keeps two decimals within −99 to 99.
TCellRule RuleOf(LineColumn column) {
    switch (column) {
    case LineColumn::Amount:
    case LineColumn::Usage1:
    case LineColumn::Usage2:
    case LineColumn::Usage3:
        return {0, {}, {}, true};
    case LineColumn::Quantity:
    case LineColumn::DailyWork:
        return {3, {}, {}, true};
    case LineColumn::StandardDays:
        return {2, 0.0, 9999.99};
    case LineColumn::Closure:
    case LineColumn::Weather:
        return {0, 0.0, 999.0};
    case LineColumn::Rate:
        return {2, -99.0, 99.0};
    default:
        return {0, {}, {}};
    }
}

TCellRule RuleOf(PeriodColumn column) {
    switch (column) {
    case PeriodColumn::Start:
    case PeriodColumn::Crews:
        return {0, 1.0, {}};
    case PeriodColumn::Days:
        return {2, 0.01, 9999.99};
    case PeriodColumn::Added:
        return {0, {}, {}};
    case PeriodColumn::Critical:
    // Critical and Rain share the fallback rule: whole numbers not below 0.
    case PeriodColumn::Rain:
        break;
    }
    return {0, 0.0, {}};
}

std::string NormalizeCellText(std::string_view text, const TCellRule& rule) {
    const std::string_view trimmed = Trim(text);
    // Blank text stays empty, so typing nothing clears the cell instead of storing 0.
    if (trimmed.empty()) return {};
    const std::string half = ToHalfWidth(FullStopAsPoint(trimmed));
    // Rounds first, then clamps. With the Days rule, "０。005" becomes 0.005, rounds half up to 0.01
    // and passes the 0.01 minimum. "12345" is clamped to 9999.99.
    double value = RoundDecimal(kRoundHalfUp, rule.decimals, ReadNumber(half));
    if (rule.min) value = std::max(value, *rule.min);
    if (rule.max) value = std::min(value, *rule.max);
    return WriteFloat(value);
}

// Accepts a number after commas are removed: one optional leading sign, digits, at most one point,
// and at least one digit. "1.2.3" and "-" are not numbers. Blank text is no error, because storing
// it clears the cell. Only the rules with the quantity flag refuse a negative value.
std::optional<std::string_view> CellEntryError(std::string_view text, const TCellRule& rule) {
    const std::string half = ToHalfWidth(FullStopAsPoint(Trim(text)));
    std::string number;
    for (char c : Trim(half))
        if (c != ',') number.push_back(c);
    if (number.empty()) return std::nullopt;
    std::size_t at = number.front() == '+' || number.front() == '-' ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; at < number.size(); ++at) {
        const char c = number[at];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return kNotANumber;
        }
    }
    if (!digit) return kNotANumber;
    if (rule.quantity && ReadNumber(number) < 0) return kNoNegative;
    return std::nullopt;
}

TLineMarks RecalcLine(TSlObj& line, TViewMode view, std::int32_t periodCount, double documentRate) {
    TTlObj& v = line.Variant(EditedSlot(view));
    const bool order = IsOrderMode(view);
    TLineMarks marks;
    if (order)
        marks.dailyWork =
            v.derivedDailyWorkUnusable || (!v.dailyWork.empty() && !v.dailyWorkStandard.empty() &&
                                           ReadNumber(v.dailyWork) != ReadNumber(v.dailyWorkStandard));
    const double s = order ? OrderStandardDays(line, v) : OtherStandardDays(line, v, periodCount);
    const double r = ReadNumber(v.rate);
    // For rate 0.5 and s = 33.333…, 16.67 rounds up to 17. A negative product rounds away from
    // zero, so −3.33 gives −4.
    v.rainRate = (order && !v.standardDays.empty() && r != 0) ? NumberText(CeilWhole(s * r)) : std::string{};

    // The sum is taken before the zero texts are cleared; clearing them makes "0" display as an
    // empty cell.
    const double c = ClosureSum(v);
    if (!v.rainClosure.empty() && ReadNumber(v.rainClosure) == 0) v.rainClosure.clear();
    if (!v.rainWeather.empty() && ReadNumber(v.rainWeather) == 0) v.rainWeather.clear();
    // Closure days that are set take over the rain days; otherwise order views fall back to the
    // rain rate and other views leave the rain days empty.
    if (c != 0) {
        v.rainDays = NumberText(c);
        marks.rateDaysSecond = order;
    } else {
        v.rainDays = order ? v.rainRate : std::string{};
    }

    if (order) {
        const std::int64_t remaining =
            RemainingHundredths(ReadNumber(v.standardDays), PeriodDaysHundredths(v, periodCount));
        v.remainingDays = NumberText(static_cast<double>(remaining) / 100);
        marks.remaining = remaining != 0;
        // The rate is marked when a non-chain line's own rate differs from the document's rate.
        marks.rate = !IsChainLine(line) && r != documentRate;
    } else {
        v.remainingDays.clear();
    }
    line.marks = marks;
    return marks;
}

std::string QuantityDisplayText(const TSlObj& line, const std::string& quantity) {
    if (quantity.empty()) return quantity;
    // Empty stays empty; any other value is rounded by the line's own rounding kind and digits.
    return WriteFloat(RoundDecimal(line.roundKind, line.roundDigits, ReadNumber(quantity)));
}

std::string ComparisonText(const std::string& current, const std::string& comparison) {
    // Nothing is shown when the values agree or there is no comparison; "-" is shown when only the
    // current value is missing.
    if (current == comparison || comparison.empty()) return {};
    return current.empty() ? "-" : comparison;
}

TPeriodMarks PeriodMarks(const TSlObj& line, const TDtObj& period, TViewMode view) {
    TPeriodMarks marks;
    if (!IsOrderMode(view)) return marks;
    const auto differs = [](const std::string& value, const std::string& reference) {
        return !reference.empty() && ReadNumber(value) != ReadNumber(reference);
    };
    // A standard start of "*" means there is no reference to compare with. A differing start is
    // marked on the cell when the period has no predecessors, and on the text when its start is
    // linked to them.
    const bool startDiffers = period.startStandard != "*" && differs(period.start, period.startStandard);
    const bool linked = !period.predecessors.Empty();
    marks.start = startDiffers && !linked;
    marks.startText = startDiffers && linked;
    marks.days = differs(period.days, period.daysStandard);
    marks.crews = differs(period.crews, period.crewsStandard);
    // The rain mark applies only when the line has closure days and the period's mark differs from
    // its computed rain days.
    marks.rain = ClosureSum(line.Variant(EditedSlot(view))) != 0 &&
                 ReadNumber(period.rainMark) != ReadNumber(period.rainDays);
    return marks;
}

bool IsLineCellEditable(const TSlObj& line, TViewMode view, LineColumn column) {
    switch (column) {
    case LineColumn::StandardDays:
        return false;
    case LineColumn::Quantity:
        return IsOrderMode(view);
    case LineColumn::DailyWork:
        return IsOrderMode(view) && !IsChainLine(line);
    case LineColumn::Rate:
        return IsOrderMode(view);
    default:
        return true;
    }
}

bool IsPeriodCellEditable(const TSlObj& line, const TDtObj* period, TViewMode view, PeriodColumn column) {
    // A start fed by predecessors is never typed in; a period that does not exist yet is editable.
    if (column == PeriodColumn::Start) return !period || period->predecessors.Empty();
    if (column == PeriodColumn::Rain)
        return IsOrderMode(view) && ClosureSum(line.Variant(EditedSlot(view))) != 0;
    return true;
}

// --- cell input ---

TCellEdit::TCellEdit(TScheduleModel& model, IPrompt& prompt, double documentRate)
    : model_(model), prompt_(prompt), documentRate_(documentRate) {}

// The answer is settled once and kept in the member passed in, so later calls never prompt again.
// With several periods the notice is shown and No is stored; with a single period the question is
// asked with Yes as the default.
bool TCellEdit::Consent(std::optional<Answer>& answer, std::string_view question, std::string_view notice) {
    if (!answer) {
        if (model_.PeriodCount() > 1) {
            prompt_.Inform(notice);
            answer = Answer::No;
        } else {
            answer = prompt_.Ask(question, Answer::Yes);
        }
    }
    return *answer == Answer::Yes;
}

bool TCellEdit::Refused(std::string_view text, const TCellRule& rule) {
    const auto error = CellEntryError(text, rule);
    if (error) prompt_.Warn(*error);
    return error.has_value();
}

// An order line's 標準作業日数, once set, is also the breakdown's 施工日数 of the line, which the
// breakdown dialogs and the parents' sub-item days read.
void TCellEdit::WriteBackWorkDays(const TSlObj& line) {
    if (!IsOrderMode(model_.View()) || !line.Element()) return;
    const std::string& days = line.Variant(EditedSlot(model_.View())).standardDays;
    TXMLTag& doc = model_.Document();
    // An empty value is not written when the element has no 施工日数 yet, so no empty element gets
    // added; an existing one is emptied.
    if (days.empty() && !doc.FindTag(line.Element(), tag::WorkDays)) return;
    doc.WriteText(line.Element(), days, tag::WorkDays);
}

void TCellEdit::AfterDaysChange(TSlObj& line) {
    // The line is recomputed first, so the standard days written back and copied to period 1 are
    // the new ones.
    RecalcLine(line, model_.View(), model_.PeriodCount(), documentRate_);
    WriteBackWorkDays(line);
    if (!Consent(daysAnswer_, kAskDays, kDaysByHand)) return;
    TTlObj& v = line.Variant(EditedSlot(model_.View()));
    TDtObj& first = *v.periods.FindPeriod(1, true);
    const double days = ReadNumber(v.standardDays);
    // Period 1's days follow under the period-days rule, and standard days of 0 leave them empty.
    first.days = days == 0 ? std::string{} : NormalizeCellText(WriteFloat(days), RuleOf(PeriodColumn::Days));
}

void TCellEdit::AfterClosureChange(TSlObj& line) {
    if (!IsOrderMode(model_.View())) return;
    TTlObj& v = line.Variant(EditedSlot(model_.View()));
    const double sum = ClosureSum(v);
    // Nothing happens outside order views or when the closure sum is 0; otherwise period 1's rain
    // mark is set to the sum.
    if (sum == 0 || !Consent(rainAnswer_, kAskRain, kRainByHand)) return;
    v.periods.FindPeriod(1, true)->rainMark = WriteFloat(sum);
}

bool TCellEdit::EnterLine(std::span<TSlObj* const> rows, LineColumn column, std::string_view text) {
    bool stored = false;
    for (TSlObj* line : rows) {
        if (!line || !IsLineCellEditable(*line, model_.View(), column)) continue;
        // The text is checked once, at the first editable row. A refusal there stores nothing, and
        // later rows are not checked again for the same text. Remarks are stored as typed, without
        // any check.
        if (!stored && column != LineColumn::Remarks && Refused(text, RuleOf(column))) return false;
        TTlObj& v = line->Variant(EditedSlot(model_.View()));
        LineField(v, column) =
            column == LineColumn::Remarks ? std::string(text) : NormalizeCellText(text, RuleOf(column));
        stored = true;
        // A cleared daily work quantity or quantity is no number: the row is recomputed, period 1
        // left alone.
        const bool daysFollow = column == LineColumn::DailyWork || column == LineColumn::Quantity;
        if (daysFollow && LineField(v, column).empty())
            RecalcLine(*line, model_.View(), model_.PeriodCount(), documentRate_);
        else if (daysFollow || column == LineColumn::StandardDays)
            AfterDaysChange(*line);
        if (column == LineColumn::Closure || column == LineColumn::Weather) AfterClosureChange(*line);
    }
    // The document is marked modified only when at least one row took the text.
    if (stored) model_.SetModified(true);
    return stored;
}

bool TCellEdit::EnterPeriod(std::span<TSlObj* const> rows, std::int32_t period, PeriodColumn column,
                            std::string_view text) {
    // Periods outside 1 to PeriodCount are refused before any row is touched.
    if (period < 1 || period > model_.PeriodCount()) return false;
    bool stored = false;
    bool preparationChanged = false;
    for (TSlObj* line : rows) {
        if (!line) continue;
        TDtListBase& periods = line->Variant(EditedSlot(model_.View())).periods;
        if (!IsPeriodCellEditable(*line, periods.FindPeriod(period, false), model_.View(), column)) continue;
        if (!stored && Refused(text, RuleOf(column))) return false;
        PeriodField(*periods.FindPeriod(period, true), column) = NormalizeCellText(text, RuleOf(column));
        stored = true;
        const bool timing = column == PeriodColumn::Start || column == PeriodColumn::Days ||
                            column == PeriodColumn::Added || column == PeriodColumn::Crews;
        if (timing && IsPreparationLine(model_, *line)) preparationChanged = true;
    }
    // A timing change on the preparation line asks about alignment at most once per TCellEdit, and
    // the answer is kept in alignAnswer_.
    if (preparationChanged && !alignAnswer_)
        alignAnswer_ = AskAlignToPreparation(model_, prompt_) ? Answer::Yes : Answer::No;
    if (stored) model_.SetModified(true);
    return stored;
}

bool TCellEdit::ReloadStandardDays(std::span<TSlObj* const> rows, std::span<const std::string> values) {
    bool stored = false;
    const Slot slot = EditedSlot(model_.View());
    // Rows and values are paired by index, and the shorter span sets how many are paired. A value
    // that normalizes to the stored text is skipped, so AfterDaysChange and its question run only
    // for a real change.
    for (std::size_t i = 0; i < rows.size() && i < values.size(); ++i) {
        if (!rows[i]) continue;
        TTlObj& v = rows[i]->Variant(slot);
        const std::string value = NormalizeCellText(values[i], RuleOf(LineColumn::StandardDays));
        if (value == v.standardDays) continue;
        v.standardDays = value;
        stored = true;
        AfterDaysChange(*rows[i]);
    }
    if (stored) model_.SetModified(true);
    return stored;
}

} // namespace kivora
