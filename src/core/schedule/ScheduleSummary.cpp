/*
 * Computes the construction-period summary from the schedule model and its document.
 * ReadCoverValues takes the cover's dates, rate, direct cost and formula constants. SpanOf finds a
 * variant's earliest start and latest end, turning day numbers into dates counted from the
 * contract start. ComputeRange combines the two into display, chart and day counts; ChartHeader
 * turns those into column labels, and Judge compares the planned days with FormulaDays.
 * ComputeSummary runs these steps in order, and CoverTexts formats a finished summary into panel
 * texts with comparison labels for the shown variant. RollUpByWorkType separately groups
 * consecutive detail lines by work type and merges their periods per slot.
 */
#include "core/schedule/ScheduleSummary.h"

#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/schedule/ScheduleModel.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace kivora {
namespace {

// Element names under the cover's conditions tag. Each unworkable entry is read for both its 率 and
// its 日数 child, and index i fills unworkableRates[i] and unworkableDays[i].
constexpr std::string_view kWorkingDays = "実工事日数";
constexpr std::array<std::string_view, 3> kUnworkable = {"不能日数その他", "不能日数降雨", "不能日数WBGT"};
constexpr std::string_view kConditionRate = "率";
constexpr std::string_view kConditionDays = "日数";

XmlNode Cover(const TXMLTag& doc) {
    return doc.FindTag(doc.RootTag(), tag::Cover);
}

// A formula constant: an attribute of 対象工事区分, or a child element of that name.
std::optional<double> FormulaConstant(const TXMLTag& doc, XmlNode type, std::string_view name) {
    // An attribute takes precedence over a child element of the same name. With neither present
    // the result is none, which ReadCoverValues turns into 0.
    if (TXMLTag::FindAttr(type, name)) return TXMLTag::ReadAttrFloat(type, name);
    if (doc.FindTag(type, name)) return doc.ReadTextFloat(type, name);
    return std::nullopt;
}

std::string ShortDate(TDate date) {
    return FormatDate(date, "YYYY年M月D日");
}

std::string DaysText(std::optional<std::int64_t> days) {
    return days ? fmt::format("{} 日", *days) : std::string{};
}

std::string WithUnit(const std::string& value, std::string_view unit) {
    // An empty value stays empty, so a missing condition shows nothing rather than a bare unit.
    return value.empty() ? value : value + std::string(unit);
}

} // namespace

// Only schedule lines count, and of their periods only those numbered up to periodCount that have
// both a start and an end.
TVariantSpan SpanOf(const std::vector<TSlObj*>& rows, Slot slot, std::int32_t periodCount, TDate base) {
    TVariantSpan span;
    for (const TSlObj* line : rows) {
        if (!IsScheduleLine(line)) continue;
        for (const auto& p : line->Variant(slot).periods) {
            if (p->number > periodCount || !p->HasStartAndEnd()) continue;
            const auto day = [&](const std::string& text) {
                // The clamp keeps the value inside the int32 that DateOfDay takes; for example,
                // text "5000000" becomes 3,000,000.
                const auto n = std::clamp<std::int64_t>(ReadInteger(text), -3'000'000, 3'000'000);
                return DateOfDay(base, {static_cast<std::int32_t>(n)});
            };
            const TDate start = day(p->start);
            const TDate end = day(p->end);
            // A start at or before serial 0 never becomes the earliest start, while ends are taken
            // as they are.
            if (start.Serial() > 0 && (!span.earliestStart || start < *span.earliestStart))
                span.earliestStart = start;
            if (!span.latestEnd || end > *span.latestEnd) span.latestEnd = end;
        }
    }
    return span;
}

TCoverValues ReadCoverValues(const TXMLTag& doc) {
    XmlNode cover = Cover(doc);
    TCoverValues v;
    // An unreadable date and one at serial 0 are both left unset, so later steps treat them as
    // missing.
    const auto date = [&](std::string_view name) -> std::optional<TDate> {
        const auto d = ReadDocumentDate(doc.ReadText(cover, name));
        return d && d->Serial() != 0 ? d : std::nullopt;
    };
    v.contractStart = date(tag::PeriodFrom);
    v.contractEnd = date(tag::PeriodTo);
    v.chartStart = date(tag::StartDate);
    v.rate = ReadNumber(doc.ReadText(cover, tag::RainRate));
    v.directCost = ReadNumber(doc.ReadText(cover, tag::DirectCost));
    // The formula constants are set only when the target-type element exists; a missing constant
    // then becomes 0, which makes FormulaDays give 0 and Judge give None.
    if (XmlNode type = doc.FindTag(cover, tag::TargetType)) {
        v.formulaA = FormulaConstant(doc, type, tag::TypeA).value_or(0);
        v.formulaB = FormulaConstant(doc, type, tag::TypeB).value_or(0);
    }
    return v;
}

TScheduleRange ComputeRange(const TCoverValues& cover, const TVariantSpan& span) {
    TScheduleRange r;
    const auto& cs = cover.contractStart;
    const auto& ce = cover.contractEnd;
    // The display start is the earlier of the contract start and the span start, and either one
    // alone when the other is missing. The display end below is the later of the two ends.
    // Example: contract 4/1–9/30 and span 4/10–10/15 give a display of 4/1–10/15, so displayDays =
    // 197 + 1 = 198.
    r.displayStart = (cs && (!span.earliestStart || *cs <= *span.earliestStart)) ? cs : span.earliestStart;
    // The cover's chart start is used only when it is set and not later than the display start;
    // otherwise the chart starts at the display start.
    r.chartStart = (!cover.chartStart || (r.displayStart && *cover.chartStart > *r.displayStart))
                       ? r.displayStart
                       : cover.chartStart;
    r.displayEnd = (!ce || (span.latestEnd && *ce < *span.latestEnd)) ? span.latestEnd : ce;
    if (r.displayStart && r.displayEnd) r.displayDays = *r.displayEnd - *r.displayStart + 1;
    if (r.chartStart && r.displayEnd) {
        r.chartDays = *r.displayEnd - *r.chartStart + 1;
        // Ten-day columns rounded up to an even number, plus one.
        const int columns = static_cast<int>(std::ceil(std::max(*r.chartDays, 0) / double(kColumnDays)));
        // Example: 198 chart days give ceil(19.8) = 20 columns, then 2 × (21 / 2) + 1 = 21. 185
        // days give 19, then 2 × 10 + 1 = 21. A negative day count is treated as 0 and gives 1
        // column.
        r.chartColumns = 2 * ((columns + 1) / 2) + 1;
    }
    // Both counts are inclusive, so a start and end on the same day give 1.
    if (cs && ce) r.contractDays = *ce - *cs + 1;
    if (span.earliestStart && span.latestEnd) r.plannedDays = *span.latestEnd - *span.earliestStart + 1;
    return r;
}

std::vector<TChartColumn> ChartHeader(const TScheduleRange& range) {
    // The vector always has chartColumns entries, but they stay unlabeled when there is no chart
    // start.
    std::vector<TChartColumn> columns(static_cast<std::size_t>(range.chartColumns.value_or(0)));
    if (!range.chartStart) return columns;
    const bool numbered = range.chartStart == range.displayStart;
    // Only even-index columns get labels. Column i starts i × 10 days after the chart start, so
    // column 2 shows the date chartStart + 20 and, when numbered, the day "21".
    for (std::size_t i = 0; i < columns.size(); i += 2) {
        const int offset = static_cast<int>(i) * kColumnDays;
        columns[i].date = FormatDate(*range.chartStart + offset, "M/D");
        if (numbered) columns[i].day = std::to_string(offset + 1);
    }
    return columns;
}

std::optional<int> FormulaDays(const TCoverValues& cover, double directCost) {
    if (!cover.formulaA || !cover.formulaB) return std::nullopt;
    // Example: A = 1.5, b = 0.5 and C = 2,000,000 give 1.5 × 1414.21 = 2121.32, rounded up to
    // 2122.
    const double days = RoundDecimal(kRoundUp, 0, *cover.formulaA * std::pow(directCost, *cover.formulaB));
    // A non-finite result (for instance from a negative cost with a fractional b) or one beyond
    // 1e9 gives none, which keeps the int cast in range.
    if (!std::isfinite(days) || std::abs(days) > 1e9) return std::nullopt;
    return static_cast<int>(days);
}

Judgement Judge(std::optional<int> plannedDays, std::optional<int> formulaDays) {
    // A formula result of 0 gives None before the division is reached.
    if (!plannedDays || !formulaDays || *formulaDays == 0) return Judgement::None;
    // Example: 170 planned against 200 formula days is 0.85, which gives Check; 180 against 200 is
    // exactly 0.9, which gives Fine.
    return static_cast<double>(*plannedDays) / *formulaDays < 0.9 ? Judgement::Check : Judgement::Fine;
}

std::string_view JudgementText(Judgement judgement) {
    switch (judgement) {
    case Judgement::Check:
        return "工期要確認";
    case Judgement::Fine:
        return "－";
    case Judgement::None:
        break;
    }
    // None falls through to an empty view, so the panel shows nothing.
    return {};
}

namespace {

// The 施工日数 of the first of a chain's lines (準備工 or 後片付け工, as the model found them), as a
// whole number; none without such a line.
std::optional<std::int64_t> ChainDays(const TXMLTag& doc, const std::vector<XmlNode>& lines) {
    if (lines.empty()) return std::nullopt;
    // Only the first line of the chain counts; any further lines are ignored.
    return ReadInteger(doc.ReadText(lines.front(), tag::WorkDays));
}

} // namespace

TScheduleSummary ComputeSummary(TScheduleModel& model) {
    const TXMLTag& doc = model.Document();
    TScheduleSummary s;
    s.cover = ReadCoverValues(doc);
    // Day numbers count from the contract start; without it they name no dates, and dates counted
    // from serial 0 (1899) would only stretch the chart over a century.
    if (s.cover.contractStart)
        s.span = SpanOf(model.Rows(), EditedSlot(model.View()), model.PeriodCount(), *s.cover.contractStart);
    // The order matters: the range needs both the cover and the span, and the judgement needs the
    // range's plannedDays and the formula days computed after it.
    s.range = ComputeRange(s.cover, s.span);
    s.formulaDays = FormulaDays(s.cover, s.cover.directCost);
    s.judgement = Judge(s.range.plannedDays, s.formulaDays);
    s.preparationDays = ChainDays(doc, model.PreparationLines());
    s.clearingDays = ChainDays(doc, model.ClearingUpLines());
    return s;
}


std::string GroupedNumber(std::int64_t value) {
    // Example: -1234567 gives the digits "1234567". Commas go in at position 4 and then at
    // position 1, giving "1,234,567", and the sign is put back at the front.
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

namespace {

std::string CostText(double cost) {
    // The cost is rounded half up to whole yen before grouping, so 1234567.5 becomes "1,234,568".
    return GroupedNumber(static_cast<std::int64_t>(RoundDecimal(kRoundHalfUp, 0, cost)));
}

void ConditionTexts(const TXMLTag& doc, TCoverTexts& t) {
    XmlNode conditions = doc.FindTag(Cover(doc), tag::Conditions);
    // The working days come from the 日数 child of the 実工事日数 element; the unit " 日間" is added only
    // when that text is not empty.
    t.workingDays = WithUnit(doc.ReadText(doc.FindTag(conditions, kWorkingDays), kConditionDays), " 日間");
    for (std::size_t i = 0; i < kUnworkable.size(); ++i) {
        XmlNode e = doc.FindTag(conditions, kUnworkable[i]);
        t.unworkableRates[i] = doc.ReadText(e, kConditionRate);
        t.unworkableDays[i] = WithUnit(doc.ReadText(e, kConditionDays), " 日間");
    }
}

// The comparison labels "(name value)" where the comparison variant's value differs.
void ComparisonTexts(TScheduleModel& model, const TScheduleSummary& s, TCoverTexts& t) {
    const TViewMode view = model.View();
    // A view with no shown-variant name produces no labels at all.
    const std::string_view name = ShownVariantName(view);
    if (name.empty()) return;
    const auto label = [&](const std::string& shown, const std::string& current) {
        // The label is empty when the shown text is empty or equals the current text, so only real
        // differences appear.
        return shown.empty() || shown == current ? std::string{} : fmt::format("({} {})", name, shown);
    };
    // The shown variant's span uses the same contract-start base and the current cover values, so
    // only the periods differ from the edited range.
    const TVariantSpan span = s.cover.contractStart ? SpanOf(model.Rows(), ShownSlot(view),
                                                             model.PeriodCount(), *s.cover.contractStart)
                                                    : TVariantSpan{};
    const TScheduleRange shownRange = ComputeRange(s.cover, span);
    t.previousPlannedDays = label(DaysText(shownRange.plannedDays), DaysText(s.range.plannedDays));
    // The end date, contract days, cost and formula-days labels are made only in order mode with a
    // positive change count; plannedDays above is compared in every named view.
    if (!IsOrderMode(view) || view.changeCount <= 0) return;

    const TXMLTag& doc = model.Document();
    XmlNode cover = Cover(doc);
    const auto longDate = [](std::optional<TDate> d) { return d ? FormatJapaneseDate(*d) : std::string{}; };
    t.previousEnd =
        label(longDate(ReadDocumentDate(ReadShownValue(doc, doc.FindTag(cover, tag::PeriodTo), view))),
              longDate(s.cover.contractEnd));
    const std::string days = ReadShownValue(doc, doc.FindTag(cover, tag::PeriodDays), view);
    t.previousContractDays =
        label(days.empty() ? days : DaysText(ReadInteger(days)), DaysText(s.range.contractDays));
    const std::string cost = ReadShownValue(doc, doc.FindTag(cover, tag::DirectCost), view);
    t.previousCost =
        label(cost.empty() ? cost : CostText(ReadNumber(cost)) + " 円", CostText(s.cover.directCost) + " 円");
    // The formula-days comparison reruns FormulaDays with the shown cost and the current
    // constants, and only when a shown cost exists.
    if (!cost.empty())
        t.previousFormulaDays =
            label(DaysText(FormulaDays(s.cover, ReadNumber(cost))), DaysText(s.formulaDays));
}

} // namespace

// The summary must come from ComputeSummary on the same model, since the day counts and the
// judgement are taken from it and not recomputed.
TCoverTexts CoverTexts(TScheduleModel& model, const TScheduleSummary& s) {
    const TXMLTag& doc = model.Document();
    XmlNode cover = Cover(doc);
    TCoverTexts t;
    t.contractName = doc.ReadText(cover, tag::ContractName);
    // A positive change count appends "(変更 第n回)" to the name, converted to full width.
    if (const std::int64_t n = doc.ReadTextInt(cover, tag::ChangeCount); n > 0)
        t.contractName += ToFullWidth(fmt::format("(変更 第{}回)", n));
    t.businessCategory = doc.ReadText(cover, tag::BusinessCategory);
    t.workCategory = doc.ReadText(cover, tag::ConstructionCategory);
    if (s.cover.contractStart) t.contractStart = ShortDate(*s.cover.contractStart);
    if (s.cover.contractEnd) t.contractEnd = ShortDate(*s.cover.contractEnd);
    t.contractDays = DaysText(s.range.contractDays);
    // Planned days are shown only when both contract dates exist, even though the value itself
    // depends only on the span.
    if (s.cover.contractStart && s.cover.contractEnd) t.plannedDays = DaysText(s.range.plannedDays);
    t.directCost = fmt::format("{} 円    ", CostText(s.cover.directCost));
    if (s.preparationDays) t.preparationDays = fmt::format("{} 日    ", *s.preparationDays);
    if (s.clearingDays) t.clearingDays = fmt::format("{} 日    ", *s.clearingDays);
    // The rate is rounded half up to two decimals and always printed with two places, for example
    // 0.125 as "0.13".
    t.rate = fmt::format("{:.2f}        ", RoundDecimal(kRoundHalfUp, 2, s.cover.rate));
    t.formulaDays = DaysText(s.formulaDays);
    t.judgement = std::string(JudgementText(s.judgement));
    ConditionTexts(doc, t);
    ComparisonTexts(model, s, t);
    return t;
}

// --- roll-up per work type ---

namespace {

const TTrObj* WorkTypeOf(const TSlObj& line) {
    // The work type is the grandparent of the line's node; a line without a node or a parent gives
    // nullptr.
    return line.node && line.node->parent ? line.node->parent->parent : nullptr;
}

std::vector<TRollupPeriod> MergePeriods(std::vector<TRollupPeriod> periods) {
    // Sorting is by display start, then end. The merge test below, however, compares the plain
    // start with the last merged end.
    std::sort(periods.begin(), periods.end(), [](const TRollupPeriod& a, const TRollupPeriod& b) {
        return std::tie(a.displayStart, a.end) < std::tie(b.displayStart, b.end);
    });
    std::vector<TRollupPeriod> merged;
    for (const TRollupPeriod& p : periods) {
        // Overlapping or adjacent periods merge. Example: 1–10 and 11–15 become 1–15 with 15 days,
        // while 17–20 stays separate. The merged period keeps the first period's start and display
        // start.
        if (!merged.empty() && p.start <= merged.back().end + 1) {
            TRollupPeriod& m = merged.back();
            m.end = std::max(m.end, p.end);
            // Days are recomputed only on a merge; a period that merges with nothing keeps the
            // days it was read with.
            m.days = static_cast<double>(m.end - m.start + 1);
            m.other = std::max(m.other, p.other);
            continue;
        }
        merged.push_back(p);
    }
    for (std::size_t i = 0; i < merged.size(); ++i)
        merged[i].number = static_cast<std::int32_t>(i + 1);
    return merged;
}

} // namespace

std::vector<TRollupGroup> RollUpByWorkType(const std::vector<TSlObj*>& rows, std::int32_t periodCount) {
    std::vector<TRollupGroup> groups;
    std::vector<std::array<std::vector<TRollupPeriod>, kSlotCount>> collected;
    // A new group starts whenever the work type differs from the previous line's, so a type that
    // reappears after another type gets a second group. Unlike SpanOf, no IsScheduleLine filter is
    // applied here.
    for (TSlObj* line : rows) {
        const TTrObj* type = WorkTypeOf(*line);
        if (groups.empty() || groups.back().workType != type) {
            TRollupGroup g;
            g.workType = type;
            g.name = type ? type->name : std::string{};
            g.first = line;
            // Each slot starts at "1" and drops to "0" as soon as any line in the group has a
            // different value.
            g.suppressionOn.fill("1");
            groups.push_back(std::move(g));
            collected.emplace_back();
        }
        TRollupGroup& g = groups.back();
        for (int k = 0; k < kSlotCount; ++k) {
            const TTlObj& v = line->Variant(static_cast<Slot>(k));
            g.amounts[static_cast<std::size_t>(k)] += ReadNumber(v.amount);
            if (v.suppressionOn != "1") g.suppressionOn[static_cast<std::size_t>(k)] = "0";
            for (const auto& p : v.periods) {
                if (p->number > periodCount || !p->HasStartAndEnd()) continue;
                // collected runs parallel to groups. The display start is the placed start when
                // one is given, and the plain start otherwise.
                collected.back()[static_cast<std::size_t>(k)].push_back(
                    {0, ReadInteger(p->start),
                     p->placedStart.empty() ? ReadInteger(p->start) : ReadInteger(p->placedStart),
                     ReadInteger(p->end), ReadNumber(p->days), ReadInteger(p->otherDays)});
            }
        }
    }
    // Merging waits until every line has been read, since one group's periods come from many
    // lines.
    for (std::size_t i = 0; i < groups.size(); ++i)
        for (std::size_t k = 0; k < kSlotCount; ++k)
            groups[i].periods[k] = MergePeriods(std::move(collected[i][k]));
    return groups;
}

} // namespace kivora
