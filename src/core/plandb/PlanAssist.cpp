#include "core/plandb/PlanAssist.h"

#include "core/calendar/DateReader.h"
#include "core/document/ScheduleSchema.h"
#include "core/plandb/AssistLines.h"
#include "core/schedule/Links.h"

#include <fmt/format.h>
#include <map>
#include <unordered_map>
#include <utility>

namespace kivora {
namespace {

// A group's key: a site number (0 where the site does not count) and a name path.
using TGroupKey = std::pair<std::int32_t, TNamePath>;

template <class Member> using TGroups = std::map<TGroupKey, std::vector<Member*>>;

TNamePath WithoutLevel1(TNamePath path) {
    path[0].clear();
    return path;
}

template <class Member>
const std::vector<Member*>* FindGroup(const TGroups<Member>& groups, const TGroupKey& key) {
    const auto it = groups.find(key);
    return it == groups.end() ? nullptr : &it->second;
}

// Each line's started periods follow one another: the day after the previous one ends.
void ChainPeriods(TScheduleModel& model, const std::vector<TSlObj*>& lines) {
    for (TSlObj* line : lines) {
        TDtObj* previous = nullptr;
        for (TDtObj* p : StartedPeriods(model, *line)) {
            p->priority = 0;
            p->linkPoint = 1;
            p->linkDays = 1;
            if (previous) p->predecessors.AddEnd(line->number, previous->number);
            previous = p;
        }
    }
}

// The occurrence number of every line among the lines of its name path, by line number.
using TOccurrences = std::unordered_map<std::int32_t, std::int32_t>;

// Whether the row may link line x from line y. A row that names one path twice joins two lines
// of that path: the one of its occurrence number dMySeq follows the one of dLnkSeq, and equal
// numbers are a line's own periods, which the chain joins already. Linking every such line to
// every other would close cycles through their chains, and cutting them broke a line's chain.
bool RowJoins(const TtPDItem& row, const TSlObj& x, const TSlObj& y, const TOccurrences& occurrences) {
    if (y.number == x.number) return false;
    if (row.myName != row.lnkName) return true;
    return occurrences.at(x.number) == row.dMySeq && occurrences.at(y.number) == row.dLnkSeq;
}

// Every line of group takes, on its first started period, a period of every other line of
// predecessors: the last started one when the row links from the end, else the first.
void Link(TScheduleModel& model, const TtPDItem& row, const std::vector<TSlObj*>& predecessors,
          const std::vector<TSlObj*>& group, const TOccurrences& occurrences) {
    const TLinkSettings settings{row.dPTop != 0, static_cast<std::int32_t>(row.dPKbm),
                                 static_cast<std::int32_t>(row.dPDay)};
    for (TSlObj* x : group) {
        const auto own = StartedPeriods(model, *x);
        for (TSlObj* y : predecessors) {
            if (!RowJoins(row, *x, *y, occurrences)) continue;
            const auto theirs = StartedPeriods(model, *y);
            if (theirs.empty() || own.empty()) continue;
            AddPredecessor(*own.front(), row.dPKbm != 0 ? *theirs.back() : *theirs.front(), settings);
        }
    }
}

std::string ScreenDate(const std::string& stored) {
    return NormalizeDateText(stored, "", "YYYY/MM/DD");
}

} // namespace

std::optional<std::string> MissingPlanDatabase(const TAssistDbPlace& place) {
    return AssistDbProblem(place, TAssistDb::PlanAssist, "工程表アシストデータベース");
}

void ApplyPlan(TScheduleModel& model, const std::vector<TtPDItem>& rows,
               const std::function<void(int)>& step) {
    const auto report = [&](int n) {
        if (step) step(n);
    };
    TGroups<const TtPDItem> planFull, planPartial; // A, B
    for (const TtPDItem& row : rows) {
        planFull[{0, row.myName}].push_back(&row);
        planPartial[{0, WithoutLevel1(row.myName)}].push_back(&row);
    }
    report(1);

    const std::vector<TSlObj*> lines = DetailLines(model);
    TOccurrences occurrences;
    const std::vector<std::int32_t> numbers = OccurrenceNumbers(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        occurrences.emplace(lines[i]->number, numbers[i]);
    ClearAllLinks(model);
    ChainPeriods(model, lines);
    TGroups<TSlObj> bySite, byPath, byPartial; // C, D, E
    for (TSlObj* line : lines) {
        const TNamePath path = LineNamePath(*line);
        bySite[{SiteNumber(*line), path}].push_back(line);
        byPath[{0, path}].push_back(line);
        byPartial[{0, WithoutLevel1(path)}].push_back(line);
    }
    report(2);

    for (const auto& [key, group] : bySite) {
        const auto* plan = FindGroup(planFull, {0, key.second});
        if (!plan) plan = FindGroup(planPartial, {0, WithoutLevel1(key.second)});
        if (!plan) continue;
        const std::int32_t site = key.first;
        for (const TtPDItem* row : *plan) {
            bool linked = false;
            if (const auto* from = FindGroup(bySite, {0, row->lnkName})) {
                Link(model, *row, *from, group, occurrences);
                linked = true;
            }
            if (site > 0)
                if (const auto* from = FindGroup(bySite, {site, row->lnkName})) {
                    Link(model, *row, *from, group, occurrences);
                    linked = true;
                }
            if (linked) continue;
            if (const auto* from = FindGroup(byPath, {0, row->lnkName}))
                Link(model, *row, *from, group, occurrences);
            else if (const auto* partial = FindGroup(byPartial, {0, WithoutLevel1(row->lnkName)}))
                Link(model, *row, *partial, group, occurrences);
        }
    }
    CutCycles(model);
    SyncLinks(model);
    report(3);
}

TPlanAssistForm::TPlanAssistForm(const TXMLTag& doc, TAssistDbPlace place, bool deleteShown)
    : place_(std::move(place)), deleteShown_(deleteShown) {
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    jigo_ = TrimmedText(doc.ReadText(cover, tag::BusinessCategory));
    koji_ = TrimmedText(doc.ReadText(cover, tag::ConstructionCategory));
    tab_ = TrimmedText(doc.ReadText(doc.FindTag(cover, tag::TargetType), tag::ItemName));
    Reload();
}

void TPlanAssistForm::Reload() {
    auto db = place_.Open(TAssistDb::PlanAssist, true);
    plans_ = ReadPlanList(*db, jigo_, koji_, tab_);
    selected_ = -1;
}

std::array<std::string, 4> TPlanAssistForm::Row(int index) const {
    const TtPLItem& p = plans_[static_cast<std::size_t>(index)];
    return {std::to_string(index + 1), ScreenDate(p.cSYMD), ScreenDate(p.cEYMD), p.cName};
}

bool TPlanAssistForm::Select(int index) {
    if (index < -1 || index >= Count()) return false;
    selected_ = index;
    return true;
}

bool TPlanAssistForm::DeleteSelected(IPrompt& prompt) {
    if (!CanDelete()) return false;
    if (prompt.Ask(kDeleteQuestion, Answer::No) != Answer::Yes) return false;
    {
        auto db = place_.Open(TAssistDb::PlanAssist, false);
        TDbTransaction transaction(*db);
        DeletePlan(*db, plans_[static_cast<std::size_t>(selected_)].dNo);
        transaction.Commit();
    }
    Reload();
    return true;
}

bool TPlanAssistForm::Start(TScheduleModel& model, const std::function<void(int)>& step) {
    if (!CanStart()) return false;
    std::vector<TtPDItem> rows;
    {
        auto db = place_.Open(TAssistDb::PlanAssist, true);
        rows = ReadPlanRows(*db, plans_[static_cast<std::size_t>(selected_)].dNo);
    }
    ApplyPlan(model, rows, step);
    return true;
}

} // namespace kivora
