/*
 * Builds the 工種毎 sheet from the groups of RollUpByWorkType, using only the slot's entry of each
 * group's per-slot arrays. The header gets one 期間 column for each merged period of the widest
 * group. Each group row is padded to the header width, so every row has the same number of cells.
 */
#include "core/schedule/RollupSheet.h"

#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/schedule/ScheduleSummary.h"

#include <algorithm>
#include <fmt/format.h>

namespace kivora {

TRollupSheet BuildRollupSheet(const std::vector<TSlObj*>& rows, std::int32_t periodCount, Slot slot) {
    const auto k = static_cast<std::size_t>(slot);
    const std::vector<TRollupGroup> groups = RollUpByWorkType(rows, periodCount);
    // Groups with 2 and 5 merged periods give the columns 期間1 to 期間5.
    std::size_t widest = 0;
    for (const TRollupGroup& g : groups)
        widest = std::max(widest, g.periods[k].size());

    TRollupSheet sheet;
    sheet.header = {"工種", "金額", "休日"};
    for (std::size_t n = 1; n <= widest; ++n)
        sheet.header.push_back(fmt::format("期間{}", n));
    for (const TRollupGroup& g : groups) {
        std::vector<std::string> row{g.name,
                                     g.amounts[k] == 0 ? std::string{}
                                                       : GroupedNumber(static_cast<std::int64_t>(
                                                             RoundDecimal(kRoundHalfUp, 0, g.amounts[k]))),
                                     g.suppressionOn[k]};
        for (const TRollupPeriod& p : g.periods[k])
            row.push_back(fmt::format("{}日～{}日 ({}日)", p.displayStart, p.end, WriteFloat(p.days)));
        // Rows of groups with fewer periods are padded with empty cells, so every row is as wide
        // as the header.
        row.resize(sheet.header.size());
        sheet.rows.push_back(std::move(row));
    }
    return sheet;
}

} // namespace kivora
