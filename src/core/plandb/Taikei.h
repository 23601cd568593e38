#pragma once
// The standard breakdown ("tTaikei" of the case database): the breakdowns of every version merged
// into one tree, newest version first, and the standard names found for a line's name path by
// character likeness, so that cases written with different wordings compare.
#include "core/exchange/LibMdlSimilarity.h"
#include "core/plandb/CaseTables.h"
#include "core/plandb/UnitDbMDB.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivora {

// One row of "tTaikei" as read.
struct TtTaikeiRow {
    std::string cSekkei, cDspNo;
    int level = 0;
    std::string name;
    std::string cSYMD, cEYMD;
};

struct TtTaikeiItem {
    std::string cSekkei, cDspNo;
    int level = 0;
    std::string name;
    TCharScoreText prepared; // the name as the likeness compares it
    TtTaikeiItem* parent = nullptr;
    std::vector<TtTaikeiItem*> children;
    std::uint8_t mark = 0;
    double score = 0;
};

class TtTaikeiList {
public:
    // Reads "tTaikei": for each distinct end date, newest first, the rows valid on that date in
    // (cSekkei, cDspNo) order; a level-4 item whose path was taken from a newer date is dropped,
    // then branches left without a level-4 item are removed.
    void Read(TDbDatabase& db);
    // The same from rows already read (in any order).
    void Build(std::vector<TtTaikeiRow> rows);

    int Count() const { return static_cast<int>(items_.size()); }
    const TtTaikeiItem& Item(int index) const { return *items_[static_cast<std::size_t>(index)]; }
    bool Empty() const { return items_.empty(); }

    // The standard names (levels 1 to 4) of a line with these level names; none when no standard
    // item is alike enough.
    std::optional<TNamePath> StandardNames(const TNamePath& names);

private:
    std::vector<std::unique_ptr<TtTaikeiItem>> items_;
};

// The names of an item and its ancestors by level (1 to 4); a missing ancestor gives "".
TNamePath TaikeiPath(const TtTaikeiItem& item);

} // namespace kivora
