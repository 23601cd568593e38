/*
 * Backs the link dialog of one period. TLinkForm keeps the field texts, the link point and the
 * predecessor list in its own state. After each change it recomputes a scratch copy of the period,
 * and it writes to the target only in Apply. Each field has its current text in texts_ and its
 * text on entry in entered_. LeaveField normalises the text and compares it with the entered one.
 * When it changed, LeaveField adjusts the dependent fields (offset, start, addition) before
 * Recompute refreshes the start, the dates, the rain, the other days and the preview. Predecessors
 * come from the chart selection or from TLinkTargetForm, and each candidate is checked against a
 * temporary list built from the form's items.
 */
#include "core/schedule/LinkForm.h"

#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"
#include "core/schedule/DayMath.h"
#include "core/schedule/LineCalc.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace kivora {
namespace {

constexpr std::string_view kCannotLink = "接続出来ません。";
// Upper bound for 接続日 in LeaveField; the lower bound there is -99.
constexpr std::int64_t kMaxLinkDays = 999; // the field holds at most three characters

std::size_t Index(TLinkField field) {
    return static_cast<std::size_t>(field);
}

// The 雨休 a period shows: in an order schedule the derived days when the line has no closure or
// weather days, the manual days otherwise; nothing in other schedules.
std::string ShownRain(const TPeriodCalc& calc, const TSlObj& line, const TDtObj& period) {
    if (!IsOrderMode(calc.View())) return {};
    const TTlObj& v = line.Variant(calc.Edited());
    // The sum is truncated before the test: closure 0.5 plus weather 0.3 gives 0, so the derived
    // days are shown.
    const double m = std::trunc(ReadNumber(v.rainClosure) + ReadNumber(v.rainWeather));
    return m == 0 ? period.rainDays : period.rainMark;
}

// Puts a working predecessor list into a period for the time of a check and takes it out again.
class TemporaryPredecessors {
public:
    // Saves each current end with its set flag, then replaces the list with the form's items; the
    // destructor clears that list and restores the saved ends, whichever way the check is left.
    TemporaryPredecessors(TDtObj& period, const std::vector<TLinkItem>& items) : period_(period) {
        for (const auto& end : period.predecessors)
            saved_.push_back({end->set, end->line, end->period});
        period.predecessors.Clear();
        for (const auto& item : items)
            period.predecessors.AddEnd(item.line, item.period);
    }
    ~TemporaryPredecessors() {
        period_.predecessors.Clear();
        for (const auto& end : saved_)
            period_.predecessors.AddEnd(end.line, end.period, end.set);
    }
    TemporaryPredecessors(const TemporaryPredecessors&) = delete;
    TemporaryPredecessors& operator=(const TemporaryPredecessors&) = delete;

private:
    TDtObj& period_;
    std::vector<TPaObj> saved_;
};

} // namespace

TLinkForm::TLinkForm(TScheduleModel& model, TPeriodCalc& calc, TDtObj& target)
    : model_(model), calc_(calc), target_(target), scratch_(calc, *target.line, target) {
    // Only ends whose line is found and is a schedule line are listed; since Apply rebuilds the
    // list from items_, the other ends are dropped on Apply.
    for (const auto& end : target.predecessors)
        if (TSlObj* line = model.FindLine(end->line); IsScheduleLine(line)) AddItem(end->line, end->period);
    Priority = target.priority != 0;
    // A period without predecessors starts from "the day after the end" when one is added.
    linkPoint_ = items_.empty() ? 1 : (target.linkPoint == 0 ? 0 : 1);
    // Without predecessors the offset starts at 1, matching the link point 1 chosen above.
    Mutable(TLinkField::LinkDays) = WriteInteger(items_.empty() ? 1 : target.linkDays);
    Mutable(TLinkField::Start) = target.start;
    Mutable(TLinkField::Days) = target.days;
    Mutable(TLinkField::Added) = target.added;
    Mutable(TLinkField::Crews) = target.crews;
    selected_ = items_.empty() ? -1 : 0;
    Recompute();
    // Taken after Recompute, so the first LeaveField compares against the derived texts, not the
    // stored ones.
    entered_ = texts_;
}

bool TLinkForm::AddChartSelection(IPrompt& prompt, const std::vector<TDtObj*>& selected) {
    for (TDtObj* period : selected) {
        if (!period) continue;
        const std::int32_t line = period->line ? period->line->number : 0;
        const bool listed = std::any_of(items_.begin(), items_.end(), [&](const TLinkItem& item) {
            return item.line == line && item.period == period->number;
        });
        if (listed) continue;
        // Stops at the first refused candidate; candidates added before it stay in the list.
        if (!AddPredecessor(prompt, *period, LinkSource::Chart)) return false;
    }
    return true;
}

const std::string& TLinkForm::Text(TLinkField field) const {
    return texts_[Index(field)];
}

std::string& TLinkForm::Mutable(TLinkField field) {
    return texts_[Index(field)];
}

void TLinkForm::SetLinkPoint(int point) {
    // Any nonzero point is taken as 1.
    point = point == 0 ? 0 : 1;
    if (point == linkPoint_) return;
    linkPoint_ = point;
    // A changed point resets the offset to its default (1 after the end, 0 otherwise) and records
    // it as entered, so leaving the offset field later does not treat the reset as a typed change.
    Mutable(TLinkField::LinkDays) = point == 1 ? "1" : "0";
    entered_[Index(TLinkField::LinkDays)] = Text(TLinkField::LinkDays);
    Recompute();
}

void TLinkForm::EnterField(TLinkField field) {
    // Called on focus; LeaveField needs this snapshot to tell whether the field changed.
    entered_[Index(field)] = Text(field);
}

void TLinkForm::LeaveField(TLinkField field) {
    std::string& text = Mutable(field);
    const std::string before = entered_[Index(field)];
    switch (field) {
    case TLinkField::Start:
        text = NormalizePeriodField(TPeriodField::Start, text);
        break;
    case TLinkField::Days:
        text = NormalizePeriodField(TPeriodField::Days, text);
        break;
    case TLinkField::Added:
        text = NormalizePeriodField(TPeriodField::Added, text);
        break;
    case TLinkField::Crews:
        text = NormalizePeriodField(TPeriodField::Crews, text);
        break;
    case TLinkField::LinkDays:
        // Example: "１０００" is read half-width as 1000 and clamped to 999; "-150" becomes -99.
        text = WriteInteger(std::clamp<std::int64_t>(ReadInteger(ToHalfWidth(text)), -99, kMaxLinkDays));
        break;
    case TLinkField::StartDate:
    case TLinkField::EndDate:
        break;
    }
    // An unchanged text (after normalisation) triggers no recomputation and leaves entered_ as it
    // was.
    if (text == before) return;
    switch (field) {
    case TLinkField::Start:
        // The offset absorbs the change, so that the typed start stays.
        if (HasPredecessors()) {
            // Example: with offset 1, a start typed as 13 over 10 gives delta 3 and offset 4.
            const std::int64_t delta = ReadInteger(text) - ReadInteger(before);
            Mutable(TLinkField::LinkDays) = WriteInteger(ReadInteger(Text(TLinkField::LinkDays)) + delta);
        }
        break;
    case TLinkField::StartDate:
        ApplyStartDate();
        break;
    case TLinkField::EndDate:
        ApplyEndDate();
        break;
    default:
        break; // the start is derived again (a changed 接続日 moves it with the offset)
    }
    Recompute();
    // Recorded after Recompute, so the next comparison uses the normalised, derived text.
    entered_[Index(field)] = Text(field);
}

void TLinkForm::ApplyStartDate() {
    const auto day = DayOfShownText(calc_.Base(), Text(TLinkField::StartDate));
    if (!day) {
        // An unreadable date puts the entered text back; LeaveField still recomputes, which
        // rewrites the date texts from the start.
        Mutable(TLinkField::StartDate) = entered_[Index(TLinkField::StartDate)];
        return;
    }
    // The delta is measured against the current start, and the offset moves by the same amount, as
    // in the Start case.
    const std::int64_t delta = *day - ReadInteger(Text(TLinkField::Start));
    Mutable(TLinkField::Start) = WriteInteger(*day);
    if (HasPredecessors())
        Mutable(TLinkField::LinkDays) = WriteInteger(ReadInteger(Text(TLinkField::LinkDays)) + delta);
}

// 加算 so that the period ends on the typed date. With a laid period the addition moves by the days
// between its end and the typed one, so every part of the laying (日補, 雨休, 他) is counted as the
// computation counts it; a few rounds settle the suppressed days the shift runs into.
void TLinkForm::ApplyEndDate() {
    const auto end = DayOfShownText(calc_.Base(), Text(TLinkField::EndDate));
    const TDtObj& p = scratch_.Period();
    if (end && !p.start.empty() && !p.end.empty()) {
        std::int64_t added = ReadInteger(Text(TLinkField::Added));
        // Each round adds the remaining gap between the typed and the computed end. Example:
        // computed end 20, typed 23, added 0 gives added 3. If suppressed days then push the end
        // to 24, the next round gives added 2. At most four rounds run, and each clamps to
        // ±kMaxDayNumber.
        for (int round = 0; round < 4 && !p.end.empty(); ++round) {
            const std::int64_t shift = *end - ReadInteger(p.end);
            if (shift == 0) break;
            added = std::clamp<std::int64_t>(added + shift, -kMaxDayNumber, kMaxDayNumber);
            // A zero addition is stored as an empty text.
            Mutable(TLinkField::Added) = added == 0 ? std::string{} : WriteInteger(added);
            Recompute();
        }
        return;
    }
    const std::string& start = p.start;
    // Without a laid period the addition comes from a closed formula; the length counts both ends,
    // so days 11 to 20 give 10.
    const double length = (end && !start.empty()) ? static_cast<double>(*end - ReadInteger(start) + 1) : 0.0;
    const double days = ReadNumber(Text(TLinkField::Days));
    const double other = ReadNumber(other_);
    double added;
    if (IsOrderMode(calc_.View())) {
        // An empty or non-positive 班数 counts as 1. Example: length 10, days 6, rain 2, crews 2 and
        // other 1 give 10 - ceil(8/2) - 1 = 5.
        const double crews = std::max<double>(1, static_cast<double>(ReadInteger(Text(TLinkField::Crews))));
        added = length - CeilWhole((days + ReadNumber(rain_)) / crews) - other;
    } else {
        added = length - CeilWhole(days) - other;
    }
    Mutable(TLinkField::Added) = added == 0 ? std::string{} : NumberText(added);
}

bool TLinkForm::Editable(TLinkField field) const {
    switch (field) {
    case TLinkField::Start:
    case TLinkField::Days:
    case TLinkField::Added:
    case TLinkField::Crews:
        // Date mode and the number fields exclude each other; the offset is editable only while
        // predecessors are listed.
        return !dateMode_;
    case TLinkField::LinkDays:
        return HasPredecessors();
    case TLinkField::StartDate:
    case TLinkField::EndDate:
        return dateMode_;
    }
    return false;
}

void TLinkForm::Recompute() {
    TDtObj& p = scratch_.Period();
    p.start = Text(TLinkField::Start);
    p.days = Text(TLinkField::Days);
    p.added = Text(TLinkField::Added);
    p.crews = Text(TLinkField::Crews);
    p.linkPoint = linkPoint_;
    p.linkDays = BoundedDays(ReadInteger(Text(TLinkField::LinkDays)));
    // The scratch predecessor list is rebuilt from items_ on every call, so additions and
    // deletions reach the preview without touching the target.
    p.predecessors.Clear();
    for (const auto& item : items_)
        p.predecessors.AddEnd(item.line, item.period);
    const std::string crews = p.crews;
    scratch_.Recalc();
    p.crews = crews; // the preview takes an empty 班数 as 1 without writing it into the field
    // The start is overwritten by the derived one, which is why a typed start needs the offset
    // change in LeaveField to stay.
    Mutable(TLinkField::Start) = p.start;
    Mutable(TLinkField::StartDate) = DayShownText(calc_.Base(), p.start);
    Mutable(TLinkField::EndDate) = DayShownText(calc_.Base(), p.end);
    // Uses the target's line, because the scratch period stands for the target.
    rain_ = ShownRain(calc_, *target_.line, p);
    other_ = p.otherDays;
    preview_ = PeriodRangeText(target_.number, p.start, p.end);
}

std::string TLinkForm::LineDetail() const {
    return target_.line->node ? target_.line->node->name : std::string{};
}

std::string TLinkForm::LineGrade() const {
    return target_.line->node ? target_.line->node->grade : std::string{};
}

std::string TLinkForm::LineQuantity() const {
    const TSlObj& line = *target_.line;
    const std::string& quantity = line.Variant(calc_.Edited()).quantity;
    if (quantity.empty()) return {};
    // An empty quantity shows nothing; otherwise the unit follows the rounded text.
    return QuantityDisplayText(line, quantity) + (line.node ? line.node->unit : std::string{});
}

TLinkDetails TLinkForm::Details(int index) const {
    TLinkDetails d;
    // An index out of range, or a line or node that is missing, gives default details.
    if (index < 0 || index >= static_cast<int>(items_.size())) return d;
    const TLinkItem& item = items_[static_cast<std::size_t>(index)];
    TSlObj* line = model_.FindLine(item.line);
    if (!line || !line->node) return d;
    // Levels 2, 3 and 4 of the tree give the work type, kind and detail names.
    d.workType = NameAtLevel(line->node, 2);
    d.kind = NameAtLevel(line->node, 3);
    d.detail = NameAtLevel(line->node, 4);
    d.grade = line->node->grade;
    d.unit = line->node->unit;
    const std::string& quantity = line->Variant(calc_.Edited()).quantity;
    if (!quantity.empty()) d.quantity = QuantityDisplayText(*line, quantity);
    if (const TDtObj* p = calc_.FindPeriod(item.line, item.period))
        d.range = PeriodRangeText(item.period, p->start, p->end);
    else
        d.range = PeriodRangeText(item.period, "", "");
    return d;
}

void TLinkForm::AddItem(std::int32_t line, std::int32_t period) {
    TSlObj* found = model_.FindLine(line);
    // The name is used in the deletion question; it is empty when the line or its node is missing.
    items_.push_back({line, period, found && found->node ? found->node->Text() : std::string{}});
}

bool TLinkForm::Check(IPrompt& prompt, TDtObj& candidate, LinkSource source) {
    // During the check the target's predecessors are the form's current items, not the stored
    // ones.
    TemporaryPredecessors working(target_, items_);
    return CheckNewPredecessor(model_, prompt, target_, candidate, source);
}

bool TLinkForm::AddPredecessor(IPrompt& prompt, TDtObj& candidate, LinkSource source) {
    if (!Check(prompt, candidate, source)) return false;
    AddItem(candidate.line ? candidate.line->number : 0, candidate.number);
    // The new item becomes the selection, and entered_ is reset to the recomputed texts.
    selected_ = static_cast<int>(items_.size()) - 1;
    Recompute();
    entered_ = texts_;
    return true;
}

bool TLinkForm::DeleteSelected(IPrompt& prompt) {
    if (selected_ < 0 || selected_ >= static_cast<int>(items_.size())) return false;
    const auto at = items_.begin() + selected_;
    // No is the default answer; only an explicit Yes deletes.
    if (prompt.Ask(fmt::format("{}を削除してもよろしいですか？", at->name), Answer::No) != Answer::Yes)
        return false;
    items_.erase(at);
    // The selection keeps its index, moves to the last item when the end was deleted, and becomes
    // -1 when the list empties.
    selected_ = std::min(selected_, static_cast<int>(items_.size()) - 1);
    Recompute();
    entered_ = texts_;
    return true;
}

void TLinkForm::Apply() {
    target_.priority = Priority ? 1 : 0;
    target_.linkPoint = linkPoint_;
    target_.linkDays = BoundedDays(ReadInteger(Text(TLinkField::LinkDays)));
    // The date fields are not stored; their effect is already in the start and the addition.
    target_.start = Text(TLinkField::Start);
    target_.days = Text(TLinkField::Days);
    target_.added = Text(TLinkField::Added);
    target_.crews = Text(TLinkField::Crews);
    target_.predecessors.Clear();
    for (const auto& item : items_)
        target_.predecessors.AddEnd(item.line, item.period);
}

void TLinkForm::Cancel() {
    // Only the bar mark is reset, because form edits reach the target only through Apply.
    target_.barMark = 0;
}

// --- the link-target selection ---

TLinkTargetForm::TLinkTargetForm(TLinkForm& link) : link_(link) {
    Rebuild();
}

void TLinkTargetForm::Rebuild() {
    nodes_.clear();
    initial_ = -1;
    TScheduleModel& model = link_.Model();
    for (const TTrObj* node : model.Tree().InOrder()) {
        // Only levels 2 to 4 are listed; a level-4 node needs a schedule line whose node is that
        // same node.
        if (node->level < 2 || node->level > 4) continue;
        TSlObj* line = nullptr;
        if (node->level == 4) {
            line = model.FindLine(node->number);
            if (!IsScheduleLine(line) || line->node != node) continue;
        }
        // initial_ is the index of the target's own line, or -1 when it is not listed.
        if (line && line == link_.Target().line) initial_ = static_cast<int>(nodes_.size());
        // The depth counts the ancestors the tree shows (levels 2 and 3): a detail line without
        // them stands at the top.
        int depth = 0;
        for (const TTrObj* up = node->parent; up; up = up->parent)
            if (up->level >= 2 && up->level <= 3) ++depth;
        nodes_.push_back({node, depth, line});
    }
}

std::vector<TDtObj*> TLinkTargetForm::Periods(int node) const {
    std::vector<TDtObj*> out;
    if (node < 0 || node >= static_cast<int>(nodes_.size())) return out;
    const TSlObj* line = nodes_[static_cast<std::size_t>(node)].line;
    // Nodes of levels 2 and 3 have no line and so no periods.
    if (!line) return out;
    TPeriodCalc& calc = link_.Calc();
    for (std::int32_t n = 1; n <= calc.PeriodCount(); ++n)
        if (TDtObj* p = calc.FindPeriod(line->number, n)) out.push_back(p);
    return out;
}

std::vector<std::string> TLinkTargetForm::PeriodTexts(int node) const {
    std::vector<std::string> out;
    for (const TDtObj* p : Periods(node)) {
        // Example text: "期間2 [5日～12日]"; a missing side stays blank inside the brackets.
        std::string text = fmt::format("期間{}", p->number);
        if (!p->start.empty() || !p->end.empty())
            text += fmt::format(" [{}～{}]", p->start.empty() ? "" : p->start + "日",
                                p->end.empty() ? "" : p->end + "日");
        out.push_back(std::move(text));
    }
    return out;
}

int TLinkTargetForm::Find(IPrompt& prompt, std::string_view what, int from, bool forward,
                          bool matchCase) const {
    const std::string needle = matchCase ? std::string(what) : ToLower(what);
    const int n = static_cast<int>(nodes_.size());
    const int step = forward ? 1 : -1;
    // The search starts after from and runs in one direction without wrapping; from -1 going
    // forward starts at the first node.
    for (int i = from + step; i >= 0 && i < n; i += step) {
        const std::string text = nodes_[static_cast<std::size_t>(i)].node->Text();
        // Without case matching, both the needle and the node text are lowered.
        if ((matchCase ? text : ToLower(text)).find(needle) != std::string::npos) return i;
    }
    prompt.Inform(fmt::format("\"{}\" が見つかりません。", what));
    return -1;
}

bool TLinkTargetForm::Choose(IPrompt& prompt, int node, int periodIndex) {
    const auto periods = Periods(node);
    // An index out of range, including a node without periods, is refused with kCannotLink.
    if (periodIndex < 0 || periodIndex >= static_cast<int>(periods.size())) {
        prompt.Inform(kCannotLink);
        return false;
    }
    return link_.AddPredecessor(prompt, *periods[static_cast<std::size_t>(periodIndex)], LinkSource::Dialog);
}

} // namespace kivora
