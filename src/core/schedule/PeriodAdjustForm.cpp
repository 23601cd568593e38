/*
 * Splits a run of periods on one schedule line into a given number of equal parts, or re-splits
 * it. The constructor picks the line's periods with days (all of them, or the selected numbers),
 * merges their outside links and derives the starting field texts. LeaveField keeps Count and
 * Quantity in step and refreshes a preview computed on scratch periods built from the merged
 * period. Apply detaches every period of the line from its links and replaces the chosen ones with
 * the new parts. It then renumbers the rest, restores the links through the renumbering map, grows
 * or trims the trailing period columns and marks the model modified.
 */
#include "core/schedule/PeriodAdjustForm.h"

#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/common/TextUtil.h"
#include "core/schedule/DayMath.h"
#include "core/schedule/LineCalc.h"
#include "core/schedule/Links.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <set>

namespace kivora {
namespace {

// Upper bound of the part count, applied when Count is left, when it is derived from Quantity, and
// when SplitValues reads it.
constexpr std::int64_t kMaxParts = 999;
// Unit text of a lump-sum line, whose quantity is never divided among the parts.
constexpr std::string_view kLumpSumUnit = "式";

std::size_t Index(TAdjustField field) {
    return static_cast<std::size_t>(field);
}

std::int32_t LineNumber(const TDtObj& p) {
    return p.line ? p.line->number : 0;
}

// A zero sum shows as a blank field instead of 0.
std::string SumText(double value) {
    return value == 0 ? std::string{} : NumberText(value);
}

// The periods of a line within the period columns, in number order.
std::vector<TDtObj*> ShownPeriods(TSlObj& line, Slot slot, std::int32_t columns) {
    std::vector<TDtObj*> out;
    for (const auto& p : line.Variant(slot).periods)
        if (p->number >= 1 && p->number <= columns) out.push_back(p.get());
    return out;
}

bool Lists(const TPaList& list, std::int32_t line, std::int32_t period) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& end) { return end->line == line && end->period == period; });
}

// Deletes every matching entry, walking backwards so that a deletion never shifts an index still
// to be visited.
void RemoveEnd(TPaList& list, std::int32_t line, std::int32_t period) {
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list.Item(i)->line == line && list.Item(i)->period == period) list.Delete(i);
}

// A reference already present is not added again, so relinking can run over overlapping lists.
void AddEnd(TPaList& list, std::int32_t line, std::int32_t period) {
    if (!Lists(list, line, period)) list.AddEnd(line, period);
}

// Days per crew, with crews below 1 counted as one: 6 days at 3 crews give 2.
double MannedDays(const TDtObj& p) {
    return ReadNumber(p.days) / static_cast<double>(std::max<std::int64_t>(1, ReadInteger(p.crews)));
}

} // namespace

TPeriodAdjustForm::TPeriodAdjustForm(TScheduleModel& model, TPeriodCalc& calc, TSlObj& line,
                                     std::vector<std::int32_t> selected)
    : model_(model), calc_(calc), line_(line), allPeriods_(selected.empty()) {
    // An empty selection means every shown period. Periods without positive days are never chosen
    // and add nothing to the sums.
    for (TDtObj* p : ShownPeriods(line, calc.Edited(), calc.PeriodCount())) {
        const bool inScope =
            allPeriods_ || std::find(selected.begin(), selected.end(), p->number) != selected.end();
        if (inScope && ReadNumber(p->days) > 0) {
            chosen_.push_back(p);
            chosenNumbers_.push_back(p->number);
        }
    }
    // Links between two chosen periods are internal to the split and are left out. Each outside
    // end is collected once, in the order first seen.
    const TDtObj* earliest = nullptr;
    for (const TDtObj* p : chosen_) {
        for (const auto& end : p->predecessors) {
            const Ref ref{end->line, end->period};
            if (!IsChosen(ref) && std::find(mergedPredecessors_.begin(), mergedPredecessors_.end(), ref) ==
                                      mergedPredecessors_.end())
                mergedPredecessors_.push_back(ref);
        }
        for (const auto& end : p->successors) {
            const Ref ref{end->line, end->period};
            if (!IsChosen(ref) &&
                std::find(mergedSuccessors_.begin(), mergedSuccessors_.end(), ref) == mergedSuccessors_.end())
                mergedSuccessors_.push_back(ref);
        }
        // The chosen period with the earliest start lends its link point and link days to the
        // merged period; both default to 1 when no chosen period has a start.
        if (!p->start.empty() && (!earliest || ReadInteger(p->start) < ReadInteger(earliest->start)))
            earliest = p;
    }
    merged_.linkPoint = earliest ? earliest->linkPoint : 1;
    merged_.linkDays = earliest ? earliest->linkDays : 1;
    merged_.number = chosen_.empty() ? 1 : chosen_.front()->number;
    for (const Ref& ref : mergedPredecessors_)
        merged_.predecessors.AddEnd(ref.line, ref.period);
    mergedHasPredecessors_ = !mergedPredecessors_.empty();

    const TTlObj& v = line.Variant(calc.Edited());
    const double quantity = ReadNumber(v.quantity);
    const double standard = ReadNumber(v.standardDays);
    double days = 0;
    for (const TDtObj* p : chosen_)
        days += ReadNumber(p->days);
    // Reference quantity for the chosen days, scaled from the line's quantity and standard days
    // and capped at the whole quantity. Quantity 100, standard 20 days and 10 chosen days give 50;
    // 30 chosen days would give 150, capped to 100. It is zero when the standard days are zero.
    targetQuantity_ = standard != 0 ? std::min(quantity * days / standard, quantity) : 0;
    InitialValues();
    // Snapshot taken after the defaults, so the first LeaveField compares against them.
    entered_ = texts_;
}

bool TPeriodAdjustForm::LumpSum() const {
    return line_.node && line_.node->unit == kLumpSumUnit;
}

bool TPeriodAdjustForm::IsChosen(const Ref& ref) const {
    return ref.line == line_.number &&
           std::find(chosenNumbers_.begin(), chosenNumbers_.end(), ref.period) != chosenNumbers_.end();
}

std::string TPeriodAdjustForm::QuantityText(double value) const {
    return QuantityDisplayText(line_, WriteFloat(value));
}

void TPeriodAdjustForm::InitialValues() {
    const int k = ChosenCount();
    const TTlObj& v = line_.Variant(calc_.Edited());
    const bool order = IsOrderMode(calc_.View());
    // Rain comes from the periods' marks when the line has a manual rain setting, and from the
    // computed rain days otherwise.
    const bool manualRain = std::trunc(ReadNumber(v.rainClosure) + ReadNumber(v.rainWeather)) != 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    double days = 0, added = 0, manned = 0, rain = 0, other = 0, gaps = 0;
    for (int i = 0; i < k; ++i) {
        const TDtObj& p = *chosen_[static_cast<std::size_t>(i)];
        if (!p.start.empty() && (start <= 0 || ReadInteger(p.start) < start)) start = ReadInteger(p.start);
        if (!p.end.empty()) end = std::max(end, ReadInteger(p.end));
        days += ReadNumber(p.days);
        added += static_cast<double>(ReadInteger(p.added));
        manned += MannedDays(p);
        rain += manualRain ? static_cast<double>(ReadInteger(p.rainMark)) : ReadNumber(p.rainDays);
        other += ReadNumber(p.otherDays);
        // The gaps between each chosen period's start and the previous one's end feed the Interval
        // default: gaps of 3 and 5 over three periods give 4.
        if (i > 0)
            gaps += static_cast<double>(ReadInteger(p.start) -
                                        ReadInteger(chosen_[static_cast<std::size_t>(i - 1)]->end));
    }
    const std::string startText = start > 0 ? WriteInteger(start) : std::string{};
    const std::string endText = end != 0 ? WriteInteger(end) : std::string{};
    SetText(TAdjustField::Start, startText);
    SetText(TAdjustField::Days, WriteFloat(RoundDecimal(kRoundHalfUp, 2, days)));
    SetText(TAdjustField::Added, added > 0 ? NumberText(added) : std::string{});
    // Crews default to total days over total manned days, so 16 days against 8 manned days give 2.
    // With no manned days the value is 1.
    SetText(TAdjustField::Crews, manned > 0 ? NumberText(CeilWhole(days / manned)) : "1");
    SetText(TAdjustField::Count, WriteInteger(k));
    SetText(TAdjustField::Interval, k > 1 ? NumberText(std::max(0.0, CeilWhole(gaps / (k - 1)))) : "1");
    QuantityFromCount();
    rain_ = order ? SumText(rain) : std::string{};
    other_ = SumText(other);
    const int first = chosen_.empty() ? 1 : chosen_.front()->number;
    const int last = chosen_.empty() ? 1 : chosen_.back()->number;
    // A single chosen period shows its own number as both ends of the range.
    range_ = PeriodRangeText(first, k < 2 ? first : last, startText, endText);
    startDate_ = DayShownText(calc_.Base(), startText);
    endDate_ = DayShownText(calc_.Base(), endText);
    const std::string unit = line_.node ? line_.node->unit : std::string{};
    // The unit gets a note with the reference quantity, unless there is none or the line is a lump
    // sum.
    unitText_ = (targetQuantity_ == 0 || LumpSum()) ? unit
                                                    : fmt::format("{} (対象期間の数量は{}{}(参考値)です)",
                                                                  unit, QuantityText(targetQuantity_), unit);
}

// A lump-sum line always shows the whole line quantity. Otherwise the reference quantity is
// divided by the count, so 50 over 4 parts gives 12.5; a missing count or reference quantity
// leaves the field blank.
void TPeriodAdjustForm::QuantityFromCount() {
    if (LumpSum()) {
        SetText(TAdjustField::Quantity, QuantityText(ReadNumber(line_.Variant(calc_.Edited()).quantity)));
        return;
    }
    const std::int64_t n = ReadInteger(Text(TAdjustField::Count));
    SetText(TAdjustField::Quantity, (n > 0 && targetQuantity_ != 0)
                                        ? QuantityText(targetQuantity_ / static_cast<double>(n))
                                        : std::string{});
}

// Inverse of QuantityFromCount: the number of parts for the entered quantity per part, kept within
// 1 to kMaxParts. A reference of 50 at 10 per part gives 5, and a blank or non-positive quantity
// blanks Count.
void TPeriodAdjustForm::CountFromQuantity() {
    if (LumpSum()) return;
    const double quantity = ReadNumber(Text(TAdjustField::Quantity));
    if (quantity <= 0 || targetQuantity_ == 0) {
        SetText(TAdjustField::Count, {});
        return;
    }
    const double n = std::clamp(CeilWhole(targetQuantity_ / quantity), 1.0, static_cast<double>(kMaxParts));
    SetText(TAdjustField::Count, NumberText(n));
}

void TPeriodAdjustForm::EnterField(TAdjustField field) {
    entered_[Index(field)] = Text(field);
}

void TPeriodAdjustForm::LeaveField(TAdjustField field) {
    std::string& text = texts_[Index(field)];
    const std::string plain = ToHalfWidth(text);
    // Whether the field held anything after half-width conversion; a blank Count or Quantity stays
    // blank instead of turning into a number.
    const bool filled = plain.find_first_not_of(" \t") != std::string::npos;
    switch (field) {
    case TAdjustField::Start:
        text = NormalizePeriodField(TPeriodField::Start, text);
        break;
    case TAdjustField::Days:
        text = NormalizePeriodField(TPeriodField::Days, text);
        break;
    case TAdjustField::Added:
        text = NormalizePeriodField(TPeriodField::Added, text);
        break;
    case TAdjustField::Crews:
        text = NormalizePeriodField(TPeriodField::Crews, text);
        break;
    case TAdjustField::Count:
        // Count is rounded to a whole number and held within 1 to kMaxParts.
        text = filled ? WriteInteger(std::clamp<std::int64_t>(
                            static_cast<std::int64_t>(std::llround(ReadNumber(plain))), 1, kMaxParts))
                      : std::string{};
        break;
    case TAdjustField::Interval:
        // Interval is rounded and held within 0 to kMaxLaidDays, and it is always written back as
        // a number.
        text = WriteInteger(std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::llround(ReadNumber(plain))), 0, kMaxLaidDays));
        break;
    case TAdjustField::Quantity:
        text = filled ? QuantityText(ReadNumber(plain)) : std::string{};
        break;
    }
    // Only a real change cascades, so leaving a field unchanged does not rebuild the preview.
    if (text == entered_[Index(field)]) return;
    if (field == TAdjustField::Count) QuantityFromCount();
    if (field == TAdjustField::Quantity) CountFromQuantity();
    Preview();
    // Every field is snapshotted again, because Count and Quantity may just have changed each
    // other.
    entered_ = texts_;
}

// Days per part are rounded up to two decimals so the parts never sum short; 10 days over 3 parts
// give 3.34 each. Added days are divided through CeilWhole and left blank when zero, and crews are
// at least 1. A count below 1 returns with nothing else filled.
TPeriodAdjustForm::Split TPeriodAdjustForm::SplitValues() const {
    Split s;
    s.count =
        static_cast<int>(std::clamp<std::int64_t>(ReadInteger(Text(TAdjustField::Count)), 0, kMaxParts));
    if (s.count < 1) return s;
    const double n = s.count;
    if (!Text(TAdjustField::Days).empty())
        s.days = WriteFloat(RoundDecimal(kRoundUp, 2, ReadNumber(Text(TAdjustField::Days)) / n));
    const double a = CeilWhole(static_cast<double>(ReadInteger(Text(TAdjustField::Added))) / n);
    s.added = a > 0 ? NumberText(a) : std::string{};
    s.crews = WriteInteger(std::max<std::int64_t>(1, ReadInteger(Text(TAdjustField::Crews))));
    return s;
}

// The split as it would come out: the first part with the merged period's links, each further one
// the interval after the previous part's end.
void TPeriodAdjustForm::Preview() {
    const Split split = SplitValues();
    if (split.count < 1 || chosen_.empty()) return;
    const TTlObj& v = line_.Variant(calc_.Edited());
    const bool manualRain = std::trunc(ReadNumber(v.rainClosure) + ReadNumber(v.rainWeather)) != 0;
    const std::int64_t interval = ReadInteger(Text(TAdjustField::Interval));
    std::string firstStart, lastEnd;
    double rain = 0, other = 0;
    for (int i = 0; i < split.count; ++i) {
        // Each part is recomputed from the merged period, so the first part keeps the start field
        // and the outside predecessors.
        TDtObjCalc part(calc_, line_, merged_);
        TDtObj& p = part.Period();
        p.start = Text(TAdjustField::Start);
        // Later parts drop the predecessors and start the interval after the previous part's end:
        // an end of 12 with interval 3 starts the next part at 15.
        if (i > 0) {
            p.predecessors.Clear();
            if (!lastEnd.empty()) p.start = WriteInteger(ReadInteger(lastEnd) + interval);
        }
        p.days = split.days;
        p.added = split.added;
        p.crews = split.crews;
        p.rainMark.clear();
        part.Recalc();
        if (i == 0) firstStart = p.start;
        lastEnd = p.end;
        rain += ReadNumber(p.rainDays);
        other += ReadNumber(p.otherDays);
    }
    const auto shown = ShownPeriods(line_, calc_.Edited(), calc_.PeriodCount());
    // After Apply the line's periods are numbered by list position. The first new number is
    // therefore the position of the first chosen period among the shown ones, or 1 when all are
    // replaced.
    const int first =
        allPeriods_
            ? 1
            : static_cast<int>(std::find(shown.begin(), shown.end(), chosen_.front()) - shown.begin()) + 1;
    range_ = PeriodRangeText(first, first + split.count - 1, firstStart, lastEnd);
    startDate_ = DayShownText(calc_.Base(), firstStart);
    endDate_ = DayShownText(calc_.Base(), lastEnd);
    // Rain is shown only in order mode, and only when it is computed rather than entered by hand.
    if (IsOrderMode(calc_.View()) && !manualRain) rain_ = SumText(rain);
    other_ = SumText(other);
}

// True only when every selected period lies on the first one's line, has positive days, and the
// set forms an unbroken run among that line's periods with days; duplicates count once. Positions
// 2, 3 and 4 pass (4 − 2 + 1 = 3 values), while 1 and 3 fail.
bool TPeriodAdjustForm::SelectionAdjustable(TScheduleModel& model, const std::vector<TDtObj*>& selected) {
    if (selected.empty() || !selected.front() || !selected.front()->line) return false;
    TSlObj* line = selected.front()->line;
    std::vector<TDtObj*> withDays;
    for (TDtObj* p : ShownPeriods(*line, EditedSlot(model.View()), model.PeriodCount()))
        if (ReadNumber(p->days) > 0) withDays.push_back(p);
    std::vector<std::size_t> at;
    for (const TDtObj* p : selected) {
        if (!p || p->line != line) return false;
        const auto it = std::find(withDays.begin(), withDays.end(), p);
        if (it == withDays.end()) return false;
        at.push_back(static_cast<std::size_t>(it - withDays.begin()));
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at.back() - at.front() + 1 == at.size();
}

bool TPeriodAdjustForm::Apply(IPrompt& prompt) {
    const Split split = SplitValues();
    if (split.count <= 0) {
        prompt.Warn("期間数を指定してください。");
        return false;
    }
    // The parts must average at least half a day: 1 day over 3 parts (0.33) is refused.
    if (ReadNumber(Text(TAdjustField::Days)) / split.count < 0.5) {
        prompt.Warn("１期間当りの日数は0.5以上となるように調整してください。");
        return false;
    }
    // This is also reached on a second Apply, because a successful Apply empties chosen_.
    if (chosen_.empty()) return false;
    columnsBefore_ = model_.PeriodCount();
    // Synchronising first makes each period's successors mirror the predecessors that point at it.
    // Detach relies on this to find and remove every incoming reference.
    SyncLinks(model_);
    const auto periods = ShownPeriods(line_, calc_.Edited(), columnsBefore_);
    // The successors of the periods that stay, before the links are taken apart.
    std::vector<std::pair<Ref, std::vector<Ref>>> keptSuccessors;
    // Periods that are not replaced remember their successors by old number, so Relink can restore
    // those links after renumbering. When all periods are replaced, nothing is kept.
    for (const TDtObj* p : periods) {
        if (allPeriods_ || IsChosen({line_.number, p->number})) continue;
        std::vector<Ref> successors;
        for (const auto& end : p->successors)
            successors.push_back({end->line, end->period});
        keptSuccessors.emplace_back(Ref{line_.number, p->number}, std::move(successors));
    }
    Detach(periods);
    std::int32_t firstNew = 0;
    const auto added = Replace(split, firstNew);
    // Columns grow only when the parts outnumber the chosen periods: 5 columns, 2 chosen periods
    // and 4 parts give 7.
    const std::int32_t columns = std::max(columnsBefore_, columnsBefore_ + split.count - ChosenCount());
    if (columns > columnsBefore_) {
        const Slot slot = calc_.Edited();
        for (TSlObj* row : model_.Rows())
            for (std::int32_t n = columnsBefore_ + 1; n <= columns; ++n)
                row->Variant(slot).periods.FindPeriod(n, true);
        model_.SetPeriodCount(columns);
    }
    Relink(added, keptSuccessors);
    DropEmptyColumns(added);
    chosen_.clear();
    model_.SetModified(true);
    return true;
}

// Takes the periods out of every link that mirrors them; references to missing periods go too.
void TPeriodAdjustForm::Detach(const std::vector<TDtObj*>& periods) {
    for (TDtObj* x : periods) {
        const std::int32_t line = LineNumber(*x);
        // Incoming references are removed at their other end, and references to periods that no
        // longer exist are dropped here. A period's own live predecessors stay, so a kept period
        // keeps its outside predecessors.
        for (int i = x->predecessors.Count() - 1; i >= 0; --i) {
            const TPaObj& end = *x->predecessors.Item(i);
            if (TDtObj* q = FindLinkedPeriod(model_, end.line, end.period))
                RemoveEnd(q->successors, line, x->number);
            else
                x->predecessors.Delete(i);
        }
        for (int i = x->successors.Count() - 1; i >= 0; --i) {
            const TPaObj& end = *x->successors.Item(i);
            if (TDtObj* q = FindLinkedPeriod(model_, end.line, end.period))
                RemoveEnd(q->predecessors, line, x->number);
            else
                x->successors.Delete(i);
        }
    }
    for (TDtObj* x : periods)
        x->successors.Clear(); // rebuilt from the predecessors by the synchronisation afterwards
}

// Removes the replaced periods, puts the new ones where the first of them stood and numbers the
// line's periods 1, 2, … in list order.
std::vector<TDtObj*> TPeriodAdjustForm::Replace(const Split& split, std::int32_t& firstNew) {
    TDspDtList& list = line_.Variant(calc_.Edited()).periods;
    // Periods beyond the columns are neither shown nor written; they would collide with the new
    // numbers.
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list.Item(i)->number > columnsBefore_ || list.Item(i)->number < 1) list.Delete(i);
    // insertAt is the list index of the first replaced period (0 when all are replaced); the new
    // parts take the numbers from there.
    int insertAt = allPeriods_ ? 0 : -1;
    std::vector<std::int32_t> removedNumbers;
    for (int i = 0; i < list.Count(); ++i) {
        const TDtObj& p = *list.Item(i);
        if (allPeriods_ || IsChosen({line_.number, p.number})) {
            if (insertAt < 0) insertAt = i;
            removedNumbers.push_back(p.number);
        }
    }
    for (int i = list.Count() - 1; i >= 0; --i)
        if (std::find(removedNumbers.begin(), removedNumbers.end(), list.Item(i)->number) !=
            removedNumbers.end())
            list.Delete(i);
    renumbered_.clear();
    for (int i = 0; i < list.Count(); ++i) {
        TDtObj& p = *list.Item(i);
        // Periods before the insertion point keep their positions, and those after it move past
        // the new parts. With periods 1 to 5 and periods 2 and 3 replaced by 4 parts, period 1
        // stays 1, 4 becomes 6, 5 becomes 7, and the parts are numbered 2 to 5.
        const std::int32_t number = i < insertAt ? i + 1 : i + 1 + split.count;
        // Only changed numbers are recorded; Mapped returns any other reference unchanged.
        if (number != p.number) renumbered_[{line_.number, p.number}] = number;
        p.number = number;
    }
    firstNew = insertAt + 1;
    std::vector<TDtObj*> added;
    for (int i = 0; i < split.count; ++i) {
        auto p = std::make_unique<TDtObj>();
        p->line = &line_;
        p->number = firstNew + i;
        p->start = Text(TAdjustField::Start);
        p->days = split.days;
        p->added = split.added;
        p->crews = split.crews;
        // Only the first part inherits the merged link point and link days. Later parts get link
        // point 1 and the interval as link days.
        p->linkPoint = i == 0 ? merged_.linkPoint : 1;
        p->linkDays = i == 0 ? merged_.linkDays : BoundedDays(ReadInteger(Text(TAdjustField::Interval)));
        added.push_back(&list.Add(std::move(p)));
    }
    // Sorting restores number order, because the parts were appended at the end of the list.
    list.Sort([](const TDtObj& a, const TDtObj& b) {
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    });
    return added;
}

TPeriodAdjustForm::Ref TPeriodAdjustForm::Mapped(const Ref& ref) const {
    const auto it = renumbered_.find({ref.line, ref.period});
    return it == renumbered_.end() ? ref : Ref{ref.line, it->second};
}

void TPeriodAdjustForm::Relink(const std::vector<TDtObj*>& added,
                               const std::vector<std::pair<Ref, std::vector<Ref>>>& keptSuccessors) {
    // A reference counts as replaced when it names this line and either all periods or a chosen
    // one are replaced; such ends no longer exist.
    const auto replaced = [&](const Ref& ref) {
        return ref.line == line_.number && (allPeriods_ || IsChosen(ref));
    };
    const auto periodOf = [&](const Ref& ref) { return FindLinkedPeriod(model_, ref.line, ref.period); };
    // Each kept period becomes a predecessor again of its recorded successors, with both ends
    // translated to the new numbers.
    for (const auto& [kept, successors] : keptSuccessors)
        for (const Ref& s : successors)
            if (!replaced(s))
                if (TDtObj* q = periodOf(Mapped(s))) {
                    const Ref k = Mapped(kept);
                    AddEnd(q->predecessors, k.line, k.period);
                }
    if (added.empty()) return;
    TDtObj& first = *added.front();
    TDtObj& last = *added.back();
    // Outside predecessors of the chosen periods attach to the first part only. They are mapped
    // because a predecessor on this line may have been renumbered.
    for (const Ref& pred : mergedPredecessors_) {
        const Ref m = Mapped(pred);
        if (!replaced(pred)) AddEnd(first.predecessors, m.line, m.period);
    }
    for (const Ref& succ : mergedSuccessors_) {
        if (replaced(succ)) continue;
        if (TDtObj* q = periodOf(Mapped(succ))) {
            // A successor with link point 1 hangs on the last part, and any other successor on the
            // first.
            const TDtObj& from = q->linkPoint == 1 ? last : first;
            AddEnd(q->predecessors, line_.number, from.number);
        }
    }
    // The parts are chained so that each one is a predecessor of the next. Only predecessors are
    // added here, and Apply does not synchronise successors afterwards.
    for (std::size_t i = 1; i < added.size(); ++i)
        AddEnd(added[i]->predecessors, line_.number, added[i - 1]->number);
}

// Drops trailing period columns that hold no period with start, days and end on any line in any
// schedule variant. The new periods count as holding data: their ends come with the recomputation.
void TPeriodAdjustForm::DropEmptyColumns(const std::vector<TDtObj*>& added) {
    const auto holdsData = [&](std::int32_t n) {
        for (const auto& line : model_.Lines())
            for (int s = 0; s < kSlotCount; ++s)
                for (const auto& p : line->Variant(static_cast<Slot>(s)).periods)
                    if (p->number == n && (std::find(added.begin(), added.end(), p.get()) != added.end() ||
                                           (!p->start.empty() && !p->days.empty() && !p->end.empty())))
                        return true;
        return false;
    };
    // At least one column always remains. Only the last column is tested each time, so an empty
    // column that lies before a filled one stays.
    while (model_.PeriodCount() > 1 && !holdsData(model_.PeriodCount()))
        model_.SetPeriodCount(model_.PeriodCount() - 1);
}

} // namespace kivora
