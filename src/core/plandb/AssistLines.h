#pragma once
// The open schedule as the plan and case databases see it: the detail lines of the edited variant
// in breakdown-sheet order, each known by its name path (and an occurrence number among lines of
// the same path) and its site number; and the editing of the process links of their periods.
#include "core/plandb/CaseTables.h"
#include "core/schedule/ScheduleModel.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kivora {

// The detail lines (level 4) of the edited variant, in breakdown-sheet order.
std::vector<TSlObj*> DetailLines(const TScheduleModel& model);

// J, K, L, M: the names of the line's level-1, level-2 and level-3 ancestors and its own name; a
// missing ancestor gives an empty name.
TNamePath LineNamePath(const TSlObj& line);

// The integer attribute "施工個所" of the line's level-1 ancestor; 0 when it is absent or the line
// has no level-1 ancestor.
std::int32_t SiteNumber(const TSlObj& line);

// Numbers the occurrences of keys in the order they are met: the first occurrence of a key gets
// 0, each later one the next number.
template <class Key> class TOccurrenceCounter {
public:
    std::int32_t Next(const Key& key) { return counts_[key]++; }

private:
    std::map<Key, std::int32_t> counts_;
};

// The occurrence number of each line by its name path, in the order the lines are given
// (parallel to lines).
std::vector<std::int32_t> OccurrenceNumbers(const std::vector<TSlObj*>& lines);

// The line's periods of the edited variant within the period columns, by number.
std::vector<TDtObj*> LinePeriods(const TScheduleModel& model, TSlObj& line);
// Those of them with a 開始.
std::vector<TDtObj*> StartedPeriods(const TScheduleModel& model, TSlObj& line);

// Empties the predecessors and successors of every period of every line's edited variant.
void ClearAllLinks(TScheduleModel& model);

// A period's link settings.
struct TLinkSettings {
    bool priority = false;      // 優先
    std::int32_t linkPoint = 1; // 接続点: 0 from the predecessors' start, 1 from their end
    std::int32_t linkDays = 1;  // 接続日
};

// Adds predecessor to period's predecessors and gives the period the settings. When the period
// already has that predecessor, the settings are taken only if the period's 接続点 is below
// settings.linkPoint or, failing that, its 接続日 is below settings.linkDays. Successors are
// left to SyncLinks. True when the reference was added.
bool AddPredecessor(TDtObj& period, const TDtObj& predecessor, const TLinkSettings& settings);

} // namespace kivora
