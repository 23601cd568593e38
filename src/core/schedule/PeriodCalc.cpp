/*
 * Works out where each period of a schedule line lies, in day numbers from a base date. A period's
 * start comes either from its own value or from its predecessor links. Its end is laid forward
 * over working days, skipping suppressed calendar days, and its displayed start is moved past any
 * leading suppressed days. RecalcPeriods clears the computed fields of the given rows, places the
 * preparation period first and then walks each period depth first, so predecessors are finished
 * before their successors. Suppressed days are cached per year, and the free functions add or
 * delete the last period column and ask about aligning starts to the preparation work.
 */
#include "core/schedule/PeriodCalc.h"

#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/schedule/DayMath.h"
#include "core/schedule/ScheduleModel.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace kivora {
namespace {

// Asked by AskAlignToPreparation with Yes as the default answer.
constexpr std::string_view kAlignQuestion = "各工種体系の開始日を準備工の工期で調整しますか？";

// Every day number read or written goes through this bound of plus or minus kMaxDayNumber, so
// reading and writing agree on the range and an overflowing text or sum cannot leave it.
std::int64_t ClampDay(std::int64_t day) {
    return std::clamp(day, -kMaxDayNumber, kMaxDayNumber);
}

std::int64_t DayOf(const std::string& text) {
    return ClampDay(ReadInteger(text));
}

std::string DayText(std::int64_t day) {
    return WriteInteger(ClampDay(day));
}

// Indexed by the Slot value, so the order of these names must follow the order of the Slot
// enumerators.
std::string_view SlotName(Slot slot) {
    static constexpr std::string_view names[] = {"今回", "当初", "前回", "実施", "実績"};
    return names[static_cast<int>(slot)];
}

// Clears the target first, so a reused list ends up holding exactly the source's ends (line,
// period, set) and no stale ones.
void CopyEnds(const TPaList& from, TPaList& to) {
    to.Clear();
    for (const auto& end : from)
        to.AddEnd(end->line, end->period, end->set);
}

} // namespace

// --- suppressed days ---

const TSuppressedDays::Year& TSuppressedDays::YearOf(TDate date) {
    // A year's table is built only on first request and then reused: one flag per day from 1
    // January to 31 December (365 or 366 entries), set where some enabled item covers that date.
    const int year = date.Year();
    auto [it, added] = years_.try_emplace(year);
    if (added) {
        Year& y = it->second;
        y.first = TDate::FromYmd(year, 1, 1).Serial();
        const int length = TDate::FromYmd(year, 12, 31) - TDate::FromYmd(year, 1, 1) + 1;
        y.days.assign(static_cast<std::size_t>(length), false);
        // Items are checked in list order, and the first enabled match settles the day.
        for (int i = 0; i < length; ++i) {
            const TYmd ymd = TDate(y.first + i).Ymd();
            for (const auto& item : list_)
                if (item->Enabled && item->Covers(ymd.Year, ymd.Month, ymd.Day)) {
                    y.days[static_cast<std::size_t>(i)] = true;
                    break;
                }
        }
    }
    return it->second;
}

bool TSuppressedDays::Covers(TDate date) {
    // With no items nothing is suppressed, and no year table is ever built.
    if (list_.Empty()) return false;
    // Outside the calendar's years nothing is suppressed.
    static const TDate first = TDate::FromYmd(1, 1, 1);
    static const TDate last = TDate::FromYmd(9999, 12, 31);
    if (date < first || date > last) return false;
    // last_ remembers the year of the previous lookup, so a run of dates within one year skips
    // YearOf. The check is a serial range test: the serial must lie in [first, first + number of
    // days).
    const auto inLast = [&] {
        return last_ && date.Serial() >= last_->first &&
               date.Serial() < last_->first + static_cast<std::int32_t>(last_->days.size());
    };
    if (!inLast()) last_ = &YearOf(date);
    // The flag index is the day's offset from 1 January of its year, e.g. 2 January gives index 1.
    return last_->days[static_cast<std::size_t>(date.Serial() - last_->first)];
}

void TDocumentLists::SetRows(const std::vector<std::string>& restrictionRows,
                             const std::vector<std::string>& suppressionRows) {
    // Both lists are cleared before the rows are added, so SetRows replaces the contents rather
    // than appending to them.
    restrictions.Clear();
    suppressions.Clear();
    for (const auto& row : restrictionRows)
        restrictions.AddRow(row);
    for (const auto& row : suppressionRows)
        suppressions.AddRow(row);
}

// --- the period computation ---

TPeriodCalc::TPeriodCalc(TSlList& lines, TViewMode view, TDate base, std::int32_t periodCount,
                         const TDocumentLists& lists)
    : lines_(lines), view_(view), slot_(EditedSlot(view)), base_(base),
      periodCount_(std::max(periodCount, 1)), lists_(lists), documentDays_(lists.suppressions) {}

TDtObj* TPeriodCalc::FindPeriod(std::int32_t line, std::int32_t number) {
    // Numbers outside 1..periodCount_ give null, so periods beyond the column count are treated
    // like missing ones.
    if (number < 1 || number > periodCount_) return nullptr;
    TSlObj* found = lines_.FindLine(line);
    return found ? found->Variant(slot_).periods.FindPeriod(number, false) : nullptr;
}

TPeriodCalc::Effective TPeriodCalc::EffectiveLists(const TDtObj& period) {
    // A period with allSettings uses the document's lists. Otherwise it gets lists built from its
    // own rows, owned by the returned Effective, so the pointers stay valid only while that value
    // lives.
    Effective e{&lists_.restrictions, &documentDays_, nullptr, nullptr, nullptr};
    if (period.allSettings) return e;
    e.ownRestrictions = std::make_unique<TCoRestday_List>();
    for (const auto& row : period.restrictions)
        e.ownRestrictions->AddRow(row);
    e.ownSuppressions = std::make_unique<TCoHoliday_List>();
    for (const auto& row : period.suppressions)
        e.ownSuppressions->AddRow(row);
    e.ownSuppressed = std::make_unique<TSuppressedDays>(*e.ownSuppressions);
    e.restrictions = e.ownRestrictions.get();
    e.suppressed = e.ownSuppressed.get();
    return e;
}

bool TPeriodCalc::Suppressed(TSuppressedDays& days, const TSlObj& line, std::int64_t day) {
    if (line.Variant(slot_).suppressionOn != "1") return false;
    return days.Covers(DateOfDay(base_, {static_cast<std::int32_t>(day)}));
}

std::string TPeriodCalc::EndOfPeriod(TDtObj& period, const TSlObj& line) {
    if (period.start.empty() || period.days.empty()) {
        period.end.clear();
        return {};
    }
    const TTlObj& v = line.Variant(slot_);
    const bool order = IsOrderMode(view_);
    // d days plus a added days make the working days outside order mode. In order mode the working
    // days are a + CeilWhole applied to the day correction h and the rain allowance spread over c
    // crews, where rainMark replaces the rate r when m is nonzero.
    const double d = ReadNumber(period.days);
    const double a = static_cast<double>(ReadInteger(period.added));
    std::int64_t c = ReadInteger(period.crews);
    // A crew count below 1 is written back as 1, so the divisions by c below never divide by zero.
    if (c < 1) {
        c = 1;
        period.crews = WriteInteger(1);
    }
    const double r = ReadNumber(v.rate);
    Effective lists = EffectiveLists(period);
    const double h = DayCorrection(*lists.restrictions, d);
    period.correction = (h != 0 && d != 0) ? NumberText(CeilWhole(h)) : std::string{};
    period.rainDays = (order && r != 0 && d != 0) ? NumberText(CeilWhole((d + h) * r)) : std::string{};
    const double m = std::trunc(ReadNumber(v.rainClosure) + ReadNumber(v.rainWeather));
    double w;
    if (!order)
        w = d + a;
    else if (m != 0)
        w = a +
            CeilWhole((d + h + static_cast<double>(ReadInteger(period.rainMark))) / static_cast<double>(c));
    else
        w = a + CeilWhole((d + h) * (1 + r) / static_cast<double>(c));

    // Worked example outside order mode, with d=5 and a=2, so w=7. Start day 10, with days 12 and
    // 13 suppressed, counts 10, 11, 14, 15, 16, 17, 18 as worked. That gives end 10+7+2-1=18 and
    // otherDays "2".
    const std::int64_t start = DayOf(period.start);
    std::int32_t worked = 0;
    std::int32_t suppressed = 0;
    // kMaxLaidDays caps the walk, so a calendar that suppresses every day cannot loop forever.
    while (worked < w && worked + suppressed < kMaxLaidDays) {
        if (Suppressed(*lists.suppressed, line, start + worked + suppressed))
            ++suppressed;
        else
            ++worked;
    }
    period.otherDays = suppressed > 0 ? WriteInteger(suppressed) : std::string{};
    period.end = DayText(start + worked + suppressed - 1);
    return period.end;
}

// With no links the stored start stands. Otherwise the start is the latest predecessor start
// (linkPoint 0) or the latest predecessor end, plus linkDays. For example, ends of days 20 and 25
// with linkPoint 1 and linkDays 1 give day 26.
std::string TPeriodCalc::StartFromLinks(const TDtObj& period) {
    if (period.predecessors.Empty()) return period.start;
    std::int64_t latestStart = 0;
    std::int64_t latestEnd = 0;
    bool first = true;
    bool anyFound = false;
    for (const auto& end : period.predecessors) {
        // A missing predecessor counts as day 0 for start and end.
        const TDtObj* p = FindPeriod(end->line, end->period);
        // anyFound stays false only when no linked period exists in this variant; missing ones
        // still count as day 0 in the maxima.
        anyFound = anyFound || p;
        const std::int64_t s = p ? DayOf(p->start) : 0;
        const std::int64_t e = p ? DayOf(p->end) : 0;
        latestStart = first ? s : std::max(latestStart, s);
        latestEnd = first ? e : std::max(latestEnd, e);
        first = false;
    }
    // Links kept to periods without data in this variant place nothing: the period keeps its own
    // start instead of moving to day 接続日.
    if (!anyFound) return period.start;
    return DayText((period.linkPoint == 0 ? latestStart : latestEnd) + period.linkDays);
}

std::string TPeriodCalc::DisplayStart(const TDtObj& period, const TSlObj& line) {
    if (period.start.empty()) return {};
    const std::int64_t start = DayOf(period.start);
    // When suppression is off, or the period has no positive days, only the bound is applied to
    // the start.
    if (line.Variant(slot_).suppressionOn != "1" || ReadNumber(period.days) <= 0) return DayText(start);
    Effective lists = EffectiveLists(period);
    std::int32_t count = 0;
    while (count < kMaxLaidDays && Suppressed(*lists.suppressed, line, start + count))
        ++count;
    return DayText(start + count);
}

void TPeriodCalc::FinishPeriod(TDtObj& period) {
    const TSlObj& line = *period.line;
    // Alignment applies to an unplaced period without predecessors, off the preparation line,
    // other than the preparation period itself. Such a period moves to the day after the
    // preparation end, e.g. an end of 15 moves a start of 12 to 16 and leaves a start of 20 as it
    // is.
    const bool align = period.unplaced && period.predecessors.Empty() && !line.preparation &&
                       &line != preparationLine_ && preparationPeriod_ && preparationPeriod_ != &period;
    if (align) {
        const std::int64_t first = DayOf(preparationPeriod_->end) + 1;
        if (!period.start.empty() && DayOf(period.start) < first) period.start = DayText(first);
        // A standard start marked "*" takes the aligned start.
        if (period.startStandard == "*") period.startStandard = period.start;
    } else {
        period.start = StartFromLinks(period);
    }
    // A stored start beyond the day range is bounded here, so the end laid from it is never
    // before it.
    if (!period.start.empty() && DayOf(period.start) != ReadInteger(period.start))
        period.start = DayText(DayOf(period.start));
    // Order matters: the end is laid from the final start, and the displayed start then uses that
    // same start.
    period.unplaced = 0;
    EndOfPeriod(period, line);
    period.placedStart = DisplayStart(period, line);
    period.computed = 1;
}

// Depth first over the predecessors without recursion: a long chain of links must not exhaust the
// stack. visitCount marks a period on the current walk, so a cycle is not entered twice.
void TPeriodCalc::ComputePeriod(TDtObj& root) {
    // A period already computed, or already on the current walk, is left as it is.
    if (root.computed || root.visitCount) return;
    struct Frame {
        TDtObj* period;
        int next;
    };
    // Each frame holds the index of its next predecessor. A predecessor is pushed only if it is
    // found, uncomputed, not on the walk and on a schedule line. The frame's own period is
    // finished only after all of its predecessors are handled; a predecessor skipped as part of a
    // cycle contributes whatever start and end it holds at that moment.
    std::vector<Frame> stack{{&root, 0}};
    root.visitCount = 1;
    while (!stack.empty()) {
        Frame& top = stack.back();
        TDtObj& p = *top.period;
        if (top.next < p.predecessors.Count()) {
            const TPaObj& end = *p.predecessors.Item(top.next++);
            TDtObj* q = FindPeriod(end.line, end.period);
            if (q && !q->computed && !q->visitCount && q->line && IsScheduleLine(q->line)) {
                q->visitCount = 1;
                stack.push_back({q, 0});
            }
            continue;
        }
        FinishPeriod(p);
        // Clearing the mark after finishing lets later walks pass through this period, and
        // computed now stops them.
        p.visitCount = 0;
        stack.pop_back();
    }
}

void TPeriodCalc::RecalcPeriods(const std::vector<TSlObj*>& rows, const TSlObj* preparation) {
    // Every row's periods are reset first, so no end survives from an earlier computation.
    for (TSlObj* line : rows)
        for (const auto& p : line->Variant(slot_).periods) {
            p->computed = 0;
            p->visitCount = 0;
            p->rainDays.clear();
            p->otherDays.clear();
            p->end.clear();
        }
    preparationLine_ = preparation;
    preparationPeriod_ = nullptr;
    if (preparation) {
        // The preparation period is the last period in list order with a start and a number within
        // the column count. It is computed before any other period, because FinishPeriod aligns
        // other periods to its end.
        for (const auto& p : preparation->Variant(slot_).periods)
            if (p->number <= periodCount_ && !p->start.empty()) preparationPeriod_ = p.get();
        if (preparationPeriod_) ComputePeriod(*preparationPeriod_);
    }
    for (TSlObj* line : rows)
        for (const auto& p : line->Variant(slot_).periods)
            if (p->number <= periodCount_) ComputePeriod(*p);
}

// --- preparation and alignment ---

const TSlObj* FirstPreparationLine(const TScheduleModel& model) {
    // Null when no preparation line is listed, or when the first listed element matches no row.
    if (model.PreparationLines().empty()) return nullptr;
    const XmlNode first = model.PreparationLines().front();
    for (const TSlObj* line : model.Rows())
        if (line->Element() == first) return line;
    return nullptr;
}

bool IsPreparationLine(const TScheduleModel& model, const TSlObj& line) {
    const auto& lines = model.PreparationLines();
    return std::find(lines.begin(), lines.end(), line.Element()) != lines.end();
}

bool AskAlignToPreparation(TScheduleModel& model, IPrompt& prompt) {
    // On Yes, every started period of the edited variant is marked unplaced, so the next recompute
    // aligns it in FinishPeriod.
    if (prompt.Ask(kAlignQuestion, Answer::Yes) != Answer::Yes) return false;
    const Slot slot = EditedSlot(model.View());
    for (TSlObj* line : model.Rows())
        for (const auto& p : line->Variant(slot).periods)
            if (!p->start.empty()) p->unplaced = 1;
    return true;
}

// --- period columns ---

namespace {

// Drops period n from a period list; true when it was there.
bool DropPeriod(TDspDtList& periods, std::int32_t n) {
    // The comparator ranks periods by number, giving 0 for period n.
    const int index =
        periods.Search([n](const TDtObj& d) { return d.number < n ? -1 : (d.number > n ? 1 : 0); });
    if (index < 0) return false;
    periods.Delete(index);
    return true;
}

} // namespace

void AddPeriodColumn(TScheduleModel& model) {
    // The new column is n = count + 1; any leftover record numbered n is dropped before an empty
    // one is requested.
    const std::int32_t n = model.PeriodCount() + 1;
    const Slot slot = EditedSlot(model.View());
    // An added column starts empty: a record left beyond the column count (a document read with
    // fewer columns) is not brought back.
    for (TSlObj* line : model.Rows()) {
        DropPeriod(line->Variant(slot).periods, n);
        line->Variant(slot).periods.FindPeriod(n, true);
    }
    model.SetPeriodCount(n);
    model.SetModified(true);
}

namespace {

bool HasData(const TSlObj& line, Slot slot, std::int32_t n) {
    // Only the first period numbered n decides, and it counts as data only when start, days and
    // end are all filled.
    for (const auto& p : line.Variant(slot).periods)
        if (p->number == n) return !p->start.empty() && !p->days.empty() && !p->end.empty();
    return false;
}

std::vector<Slot> OtherSlots(TViewMode view) {
    // Lists the variants other than the one edited in the view mode.
    if (IsOrderMode(view)) return {Slot::Initial, Slot::Previous, Slot::Implementation, Slot::Actual};
    if (IsImplementationMode(view)) return {Slot::Current, Slot::Initial, Slot::Previous, Slot::Actual};
    return {Slot::Current, Slot::Initial, Slot::Previous, Slot::Implementation};
}

} // namespace

bool DeletePeriodColumn(TScheduleModel& model, IPrompt& prompt) {
    const std::int32_t n = model.PeriodCount();
    // At least one column always remains.
    if (n < 2) {
        prompt.Warn("期間の削除はできません");
        return false;
    }
    const Slot edited = EditedSlot(model.View());
    // All checks and questions come before any deletion, so a refusal or a No on a later line
    // leaves every line unchanged.
    for (const TSlObj* line : model.Rows()) {
        for (Slot other : OtherSlots(model.View()))
            if (HasData(*line, other, n)) {
                prompt.Warn(fmt::format("{}[期間{}]に設定されているデータが存在するため削除出来ません。",
                                        SlotName(other), n));
                return false;
            }
        if (HasData(*line, edited, n) &&
            prompt.Ask(fmt::format("[期間{}]に設定されているデータは削除されますがよろしいですか？", n),
                       Answer::No) != Answer::Yes)
            return false;
    }
    // The deleted period is gone from every variant in memory, as it is from the file at the next
    // write-back.
    for (TSlObj* line : model.Rows())
        for (int slot = 0; slot < kSlotCount; ++slot)
            DropPeriod(line->Variant(static_cast<Slot>(slot)).periods, n);
    // Every line has already lost period n in all kSlotCount variants, so the count can drop by
    // one.
    model.SetPeriodCount(n - 1);
    model.SetModified(true);
    return true;
}

// --- scratch period ---

TDtObjCalc::TDtObjCalc(TPeriodCalc& calc, const TSlObj& line, const TDtObj& period)
    : calc_(calc), line_(line) {
    // Copies each field of the period except its line, with unplaced cleared. Its links are copied
    // as new ends, so recomputing the copy leaves the original period untouched.
    scratch_.unplaced = 0;
    scratch_.start = period.start;
    scratch_.placedStart = period.placedStart;
    scratch_.days = period.days;
    scratch_.added = period.added;
    scratch_.crews = period.crews;
    scratch_.critical = period.critical;
    scratch_.correction = period.correction;
    scratch_.rainMark = period.rainMark;
    scratch_.rainDays = period.rainDays;
    scratch_.otherDays = period.otherDays;
    scratch_.end = period.end;
    scratch_.startStandard = period.startStandard;
    scratch_.daysStandard = period.daysStandard;
    scratch_.crewsStandard = period.crewsStandard;
    scratch_.line = nullptr; // the copy belongs to no line list
    scratch_.number = period.number;
    scratch_.priority = period.priority;
    scratch_.linkPoint = period.linkPoint;
    scratch_.linkDays = period.linkDays;
    CopyEnds(period.predecessors, scratch_.predecessors);
    CopyEnds(period.successors, scratch_.successors);
    scratch_.allSettings = period.allSettings;
    scratch_.restrictions = period.restrictions;
    scratch_.suppressions = period.suppressions;
}

void TDtObjCalc::Recalc() {
    // Start, then end, then displayed start, each step using the one before. This skips
    // FinishPeriod, so there is no alignment to the preparation period and no start bound here.
    scratch_.start = calc_.StartFromLinks(scratch_);
    calc_.EndOfPeriod(scratch_, line_);
    scratch_.placedStart = calc_.DisplayStart(scratch_, line_);
}

} // namespace kivora
