#pragma once
// The breakdown view's tab "工種毎": one row per work-type group of the roll-up, with its amount,
// its suppression flag and its merged periods, as texts. It is built afresh whenever the tab is
// entered and nothing is read back from it.
#include "core/schedule/ScheduleLines.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

struct TRollupSheet {
    static constexpr std::string_view TabName = "工種毎";
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// Columns "工種", "金額", "休日", then "期間%d" for as many merged periods as the widest group has,
// each "%d日～%d日" with " (%s日)" for its days. The values are those of the slot.
TRollupSheet BuildRollupSheet(const std::vector<TSlObj*>& rows, std::int32_t periodCount, Slot slot);

} // namespace kivora
