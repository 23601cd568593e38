#pragma once
// Reading the cells of a worksheet read from a workbook file: display texts as Excel shows them,
// values, and the labelled cells of a header area found by their texts.
#include "core/calendar/Date.h"
#include "core/workbook/XlsModel.h"
#include "core/workbook/XlsxFile.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kivora {

// Raised by the workbook imports with the message the user sees.
struct EWorkbookImportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The workbook of the file, kept to the scope, or EWorkbookImportError "[%s] 読み込めません。"
// naming it; a book past the reader's ceilings adds which ceiling it passed.
XlsWorkbook OpenWorkbookFile(const std::string& path, std::string_view suffix = "。",
                             const XlsxScope& scope = {});
// The sheet of that name, or EWorkbookImportError "シートを選択できません。".
const XlsSheetData& SheetNamed(const XlsWorkbook& book, std::string_view name);

class TSheetCells {
public:
    TSheetCells(const XlsWorkbook& book, const XlsSheetData& sheet) : book_(book), sheet_(sheet) {}
    const XlsSheetData& Sheet() const { return sheet_; }
    // The text shown in the cell, trimmed of blanks (ideographic spaces too).
    std::string Text(int column, int row) const;
    XlsValue Value(int column, int row) const;
    // The value as a number text "0.########" (a text read by the number rule); empty when the
    // cell is empty.
    std::string NumberText(int column, int row) const;
    // A date cell as a date: a serial, or a text in the order year, month, day.
    std::optional<TDate> Date(int column, int row) const;
    // The fill colour of the cell as RGB, none without a solid fill.
    std::optional<std::uint32_t> FillRgb(int column, int row) const;

private:
    const XlsWorkbook& book_;
    const XlsSheetData& sheet_;
};

// The labelled cells of an area: every non-empty cell's trimmed text with its position. A label is
// found by exact text; of several, the lowest column, then row.
class TXlsCellList {
public:
    TXlsCellList(const TSheetCells& cells, int col1, int row1, int col2, int row2);
    struct Position {
        int column = 0;
        int row = 0;
    };
    std::optional<Position> Find(std::string_view label) const;

private:
    struct Item {
        std::string text;
        int column, row;
    };
    std::vector<Item> items_; // sorted by text, column, row
};

} // namespace kivora
