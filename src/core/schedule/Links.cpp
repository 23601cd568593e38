#include "core/schedule/Links.h"

#include "core/common/NumberText.h"
#include "core/schedule/ScheduleModel.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace kivora {
namespace {

constexpr std::string_view kAskCriticalPath =
    "クリティカルパス計算を行いますか？\r\n(既存の工程設定は削除されます。)";
constexpr std::string_view kAskUnscheduled =
    "接続先の工程は、まだ日程が決定されていません。\r\n接続してよろしいですか？";
constexpr std::string_view kCannotLink = "接続出来ません。";

std::int32_t LineOf(const TDtObj& p) {
    return p.line ? p.line->number : 0;
}

bool Lists(const TPaList& list, const TDtObj& p) {
    const std::int32_t line = LineOf(p);
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& end) { return end->line == line && end->period == p.number; });
}

void Remove(TPaList& list, const TDtObj& p) {
    const std::int32_t line = LineOf(p);
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list.Item(i)->line == line && list.Item(i)->period == p.number) list.Delete(i);
}

// Every period of the edited variant within the period columns, in sheet order.
std::vector<TDtObj*> AllPeriods(TScheduleModel& model) {
    std::vector<TDtObj*> out;
    const Slot slot = EditedSlot(model.View());
    for (TSlObj* line : model.Rows())
        for (const auto& p : line->Variant(slot).periods)
            if (p->number <= model.PeriodCount()) out.push_back(p.get());
    return out;
}

// The schedule line a reference names, when the line still exists and the period number lies
// within the period columns; otherwise the reference dangles. A period of that line may still hold
// no data in the edited variant (a 実施 schedule without the predecessor's 実施 data): such a link
// is no dangling reference and stays for when the period gets data.
TSlObj* LinkedLine(TScheduleModel& model, std::int32_t line, std::int32_t number) {
    if (number < 1 || number > model.PeriodCount()) return nullptr;
    TSlObj* found = model.FindLine(line);
    return found && IsScheduleLine(found) ? found : nullptr;
}

// Step 1 of the synchronisation: every existing predecessor lists the period as a successor;
// dangling references are deleted.
void SyncPredecessors(TScheduleModel& model, TDtObj& p) {
    for (int i = 0; i < p.predecessors.Count();) {
        const TPaObj& end = *p.predecessors.Item(i);
        TDtObj* q = FindLinkedPeriod(model, end.line, end.period);
        if (!q) {
            if (!LinkedLine(model, end.line, end.period))
                p.predecessors.Delete(i);
            else
                ++i;
            continue;
        }
        if (!Lists(q->successors, p)) q->successors.AddEnd(LineOf(p), p.number);
        ++i;
    }
}

// Keeps a successor reference of q only where that successor lists q as a predecessor.
void SyncSuccessors(TScheduleModel& model, TDtObj& q) {
    for (int i = 0; i < q.successors.Count();) {
        const TPaObj& end = *q.successors.Item(i);
        const TDtObj* s = FindLinkedPeriod(model, end.line, end.period);
        if (s && Lists(s->predecessors, q))
            ++i;
        else
            q.successors.Delete(i);
    }
}

// Whether walking the predecessors from the starts reaches target (self-references skipped).
bool Reaches(TScheduleModel& model, std::vector<TDtObj*> stack, const TDtObj& target) {
    std::unordered_set<const TDtObj*> seen;
    while (!stack.empty()) {
        TDtObj* p = stack.back();
        stack.pop_back();
        if (p == &target) return true;
        if (!seen.insert(p).second) continue;
        for (const auto& end : p->predecessors) {
            TDtObj* q = FindLinkedPeriod(model, end->line, end->period);
            if (q && q != p) stack.push_back(q);
        }
    }
    return false;
}

} // namespace

TDtObj* FindLinkedPeriod(TScheduleModel& model, std::int32_t line, std::int32_t number) {
    TSlObj* found = LinkedLine(model, line, number);
    return found ? found->Variant(EditedSlot(model.View())).periods.FindPeriod(number, false) : nullptr;
}

void SyncLinks(TScheduleModel& model, TDtObj* period) {
    if (period) {
        SyncPredecessors(model, *period);
        for (TDtObj* q : AllPeriods(model))
            if (!Lists(period->predecessors, *q)) Remove(q->successors, *period);
        return;
    }
    const auto all = AllPeriods(model);
    for (TDtObj* p : all)
        SyncPredecessors(model, *p);
    for (TDtObj* q : all)
        SyncSuccessors(model, *q);
}

// A period checked under an earlier root has a cycle-free set of predecessors that later cuts can
// only shrink, so the marks are kept across roots: the references cut are the same as when every
// root starts afresh, and a long schedule is walked once instead of once per period.
int CutCycles(TScheduleModel& model) {
    const auto all = AllPeriods(model);
    for (TDtObj* p : all) {
        p->checked = 0;
        p->visitCount = 0;
    }
    struct Frame {
        TDtObj* period;
        int next;
    };
    int cut = 0;
    for (TDtObj* root : all) {
        if (root->checked) continue;
        std::vector<Frame> stack{{root, 0}};
        root->visitCount = 1;
        while (!stack.empty()) {
            Frame& top = stack.back();
            TDtObj& p = *top.period;
            if (top.next >= p.predecessors.Count()) {
                p.checked = 1;
                p.visitCount = 0;
                stack.pop_back();
                continue;
            }
            const TPaObj& end = *p.predecessors.Item(top.next);
            TDtObj* q = FindLinkedPeriod(model, end.line, end.period);
            if (q && q->visitCount && q != &p) {
                p.predecessors.Delete(top.next);
                ++cut;
                continue;
            }
            ++top.next;
            if (q && q != &p && !q->checked) {
                q->visitCount = 1;
                stack.push_back({q, 0});
            }
        }
    }
    return cut;
}

bool CheckNewPredecessor(TScheduleModel& model, IPrompt& prompt, const TDtObj& period,
                         const TDtObj& candidate, LinkSource source) {
    if (&period == &candidate) {
        prompt.Inform(source == LinkSource::Dialog ? "他の期間を選択してください。"
                                                   : "自作業は選択出来ません。");
        return false;
    }
    if (Lists(period.predecessors, candidate)) {
        prompt.Inform("その項目は既に選択されています。");
        return false;
    }
    if (ReadInteger(candidate.end) <= 0 && prompt.Ask(kAskUnscheduled, Answer::Yes) != Answer::Yes) {
        if (source == LinkSource::Chart) prompt.Inform(kCannotLink);
        return false;
    }
    std::vector<TDtObj*> starts{const_cast<TDtObj*>(&candidate)};
    for (const auto& end : period.predecessors) {
        TDtObj* q = FindLinkedPeriod(model, end->line, end->period);
        if (q && q != &period) starts.push_back(q);
    }
    if (Reaches(model, std::move(starts), period)) {
        prompt.Inform("その作業は先行作業で選択されています。");
        return false;
    }
    return true;
}

bool AddPredecessors(TScheduleModel& model, IPrompt& prompt, TDtObj& period,
                     const std::vector<TDtObj*>& candidates, LinkSource source) {
    if (candidates.empty()) {
        prompt.Inform(kCannotLink);
        return false;
    }
    for (TDtObj* c : candidates) {
        if (!c || !CheckNewPredecessor(model, prompt, period, *c, source)) return false;
        period.predecessors.AddEnd(LineOf(*c), c->number);
        SyncLinks(model, &period);
        model.SetModified(true);
    }
    return true;
}

void PrepareLinkDialog(TDtObj& period) {
    if (!period.predecessors.Empty()) return;
    period.linkPoint = 1;
    period.linkDays = 1;
}

bool RunCriticalPath(TScheduleModel& model, IPrompt& prompt, const TCriticalPathOptions& options) {
    if (prompt.Ask(kAskCriticalPath, Answer::No) != Answer::Yes) return false;
    const auto all = AllPeriods(model);
    if (options.resetStarts)
        for (TDtObj* p : all)
            if (!p->startStandard.empty() && p->startStandard != "*") p->start = p->startStandard;

    std::map<std::int64_t, std::vector<TDtObj*>> groups;
    for (TDtObj* p : all)
        if (const std::int64_t n = ReadInteger(p->critical); n > 0) groups[n].push_back(p);
    // A chain head is the first number of a run of consecutive numbers.
    for (TDtObj* p : all) {
        const std::int64_t n = ReadInteger(p->critical);
        if (n <= 0 && !options.clearAllLinks) continue;
        p->successors.Clear();
        const bool head = n > 0 && !groups.contains(n - 1);
        if (!head || options.clearAllLinks) p->predecessors.Clear();
    }
    for (const auto& [n, group] : groups) {
        const auto next = groups.find(n + 1);
        if (next == groups.end()) continue;
        for (TDtObj* b : next->second) {
            b->linkPoint = 1;
            b->linkDays = 1;
            for (TDtObj* a : group) {
                if (!Lists(b->predecessors, *a)) b->predecessors.AddEnd(LineOf(*a), a->number);
                if (!Lists(a->successors, *b)) a->successors.AddEnd(LineOf(*b), b->number);
            }
        }
    }
    CutCycles(model);
    SyncLinks(model);
    model.SetModified(true);
    return true;
}

namespace {

// The latest end reached from a period by following its successors, the period's own included.
std::int64_t ReachedEnd(TScheduleModel& model, TDtObj& from,
                        std::unordered_map<const TDtObj*, std::int64_t>& memo) {
    if (const auto it = memo.find(&from); it != memo.end()) return it->second;
    std::int64_t best = ReadInteger(from.end);
    std::vector<TDtObj*> stack{&from};
    std::unordered_set<const TDtObj*> seen{&from};
    while (!stack.empty()) {
        TDtObj* p = stack.back();
        stack.pop_back();
        best = std::max(best, ReadInteger(p->end));
        for (const auto& end : p->successors) {
            TDtObj* s = FindLinkedPeriod(model, end->line, end->period);
            if (s && seen.insert(s).second) stack.push_back(s);
        }
    }
    memo[&from] = best;
    return best;
}

} // namespace

std::vector<TDtObj*> ChainFrom(TScheduleModel& model, TDtObj& first) {
    std::vector<TDtObj*> chain{&first};
    std::unordered_set<const TDtObj*> used{&first};
    std::unordered_map<const TDtObj*, std::int64_t> memo;
    for (TDtObj* current = &first;;) {
        TDtObj* best = nullptr;
        auto key = [&](TDtObj* p) {
            return std::tuple(p->priority != 0, ReachedEnd(model, *p, memo), ReadInteger(p->end),
                              p->line ? p->line->sheetRow : 0);
        };
        for (const auto& end : current->successors) {
            TDtObj* s = FindLinkedPeriod(model, end->line, end->period);
            if (!s || used.contains(s)) continue;
            if (!best || key(s) > key(best)) best = s;
        }
        if (!best) break;
        used.insert(best);
        chain.push_back(best);
        current = best;
    }
    return chain;
}

} // namespace kivora
