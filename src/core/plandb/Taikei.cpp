/*
 * Builds a tree of four-level standard names from tTaikei rows and finds the entry closest to a
 * given name path. Build sorts the rows and takes each distinct end date from the newest down,
 * linking the rows valid on that date into parent chains. It keeps a level-4 path only from the
 * newest date that has it, then drops branches with no level-4 item. StandardNames scores items
 * from level 4 up, marking the parents of good matches, and returns the path of the best level-4
 * item.
 */
#include "core/plandb/Taikei.h"

#include "core/exchange/LibMdlSimilarity.h"
#include "core/plandb/PlanTables.h"

#include <algorithm>
#include <array>
#include <set>

namespace kivora {
namespace {

// A line's name is alike enough to mark its parent above this score; a candidate's levels 2 to 4
// must all score above the second.
constexpr double kMarkScore = 70;
constexpr double kKeepScore = 50;

// A stored date compares as text; a missing one (Null) is valid on no date.
bool ValidOn(const TtTaikeiRow& row, const std::string& date) {
    return !row.cSYMD.empty() && !row.cEYMD.empty() && row.cSYMD <= date && row.cEYMD >= date;
}

// A marked level-4 item with the scores of itself and its ancestors, indexed by level minus 1.
struct Candidate {
    const TtTaikeiItem* item;
    std::array<double, 4> scores; // levels 1 to 4
};

} // namespace

TNamePath TaikeiPath(const TtTaikeiItem& item) {
    TNamePath path;
    for (const TtTaikeiItem* i = &item; i; i = i->parent)
        if (i->level >= 1 && i->level <= 4) path[static_cast<std::size_t>(i->level - 1)] = i->name;
    return path;
}

void TtTaikeiList::Read(TDbDatabase& db) {
    std::vector<TtTaikeiRow> rows;
    auto rs = TDbMDB::OpenRecordset(db, "select cSekkei, cDspNo, cLevel, vName, cSYMD, cEYMD from tTaikei");
    TDbFld f(*rs);
    for (; !rs->EOF_(); rs->MoveNext())
        rows.push_back({f.GetText("cSekkei"), f.GetText("cDspNo"), static_cast<int>(f.GetInteger("cLevel")),
                        f.GetText("vName"), f.GetText("cSYMD"), f.GetText("cEYMD")});
    Build(std::move(rows));
}

void TtTaikeiList::Build(std::vector<TtTaikeiRow> rows) {
    items_.clear();
    // Sorted here rather than by the engine, so that every engine gives the same (byte) order.
    std::stable_sort(rows.begin(), rows.end(), [](const TtTaikeiRow& a, const TtTaikeiRow& b) {
        return std::tie(a.cSekkei, a.cDspNo) < std::tie(b.cSekkei, b.cDspNo);
    });
    std::set<std::string> dates;
    for (const auto& row : rows)
        dates.insert(TrimmedText(row.cEYMD));

    std::set<TNamePath> taken; // level-4 paths of newer dates
    for (auto date = dates.rbegin(); date != dates.rend(); ++date) {
        // latest[k] is the last item of level k on this date in sort order; each row's parent is
        // the latest item one level up, so the sort order shapes the tree.
        std::array<TtTaikeiItem*, 5> latest{};
        std::set<TNamePath> takenNow;
        for (const auto& row : rows) {
            if (row.level < 0 || row.level > 4 || !ValidOn(row, *date)) continue;
            if (row.level == 4) {
                TNamePath path;
                for (int k = 1; k <= 3; ++k)
                    if (latest[static_cast<std::size_t>(k)]) path[static_cast<std::size_t>(k - 1)] = latest[static_cast<std::size_t>(k)]->name;
                path[3] = row.name;
                // A level-4 path built for a newer date is skipped, so a path comes only from the
                // newest date that has it; the upper levels are rebuilt for every date.
                if (taken.contains(path)) continue;
                takenNow.insert(path);
            }
            auto item = std::make_unique<TtTaikeiItem>();
            item->cSekkei = row.cSekkei;
            item->cDspNo = row.cDspNo;
            item->level = row.level;
            item->name = row.name;
            item->prepared = PrepareCharScore(row.name);
            if (row.level >= 1) {
                if (TtTaikeiItem* parent = latest[static_cast<std::size_t>(row.level - 1)]) {
                    item->parent = parent;
                    parent->children.push_back(item.get());
                }
            }
            latest[static_cast<std::size_t>(row.level)] = item.get();
            items_.push_back(std::move(item));
        }
        taken.insert(takenNow.begin(), takenNow.end());
    }

    // Branches without a level-4 item go, bottom-up: a child is always after its parent.
    for (std::size_t i = items_.size(); i-- > 0;) {
        TtTaikeiItem* item = items_[i].get();
        if (item->level >= 4 || !item->children.empty()) continue;
        if (item->parent) std::erase(item->parent->children, item);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

std::optional<TNamePath> TtTaikeiList::StandardNames(const TNamePath& names) {
    for (auto& item : items_) {
        item->mark = item->level == 4 ? 1 : 0;
        item->score = 0;
    }
    for (int level = 4; level >= 1; --level) {
        const std::string& name = names[static_cast<std::size_t>(level - 1)];
        // An empty name leaves its level at score 0, which rules out every candidate when that
        // level is 2 to 4.
        if (name.empty()) continue;
        const TCharScoreText prepared = PrepareCharScore(name);
        for (auto& item : items_) {
            if (item->level != level || !item->mark) continue;
            item->score = CharScore(item->prepared, prepared);
            // Only marked items are scored, and an item above level 4 is marked only when a child
            // scored above kMarkScore; one at or below it is unmarked but keeps its score.
            if (item->score > kMarkScore) {
                if (item->parent) item->parent->mark = 1;
            } else {
                item->mark = 0;
            }
        }
    }

    std::vector<Candidate> kept;
    for (const auto& item : items_) {
        if (item->level != 4 || !item->mark) continue;
        Candidate c{item.get(), {}};
        for (const TtTaikeiItem* i = item.get(); i; i = i->parent)
            if (i->level >= 1 && i->level <= 4) c.scores[static_cast<std::size_t>(i->level - 1)] = i->score;
        if (c.scores[1] > kKeepScore && c.scores[2] > kKeepScore && c.scores[3] > kKeepScore) kept.push_back(c);
    }
    if (kept.empty()) return std::nullopt;
    // Higher level-4 score comes first, ties are settled at level 3, then 2, then 1, and a full
    // tie keeps the earlier item; with scores listed from level 1, (60, 70, 80, 90) beats (60, 70,
    // 75, 90).
    const auto best = std::min_element(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
        for (int level = 3; level >= 0; --level) {
            const auto l = static_cast<std::size_t>(level);
            if (a.scores[l] != b.scores[l]) return a.scores[l] > b.scores[l];
        }
        return false;
    });
    return TaikeiPath(*best->item);
}

} // namespace kivora
