#pragma once
// The lines marked by cut or copy on the breakdown sheet: the source of the next breakdown paste,
// shown on both sheets until a paste completes or another mark replaces it. Lines are held by
// their number, which an insert above them, a move and an undo keep.
#include "core/app/CoTrEdit.h"
#include "core/app/ScheduleSheets.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kivora {

// The fill of marked rows, as 0xRRGGBB.
inline constexpr std::uint32_t kBreakdownMarkColour = 0xCCE0FF;

class TBreakdownMark {
public:
    // Marks the lines of the sheet rows for a move (cut) or a copy; rows without a line are
    // passed over. False, and the mark as it was, when no row shows a line.
    bool Mark(TrEditMode kind, const TScheduleSheets& sheets, std::span<const int> rows);
    void Clear() { numbers_.clear(); }
    bool Empty() const { return numbers_.empty(); }
    TrEditMode Kind() const { return kind_; }
    // The first marked line the sheets still show, in sheet order; nullptr when none is left.
    TSlObj* Source(const TScheduleSheets& sheets) const;
    // Whether the sheet row (upper or lower) shows a marked line.
    bool IsMarked(const TScheduleSheets& sheets, int row) const;
    // The sheet rows of the marked lines, both rows of each, in sheet order.
    std::vector<int> Rows(const TScheduleSheets& sheets) const;

private:
    bool Holds(std::int32_t number) const;

    TrEditMode kind_ = TrEditMode::Copy;
    std::vector<std::int32_t> numbers_;
};

} // namespace kivora
