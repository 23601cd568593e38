/*
 * Keeps a cut or copy mark as a list of line numbers, without sheet rows. It maps the numbers back
 * to rows on each query by walking the sheet's lines, whose upper row is kSheetHeaderRows + 2 × i
 * for line i. So the mark follows a line whose row changes.
 */
#include "core/app/BreakdownMark.h"

#include <algorithm>

namespace kivora {

bool TBreakdownMark::Holds(std::int32_t number) const {
    return std::find(numbers_.begin(), numbers_.end(), number) != numbers_.end();
}

bool TBreakdownMark::Mark(TrEditMode kind, const TScheduleSheets& sheets, std::span<const int> rows) {
    std::vector<std::int32_t> numbers;
    for (int row : rows) {
        const TSheetLine* entry = sheets.LineAt(row);
        // Rows past the sheet, or rows without a line, are skipped.
        if (!entry || !entry->line) continue;
        if (std::find(numbers.begin(), numbers.end(), entry->line->number) == numbers.end())
            numbers.push_back(entry->line->number);
    }
    // When no line was found, the previous kind and numbers stay as they were.
    if (numbers.empty()) return false;
    kind_ = kind;
    numbers_ = std::move(numbers);
    return true;
}

TSlObj* TBreakdownMark::Source(const TScheduleSheets& sheets) const {
    for (int i = 0; i < sheets.LineCount(); ++i) {
        // Only the upper row of each line is visited, in sheet order.
        const TSheetLine* entry = sheets.LineAt(kSheetHeaderRows + 2 * i);
        if (entry->line && Holds(entry->line->number)) return entry->line;
    }
    return nullptr;
}

bool TBreakdownMark::IsMarked(const TScheduleSheets& sheets, int row) const {
    if (numbers_.empty()) return false;
    const TSheetLine* entry = sheets.LineAt(row);
    return entry && entry->line && Holds(entry->line->number);
}

std::vector<int> TBreakdownMark::Rows(const TScheduleSheets& sheets) const {
    std::vector<int> rows;
    for (int i = 0; i < sheets.LineCount() && !numbers_.empty(); ++i) {
        const int upper = kSheetHeaderRows + 2 * i;
        // A marked line contributes both its upper and its lower row.
        if (IsMarked(sheets, upper)) rows.insert(rows.end(), {upper, upper + 1});
    }
    return rows;
}

} // namespace kivora
