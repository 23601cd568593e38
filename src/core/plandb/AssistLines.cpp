/*
 * Gives the schedule's level-4 lines an identity and edits the links between their periods.
 * DetailLines picks the lines, LineNamePath and SiteNumber identify each one, and
 * OccurrenceNumbers counts repeats of the same path. LinePeriods and StartedPeriods list a line's
 * periods in the edited variant. ClearAllLinks and AddPredecessor change the predecessor lists of
 * those periods.
 */
#include "core/plandb/AssistLines.h"

#include "core/document/ScheduleSchema.h"

namespace kivora {

std::vector<TSlObj*> DetailLines(const TScheduleModel& model) {
    std::vector<TSlObj*> lines;
    for (TSlObj* line : model.Rows())
        if (IsScheduleLine(line) && line->node->level == 4) lines.push_back(line);
    return lines;
}

TNamePath LineNamePath(const TSlObj& line) {
    TNamePath path;
    // Level n fills slot n-1, so the level-1 ancestor's name goes to slot 0 and the line's own
    // name goes to slot 3.
    for (int level = 1; level <= 4; ++level)
        path[static_cast<std::size_t>(level - 1)] = NameAtLevel(line.node, level);
    return path;
}

std::int32_t SiteNumber(const TSlObj& line) {
    // The walk begins at the line's own node and climbs; the first level-1 node decides the
    // result, and that node having no element gives 0.
    for (const TTrObj* node = line.node; node; node = node->parent)
        if (node->level == 1)
            return node->element
                       ? static_cast<std::int32_t>(TXMLTag::ReadAttrInt(node->element, tag::AttrSiteGroup, 0))
                       : 0;
    return 0;
}

std::vector<std::int32_t> OccurrenceNumbers(const std::vector<TSlObj*>& lines) {
    TOccurrenceCounter<TNamePath> counter;
    std::vector<std::int32_t> numbers;
    numbers.reserve(lines.size());
    // One counter serves the whole list, so paths A, B, A get 0, 0, 1.
    for (const TSlObj* line : lines)
        numbers.push_back(counter.Next(LineNamePath(*line)));
    return numbers;
}

std::vector<TDtObj*> LinePeriods(const TScheduleModel& model, TSlObj& line) {
    std::vector<TDtObj*> periods;
    for (const auto& p : line.Variant(EditedSlot(model.View())).periods)
        if (p->number >= 1 && p->number <= model.PeriodCount()) periods.push_back(p.get());
    return periods;
}

std::vector<TDtObj*> StartedPeriods(const TScheduleModel& model, TSlObj& line) {
    std::vector<TDtObj*> periods = LinePeriods(model, line);
    std::erase_if(periods, [](const TDtObj* p) { return p->start.empty(); });
    return periods;
}

void ClearAllLinks(TScheduleModel& model) {
    const Slot slot = EditedSlot(model.View());
    for (TSlObj* line : model.Rows())
        for (const auto& p : line->Variant(slot).periods) {
            p->predecessors.Clear();
            p->successors.Clear();
        }
}

bool AddPredecessor(TDtObj& period, const TDtObj& predecessor, const TLinkSettings& settings) {
    const std::int32_t line = predecessor.line ? predecessor.line->number : 0;
    const bool present = period.predecessors.Find(line, predecessor.number) >= 0;
    // An existing reference whose settings are both already at least as high stays as it is; for
    // example, point 1 and days 2 against settings of 1 and 1 returns false.
    if (present && period.linkPoint >= settings.linkPoint && period.linkDays >= settings.linkDays)
        return false;
    if (!present) period.predecessors.AddEnd(line, predecessor.number);
    period.priority = settings.priority ? 1 : 0;
    period.linkPoint = settings.linkPoint;
    period.linkDays = settings.linkDays;
    // Updating the settings of a reference that was already there still returns false.
    return !present;
}

} // namespace kivora
