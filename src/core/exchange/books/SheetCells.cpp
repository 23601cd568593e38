/*
 * Opens a workbook file, turning the reader's failures into EWorkbookImportError, and reads one
 * sheet's cells through TSheetCells: the display text formatted by the cell style's number format,
 * raw values, number texts, dates from serials or texts, and fill colours from RGB, palette or
 * theme. TXlsCellList scans a rectangle of the sheet once, keeps every non-empty display text
 * sorted by text, column and row, and answers label lookups by binary search over that list.
 */
#include "core/exchange/books/SheetCells.h"

#include "core/calendar/DateReader.h"
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"
#include "core/workbook/XlsxFile.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kivora {
namespace {

// The colours of the default Office theme, by theme index.
constexpr std::uint32_t kThemeRgb[] = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31,
                                       0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};

} // namespace

// The limit error is caught before the general handler so its detail follows the fixed message;
// any other exception ends the message with the suffix instead.
XlsWorkbook OpenWorkbookFile(const std::string& path, std::string_view suffix, const XlsxScope& scope) {
    try {
        return ReadXlsx(path, scope);
    } catch (const EXlsxLimitError& e) {
        throw EWorkbookImportError("[" + path + "] 読み込めません。" + e.detail);
    } catch (const std::exception&) {
        throw EWorkbookImportError("[" + path + "] 読み込めません" + std::string(suffix));
    }
}

const XlsSheetData& SheetNamed(const XlsWorkbook& book, std::string_view name) {
    const XlsSheetData* sheet = book.FindSheet(std::string(name));
    if (!sheet) throw EWorkbookImportError("シートを選択できません。");
    return *sheet;
}

std::string TSheetCells::Text(int column, int row) const {
    const XlsCellData* cell = sheet_.Find(column, row);
    if (!cell) return {};
    const auto style = static_cast<std::size_t>(cell->style);
    // A style index past the workbook's style list falls back to the "General" format.
    const std::string& format = style < book_.styles.size() ? book_.styles[style].numFormat : "General";
    return StripSpaces(XlsDisplayText(cell->value, format));
}

XlsValue TSheetCells::Value(int column, int row) const {
    const XlsCellData* cell = sheet_.Find(column, row);
    return cell ? cell->value : XlsValue{};
}

std::string TSheetCells::NumberText(int column, int row) const {
    const XlsValue value = Value(column, row);
    // A number is written as a float text; a text that is blank after trimming gives empty, any
    // other text goes through ReadNumber; a flag gives "1" or "0"; every other value gives empty.
    if (const double* number = std::get_if<double>(&value)) return WriteFloat(*number);
    if (const std::string* text = std::get_if<std::string>(&value))
        return StripSpaces(*text).empty() ? std::string() : WriteFloat(ReadNumber(*text));
    if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "1" : "0";
    return {};
}

std::optional<TDate> TSheetCells::Date(int column, int row) const {
    const XlsValue value = Value(column, row);
    if (const double* number = std::get_if<double>(&value)) {
        // The fraction of a serial (the time of day) is dropped by the floor, so 45000.75 gives
        // day 45000.
        if (*number < 1 || *number > 2958465) return std::nullopt; // up to 9999-12-31
        return TDate(static_cast<std::int32_t>(std::floor(*number)));
    }
    if (const std::string* text = std::get_if<std::string>(&value)) {
        const std::string trimmed = StripSpaces(*text);
        if (trimmed.empty()) return std::nullopt;
        // A text date is read only in the "YYYY/MM/DD" order; what a text that does not fit gives
        // is TryParseDate's result.
        return TryParseDate(trimmed, "YYYY/MM/DD");
    }
    return std::nullopt;
}

std::optional<std::uint32_t> TSheetCells::FillRgb(int column, int row) const {
    const XlsCellData* cell = sheet_.Find(column, row);
    if (!cell) return std::nullopt;
    const auto style = static_cast<std::size_t>(cell->style);
    if (style >= book_.styles.size() || !book_.styles[style].fill) return std::nullopt;
    const XlsColor color = *book_.styles[style].fill;
    switch (color.kind) {
    case XlsColor::kRgb:
        return color.value;
    case XlsColor::kIndexed:
        return book_.PaletteRgb(static_cast<int>(color.value));
    case XlsColor::kTheme:
        // A theme index past the table gives 0x000000; an automatic colour falls through to none.
        return color.value < std::size(kThemeRgb) ? kThemeRgb[color.value] : 0x000000u;
    case XlsColor::kAuto:
        break;
    }
    return std::nullopt;
}

TXlsCellList::TXlsCellList(const TSheetCells& cells, int col1, int row1, int col2, int row2) {
    const XlsSheetData& sheet = cells.Sheet();
    // The scan starts at the first key of row1 and stops at the first cell past row2, which relies
    // on the keys ordering by row, then column; cells outside col1..col2 are skipped.
    for (auto it = sheet.cells.lower_bound(XlsSheetData::Key(0, row1)); it != sheet.cells.end(); ++it) {
        const int row = XlsSheetData::KeyRow(it->first);
        const int column = XlsSheetData::KeyCol(it->first);
        if (row > row2) break;
        if (column < col1 || column > col2) continue;
        std::string text = cells.Text(column, row);
        if (!text.empty()) items_.push_back({std::move(text), column, row});
    }
    // Among equal texts the lowest column, then the lowest row, comes first, which is the item
    // Find returns.
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        return std::tie(a.text, a.column, a.row) < std::tie(b.text, b.column, b.row);
    });
}

std::optional<TXlsCellList::Position> TXlsCellList::Find(std::string_view label) const {
    // The search compares text alone, so it lands on the first item whose text is not less than
    // the label; no such item, or a different text, gives none.
    const auto it =
        std::lower_bound(items_.begin(), items_.end(), label,
                         [](const Item& item, std::string_view text) { return item.text < text; });
    if (it == items_.end() || it->text != label) return std::nullopt;
    return Position{it->column, it->row};
}

} // namespace kivora
