/*
 * Searches a sheet's cells for a text, ignoring case, by numbering the cells below the fixed rows
 * row by row. The numbering starts after `from` and wraps round, so each cell is looked at once.
 * Cells not yet created are skipped.
 */
#include "core/sheet/SheetSearch.h"

#include "core/common/TextUtil.h"

namespace kivora {

std::optional<TSheetPos> FindInSheet(const TSheet& sheet, std::string_view text,
                                     std::optional<TSheetPos> from) {
    const int columns = sheet.ColumnCount();
    const int rows = sheet.RowCount() - sheet.FixedRows();
    const int cells = rows * columns;
    if (cells <= 0 || text.empty()) return std::nullopt;
    const std::string wanted = ToLower(text);
    // The linear index of `from`. Without it the index is -1, so the first step lands on index 0.
    const int start = from ? (from->row - sheet.FixedRows()) * columns + from->column : -1;
    for (int step = 1; step <= cells; ++step) {
        // The double modulo keeps the index in 0..cells-1, even when `from` lies above the
        // non-fixed rows and start is negative.
        const int at = ((start + step) % cells + cells) % cells;
        const TSheetPos pos{at % columns, at / columns + sheet.FixedRows()};
        const TCellObj* cell = sheet.Find(pos.column, pos.row);
        if (cell && ToLower(cell->DisplayText()).find(wanted) != std::string::npos) return pos;
    }
    return std::nullopt;
}

} // namespace kivora
