/*
 * Implements the workbook interface over an in-memory grid book that is only printed. TXlsPrnBook
 * owns TXlsPrnBookInfo entries, each with a grid book and a TXlsPrnSheet list. Each
 * TXlsPrnSheetInfo pairs one grid sheet with its page record, its lines and its last used column
 * and row. TXlsPrnCellMethod resolves an address against the selected sheet and writes cell
 * attributes, values, borders, merges and breaks into the grid. TXlsPrnSheetMethod keeps sheet
 * settings and feeds the page record through PageData. NewBookFrom copies a loaded XlsWorkbook
 * into a new book with styles, conditional formats and formula results fixed as values. OpenBook
 * always fails, and printing goes to the book's printer callback.
 */
#include "core/workbook/XlsPrn.h"

#include "core/common/NumberText.h"
#include "core/workbook/XlsPrnFormula.h"
#include "core/workbook/XlsxFile.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kivora {

namespace {

// These are what the getters return for a column or row with no stored size; they match the
// defaults in XlsPages.
constexpr double kDefaultColumnWidth = 8.38;
constexpr double kDefaultRowHeight = 13.5;
// Orientation codes of SetPageSetup; any other code keeps the current orientation.
constexpr int kPrintLandscape = 2;
constexpr int kPrintPortrait = 1;
// Stored when SetHorzAlign gets a code outside the known ranges.
constexpr int kHorzGeneralCode = 20;

std::uint32_t RgbOfColorRef(std::int64_t colorRef) {
    return XlsColorRefToRgb(static_cast<std::uint32_t>(colorRef));
}

// Grid sizes are pixels at 96 dots per inch: a column of w characters is w · 7 + 5 pixels wide.
int ColumnPixels(double chars) {
    // The default 8.38 characters gives trunc(58.66 + 5) = 63 pixels.
    return static_cast<int>(std::trunc(chars * 7.0 + 5.0));
}
int RowPixels(double points) {
    // Points to pixels at 96 dpi, rounded to nearest: 13.5 points gives 18 pixels.
    return static_cast<int>(std::lround(points * 4.0 / 3.0));
}

} // namespace

std::uint32_t TXlsPrnBookInfo::IndexRgb(int abstractIndex) const {
    // The automatic colour gives 0, black. Otherwise a palette entry set on this book wins over
    // the default palette.
    const int excel = XlsExcelColorIndex(abstractIndex);
    if (excel == kXlAutomatic) return 0;
    const int index = XlsPaletteIndex(excel);
    auto it = palette.find(index);
    return it != palette.end() ? it->second : DefaultPaletteRgb(index);
}

std::string XlsPrnDisplayText(const TCellObj& cell) {
    // A cell with a non-zero code shows the grid's own display text. Otherwise the stored text is
    // formatted as a number only when it has a format other than "@", is not a text cell and
    // parses as a number; in every other case the text is returned as stored.
    if (cell.Code() != 0) return cell.DisplayText();
    const std::string& text = cell.Text();
    const std::string& format = cell.attributes.displayFormat;
    double number = 0;
    if (format.empty() || format == "@" || cell.Kind() == kCellText || !XlsReadsAsNumber(text, &number))
        return text;
    return XlsDisplayText(number, format);
}

XlsRect XlsPrnUsedRect(const TXlsPrnSheetInfo& sheet) {
    // The rectangle always starts at A1, and merges that reach past the last written cell widen
    // it.
    XlsRect used{1, 1, std::max(sheet.lastColumn, 1), std::max(sheet.lastRow, 1)};
    for (const TCellRange& m : sheet.grid->merges.Ranges()) {
        used.col2 = std::max(used.col2, m.right);
        used.row2 = std::max(used.row2, m.bottom);
    }
    return used;
}

// ---- cell method -------------------------------------------------------------------------------

struct TXlsPrnCellMethod::Target {
    TXlsPrnSheetInfo* sheet = nullptr;
    XlsRect rect;
    // Set for a column-only address such as "B:D".
    bool wholeColumns = false; // rows absent
    // Set for a row-only address such as "3:5".
    bool wholeRows = false;    // columns absent
};

TXlsPrnCellMethod::Target TXlsPrnCellMethod::Resolve() {
    Target t;
    t.sheet = cell_.Sheet().Selected();
    if (!t.sheet) return t;
    const XlsRangeRef ref = XlsParseRange(address_);
    // A missing row or column parses to 0 or less, which is what marks a whole-column or whole-row
    // address.
    t.wholeColumns = ref.first.row <= 0 && ref.first.col > 0;
    t.wholeRows = ref.first.col <= 0 && ref.first.row > 0;
    // A whole row or column reaches as far as the sheet's used area.
    const XlsRect used = XlsPrnUsedRect(*t.sheet);
    // Missing corners fall back to the first line or to the used area. "B:D" on a sheet used to
    // row 40 gives columns 2..4 and rows 1..40; the min and max then order reversed corners.
    const int c1 = ref.first.col > 0 ? ref.first.col : 1;
    const int c2 = ref.last.col > 0 ? ref.last.col : (t.wholeRows ? used.col2 : c1);
    const int r1 = ref.first.row > 0 ? ref.first.row : 1;
    const int r2 = ref.last.row > 0 ? ref.last.row : (t.wholeColumns ? used.row2 : r1);
    t.rect = {std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2)};
    return t;
}

bool TXlsPrnCellMethod::Writable() {
    // Every method that checks this does nothing on a silent book, and the getters that check it
    // return empty values.
    return !cell_.Sheet().Book().Silent();
}

void TXlsPrnCellMethod::EachCell(const std::function<void(TCellObj&)>& change) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet) return;
    TSheet& grid = *t.sheet->grid;
    const bool whole = t.wholeColumns || t.wholeRows;
    // Only an explicit range widens the last used column and row; whole lines would otherwise grow
    // them to the used area they were resolved from.
    if (!whole) {
        t.sheet->lastColumn = std::max(t.sheet->lastColumn, t.rect.col2);
        t.sheet->lastRow = std::max(t.sheet->lastRow, t.rect.row2);
    }
    for (int r = t.rect.row1; r <= t.rect.row2; ++r)
        for (int c = t.rect.col1; c <= t.rect.col2; ++c) {
            // A whole row or column changes the cells it has; a range makes its cells.
            TCellObj* cell = whole ? grid.Find(c, r) : &grid.Cell(c, r);
            // Find returns null for a cell never made, and that cell is skipped.
            if (cell) change(*cell);
        }
}

void TXlsPrnCellMethod::SetNumFormat(const std::string& format) {
    EachCell([&](TCellObj& c) { c.attributes.displayFormat = format; });
}
void TXlsPrnCellMethod::SetFormatText(const std::string& format) {
    SetNumFormat(format);
}
void TXlsPrnCellMethod::SetFontName(const std::string& name) {
    EachCell([&](TCellObj& c) { c.attributes.fontName = name; });
}
void TXlsPrnCellMethod::SetFontSize(double size) {
    EachCell([&](TCellObj& c) { c.attributes.fontSize = size; });
}
void TXlsPrnCellMethod::SetFontColorIndex(int abstractIndex) {
    // The colour is worked out once before the loop.
    const std::uint32_t rgb = cell_.Sheet().Workbook().IndexRgb(abstractIndex);
    EachCell([&](TCellObj& c) { c.attributes.fontColor = rgb; });
}
void TXlsPrnCellMethod::SetFillColorIndex(int abstractIndex) {
    const std::uint32_t rgb = cell_.Sheet().Workbook().IndexRgb(abstractIndex);
    EachCell([&](TCellObj& c) {
        // A negative index clears the fill and stores white.
        c.attributes.filled = abstractIndex >= 0;
        c.attributes.color = abstractIndex >= 0 ? rgb : 0xFFFFFF;
    });
}
void TXlsPrnCellMethod::SetFontRGB(std::int64_t colorRef) {
    // A negative colour reference leaves the cells unchanged.
    if (colorRef < 0) return;
    EachCell([&](TCellObj& c) { c.attributes.fontColor = RgbOfColorRef(colorRef); });
}
void TXlsPrnCellMethod::SetFillRGB(std::int64_t colorRef) {
    if (colorRef < 0) return;
    EachCell([&](TCellObj& c) {
        c.attributes.filled = true;
        c.attributes.color = RgbOfColorRef(colorRef);
    });
}
void TXlsPrnCellMethod::SetFontStyle(int style) {
    EachCell([&](TCellObj& c) {
        TCellAttributes& a = c.attributes;
        // Styles 0 to 2 set bold and italic so that at most one is on, and leave strike and
        // scripts as they were. Any other value sets strike, superscript or subscript only on an
        // exact 4, 8 or 16, so 12 clears all three.
        if (style >= 0 && style <= 2) {
            a.bold = style == 1;
            a.italic = style == 2;
            return;
        }
        a.strike = style == 4;
        a.superscript = style == 8;
        a.subscript = style == 16;
    });
}
void TXlsPrnCellMethod::SetUnderline(int kind) {
    // Only underline kinds 1 and 2 are kept; anything else stores 0.
    EachCell([&](TCellObj& c) { c.attributes.underline = kind == 1 || kind == 2 ? kind : 0; });
}
void TXlsPrnCellMethod::SetHorzAlign(int value) {
    // Codes 20 to 27 and 521 to 523 are kept as given; anything else becomes kHorzGeneralCode.
    const bool known = (value >= 20 && value <= 27) || (value >= 521 && value <= 523);
    EachCell([&](TCellObj& c) {
        c.attributes.horz = known ? value : kHorzGeneralCode;
        // The screen's own alignment follows: 0 left, 1 right, 2 centre.
        const int h = c.attributes.horz;
        // For example 22 or 522 centres, 23 or 26 aligns right, and 20 aligns left.
        c.attributes.align = (h == 22 || h == 25 || h == 522 || h == 523) ? 2 : (h == 23 || h == 26) ? 1 : 0;
    });
}
void TXlsPrnCellMethod::SetVertAlign(int value) {
    EachCell([&](TCellObj& c) {
        // kXlVerticalText only sets the vertical-text flag and leaves vert alone; values outside
        // 0..4 change nothing.
        if (value == kXlVerticalText)
            c.attributes.verticalText = true;
        else if (value >= 0 && value <= 4)
            c.attributes.vert = value;
    });
}
void TXlsPrnCellMethod::SetWrapText(bool on) {
    EachCell([&](TCellObj& c) { c.attributes.wrap = on; });
}
void TXlsPrnCellMethod::SetShrinkToFit(bool on) {
    EachCell([&](TCellObj& c) { c.attributes.shrink = on; });
}
void TXlsPrnCellMethod::SetLocked(bool on) {
    EachCell([&](TCellObj& c) { c.attributes.locked = on; });
}
void TXlsPrnCellMethod::SetIndent(int level) {
    // The indent is kept in 0..250.
    EachCell([&](TCellObj& c) { c.attributes.indent = std::clamp(level, 0, 250); });
}

void TXlsPrnCellMethod::SetEdge(int side, int value, std::int64_t colorRef) {
    int kind = XlsBorderKindOf(value);
    // A value whose border kind is outside 1..13 becomes 0, meaning no edge.
    if (kind < 1 || kind > 13) kind = 0;
    EachCell([&](TCellObj& c) {
        TCellEdge& edge = c.attributes.edges[static_cast<std::size_t>(side)];
        edge.kind = kind;
        // Removing an edge also clears its colour, while a real kind with a negative colour
        // reference keeps the edge's current colour.
        if (kind == 0)
            edge.color = 0;
        else if (colorRef >= 0)
            edge.color = RgbOfColorRef(colorRef);
    });
}

int TXlsPrnCellMethod::GetEdge(int side) {
    if (!Writable()) return 0;
    Target t = Resolve();
    if (!t.sheet) return 0;
    // Only the range's top-left cell is read; a cell never made reports 0.
    const TCellObj* cell = t.sheet->grid->Find(t.rect.col1, t.rect.row1);
    return cell ? cell->attributes.edges[static_cast<std::size_t>(side)].kind : 0;
}

void TXlsPrnCellMethod::SetBorderTop(int kind, std::int64_t colorRef) {
    SetEdge(kEdgeTop, kind, colorRef);
}
void TXlsPrnCellMethod::SetBorderBottom(int kind, std::int64_t colorRef) {
    SetEdge(kEdgeBottom, kind, colorRef);
}
void TXlsPrnCellMethod::SetBorderLeft(int kind, std::int64_t colorRef) {
    SetEdge(kEdgeLeft, kind, colorRef);
}
void TXlsPrnCellMethod::SetBorderRight(int kind, std::int64_t colorRef) {
    SetEdge(kEdgeRight, kind, colorRef);
}
int TXlsPrnCellMethod::GetBorderTop() {
    return GetEdge(kEdgeTop);
}
int TXlsPrnCellMethod::GetBorderBottom() {
    return GetEdge(kEdgeBottom);
}
int TXlsPrnCellMethod::GetBorderLeft() {
    return GetEdge(kEdgeLeft);
}
int TXlsPrnCellMethod::GetBorderRight() {
    return GetEdge(kEdgeRight);
}

void TXlsPrnCellMethod::SetLine(TXlsPrnLine::Kind kind, int value, std::int64_t colorRef) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet) return;
    const int border = XlsBorderKindOf(value);
    auto& lines = t.sheet->lines;
    // One line of a kind per range: a new one replaces it, a kind outside 1..13 removes it.
    std::erase_if(lines, [&](const TXlsPrnLine& l) { return l.kind == kind && l.rect == t.rect; });
    if (border < 1 || border > 13) return;
    lines.push_back({kind, t.rect, border, colorRef >= 0 ? RgbOfColorRef(colorRef) : 0});
    // A new line widens the used area just like a written range.
    t.sheet->lastColumn = std::max(t.sheet->lastColumn, t.rect.col2);
    t.sheet->lastRow = std::max(t.sheet->lastRow, t.rect.row2);
}

void TXlsPrnCellMethod::SetBorderDiagonal(int kind, std::int64_t colorRef) {
    SetLine(TXlsPrnLine::kDiagonal, kind, colorRef);
}
void TXlsPrnCellMethod::SetBorderDiagonal2(int kind, std::int64_t colorRef) {
    SetLine(TXlsPrnLine::kDiagonal2, kind, colorRef);
}
void TXlsPrnCellMethod::SetBorderBox(int kind, std::int64_t colorRef) {
    SetLine(TXlsPrnLine::kBox, kind, colorRef);
}

void TXlsPrnCellMethod::SetMerge(bool on) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet) return;
    const TCellRange range = TCellRange::Of(t.rect.col1, t.rect.row1, t.rect.col2, t.rect.row2);
    TMergeList& merges = t.sheet->grid->merges;
    // The range is always unmerged first, so SetMerge(false) unmerges and SetMerge(true) replaces
    // any merge of that range.
    merges.Unmerge(range);
    if (on) merges.Merge(range);
}

void TXlsPrnCellMethod::SetPageBreak(int value) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet) return;
    // Any value other than kXlPageBreakNone or 0 adds a break.
    const bool add = value != kXlPageBreakNone && value != 0;
    // A whole-column address breaks before its first column; every other address breaks before its
    // first row.
    std::set<int>& breaks = t.wholeColumns ? t.sheet->setup.colBreaks : t.sheet->setup.rowBreaks;
    const int at = t.wholeColumns ? t.rect.col1 : t.rect.row1;
    if (at <= 1) return;
    if (add)
        breaks.insert(at);
    else
        breaks.erase(at);
}

void TXlsPrnCellMethod::SetFreezePanes(bool on) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet) return;
    // Turning freeze off stores 0 for both and leaves the grid's fixed lines unchanged.
    t.sheet->setup.freezeCol = on ? t.rect.col1 : 0;
    t.sheet->setup.freezeRow = on ? t.rect.row1 : 0;
    // The grid's fixed rows and columns are those before the frozen cell.
    if (on) t.sheet->grid->SetFixed(t.rect.col1 - 1, t.rect.row1 - 1);
}

void TXlsPrnCellMethod::SetColumnHidden(bool hidden) {
    if (!Writable()) return;
    Target t = Resolve();
    // A row-only address hides no columns.
    if (!t.sheet || t.wholeRows) return;
    for (int c = t.rect.col1; c <= t.rect.col2; ++c)
        if (hidden)
            t.sheet->setup.hiddenCols.insert(c);
        else
            t.sheet->setup.hiddenCols.erase(c);
}

bool TXlsPrnCellMethod::GetColumnHidden() {
    Target t = Resolve();
    // Only the first column of the range is checked.
    return Writable() && t.sheet && t.sheet->setup.hiddenCols.count(t.rect.col1) > 0;
}

void TXlsPrnCellMethod::SetRowHidden(bool hidden) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet || t.wholeColumns) return;
    for (int r = t.rect.row1; r <= t.rect.row2; ++r)
        if (hidden)
            t.sheet->setup.hiddenRows.insert(r);
        else
            t.sheet->setup.hiddenRows.erase(r);
}

bool TXlsPrnCellMethod::GetRowHidden() {
    Target t = Resolve();
    return Writable() && t.sheet && t.sheet->setup.hiddenRows.count(t.rect.row1) > 0;
}

namespace {

// Inserts count lines at `at` into the grid and moves the sheet-level record and the lines with them.
void InsertLines(TXlsPrnSheetInfo& sheet, bool columns, int at, int count) {
    if (columns)
        sheet.grid->InsertColumns(at, count);
    else
        sheet.grid->InsertRows(at, count);
    // The sheet-level record moves along with the grid, so widths, breaks and the other line-keyed
    // data stay with their cells.
    XlsShiftSheet(sheet.setup, columns, at, count);
    for (TXlsPrnLine& line : sheet.lines) {
        int& lo = columns ? line.rect.col1 : line.rect.row1;
        int& hi = columns ? line.rect.col2 : line.rect.row2;
        // A line's ends move independently: inserting 2 at 5 turns 3..6 into 3..8 and 7..9 into
        // 9..11, and leaves 1..4 unchanged.
        if (lo >= at) lo += count;
        if (hi >= at) hi += count;
    }
    (columns ? sheet.lastColumn : sheet.lastRow) += count;
}

} // namespace

void TXlsPrnCellMethod::InsertColumns() {
    if (!Writable()) return;
    Target t = Resolve();
    // The range's width is the count: "C:E" inserts 3 columns before column C.
    if (t.sheet && !t.wholeRows) InsertLines(*t.sheet, true, t.rect.col1, t.rect.col2 - t.rect.col1 + 1);
}

void TXlsPrnCellMethod::InsertRows() {
    if (!Writable()) return;
    Target t = Resolve();
    if (t.sheet && !t.wholeColumns) InsertLines(*t.sheet, false, t.rect.row1, t.rect.row2 - t.rect.row1 + 1);
}

void TXlsPrnCellMethod::Enter(int column, int row, const std::string& text, int kind) {
    // Callers reach this only after EachCell has found a selected sheet.
    TSheet& grid = *cell_.Sheet().Selected()->grid;
    grid.Cell(column, row).SetKind(kind);
    grid.SetCellText(column, row, text);
}

void TXlsPrnCellMethod::SetValue(const XlsValue& value) {
    if (!Writable()) return;
    std::string text;
    int kind = kCellText;
    // A number is written as float text with the number kind; a bool as TRUE or FALSE and a string
    // as given, both with the text kind. Any other value writes an empty text.
    if (const auto* number = std::get_if<double>(&value)) {
        text = WriteFloat(*number);
        kind = kCellNumber;
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        text = *s;
    } else if (const auto* b = std::get_if<bool>(&value)) {
        text = *b ? "TRUE" : "FALSE";
    }
    std::vector<std::pair<int, int>> cells;
    // EachCell supplies the silent, selection and range rules and makes an explicit range's cells.
    // The positions are gathered first and written afterwards through Enter.
    EachCell([&](TCellObj& c) { cells.emplace_back(c.Column(), c.Row()); });
    for (auto [c, r] : cells)
        Enter(c, r, text, kind);
}

XlsValue TXlsPrnCellMethod::GetValue() {
    if (!Writable()) return {};
    Target t = Resolve();
    if (!t.sheet) return {};
    const TCellObj* cell = t.sheet->grid->Find(t.rect.col1, t.rect.row1);
    // A cell with an error code returns its display text as a string value.
    if (!cell || cell->Code() != 0) return cell ? XlsValue(cell->DisplayText()) : XlsValue();
    const std::string& text = cell->Text();
    if (text.empty()) return {};
    double number = 0;
    // A text cell stays a string even when it reads as a number.
    if (cell->Kind() != kCellText && XlsReadsAsNumber(text, &number)) return number;
    return text;
}

void TXlsPrnCellMethod::SetText(const std::string& text) {
    if (!Writable()) return;
    std::string plain = text;
    // Commas are removed only for the test, so "1,234" is treated as numeric, gets the "@" format,
    // and is stored with its comma.
    std::erase(plain, ',');
    // A text that reads as a number is kept as text, shown as entered.
    if (XlsReadsAsNumber(plain)) SetNumFormat("@");
    SetValue(text);
}

std::string TXlsPrnCellMethod::GetText() {
    if (!Writable()) return {};
    Target t = Resolve();
    if (!t.sheet) return {};
    const TCellObj* cell = t.sheet->grid->Find(t.rect.col1, t.rect.row1);
    if (!cell) return {};
    std::string text = XlsPrnDisplayText(*cell);
    // Trailing spaces from the display format are trimmed.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void TXlsPrnCellMethod::SetFormula(const std::string& formula) {
    if (!Writable() || formula.empty()) return;
    std::vector<std::pair<int, int>> cells;
    EachCell([&](TCellObj& c) { cells.emplace_back(c.Column(), c.Row()); });
    // The formula is stored as text behind "=" with the number kind; an empty formula is ignored.
    for (auto [c, r] : cells)
        Enter(c, r, "=" + formula, kCellNumber);
}

void TXlsPrnCellMethod::SetAddInFormula(const std::string& formula, const std::string& addInFile) {
    // A printed sheet has no add-in library: the add-in's functions are called by name.
    std::string text = formula;
    const std::string placeholder = "$ADDINPATH$";
    // The placeholder is removed only when an add-in file is given: "$ADDINPATH$F(A1)" becomes
    // "F(A1)".
    if (!addInFile.empty())
        for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
            text.erase(at, placeholder.size());
    SetFormula(text);
}

TXlsCellMethod::RawRange TXlsPrnCellMethod::RangeObject() {
    Target t = Resolve();
    // A sheet that is not selected gives a null record with the resolved rectangle.
    return {t.sheet ? &t.sheet->setup : nullptr, t.rect};
}

// ---- cell object -------------------------------------------------------------------------------

TXlsPrnCellMethod& TXlsPrnCell::RangeText(const std::string& address) {
    // All calls share one method object, so the reference returned targets whatever address was
    // set last.
    method_.SetAddress(address);
    return method_;
}
TXlsPrnCellMethod& TXlsPrnCell::RangeAt(int column, int row) {
    return RangeText(XlsCellText(column, row));
}
TXlsPrnCellMethod& TXlsPrnCell::RangeOf(int col1, int row1, int col2, int row2) {
    return RangeText(XlsRangeText(col1, row1, col2, row2));
}

// ---- sheet method ------------------------------------------------------------------------------

XlsSheetData* TXlsPrnSheetMethod::PageData() {
    // The page record is the setup member of the selected sheet.
    TXlsPrnSheetInfo* s = sheet_.Selected();
    return s ? &s->setup : nullptr;
}

void TXlsPrnSheetMethod::SetSheetName(const std::string& name) {
    TXlsPrnSheetInfo* s = sheet_.Selected();
    // An empty name or one already in use is ignored. The grid is renamed by the old name before
    // the stored names change.
    if (!s || name.empty() || sheet_.FindSheet(name) >= 0) return;
    sheet_.Workbook().grid->RenameSheet(s->name, name);
    s->name = s->setup.name = name;
}

void TXlsPrnSheetMethod::SetSheetFontName(const std::string& name) {
    TXlsPrnSheetInfo* s = sheet_.Selected();
    if (!s || sheet_.Book().Silent()) return;
    s->fontName = name;
    // "A:XFD" resolves as whole columns, so only cells that already exist take the font; the font
    // stored on the sheet covers the rest.
    sheet_.CellObject().RangeText("A:XFD").SetFontName(name);
}

void TXlsPrnSheetMethod::SetSheetFontSize(double size) {
    TXlsPrnSheetInfo* s = sheet_.Selected();
    if (!s || sheet_.Book().Silent()) return;
    s->fontSize = size;
    sheet_.CellObject().RangeText("A:XFD").SetFontSize(size);
}

double TXlsPrnSheetMethod::GetColumnWidth(int column) {
    TXlsPrnSheetInfo* s = sheet_.Selected();
    if (!s) return 0;
    auto it = s->setup.colWidths.find(column);
    return it != s->setup.colWidths.end() ? it->second : kDefaultColumnWidth;
}

double TXlsPrnSheetMethod::GetRowHeight(int row) {
    TXlsPrnSheetInfo* s = sheet_.Selected();
    if (!s) return 0;
    auto it = s->setup.rowHeights.find(row);
    return it != s->setup.rowHeights.end() ? it->second : kDefaultRowHeight;
}

void TXlsPrnSheetMethod::SetColumnWidth(int column, double width) {
    TXlsPrnSheetInfo* s = sheet_.Selected();
    if (!s || column <= 0 || sheet_.Book().Silent()) return;
    // Widths are stored in characters, 0..255, and the grid gets the pixel width.
    const double chars = std::clamp(width, 0.0, 255.0);
    s->setup.colWidths[column] = chars;
    s->grid->SetColumnWidth(column, ColumnPixels(chars));
}

void TXlsPrnSheetMethod::SetRowHeight(int row, double height) {
    TXlsPrnSheetInfo* s = sheet_.Selected();
    if (!s || row <= 0 || sheet_.Book().Silent()) return;
    // Heights are stored in points, 0..409, and the grid gets pixels.
    const double points = std::clamp(height, 0.0, 409.0);
    s->setup.rowHeights[row] = points;
    s->grid->SetRowHeight(row, RowPixels(points));
}

void TXlsPrnSheetMethod::SetPrintTitleRows(const std::string& address) {
    TXlsPageMethod::SetPrintTitleRows(address);
    TXlsPrnSheetInfo* s = sheet_.Selected();
    if (!s) return;
    // The grid's repeated rows are taken from the address the base call stored, not from the raw
    // argument; negative parts become 0.
    const XlsRangeRef ref = XlsParseRange(s->setup.printTitleRows);
    s->grid->repeatStart = std::max(ref.first.row, 0);
    s->grid->repeatEnd = std::max(ref.last.row, 0);
}

void TXlsPrnSheetMethod::SetPaletteColor(int abstractIndex, std::uint32_t colorRef) {
    const int excel = XlsExcelColorIndex(abstractIndex);
    // The automatic index has no palette slot and is ignored.
    if (excel != kXlAutomatic) sheet_.Workbook().palette[XlsPaletteIndex(excel)] = XlsColorRefToRgb(colorRef);
}

void TXlsPrnSheetMethod::SetPrecisionAsDisplayed(bool on) {
    sheet_.Workbook().precisionAsDisplayed = on;
}

void TXlsPrnSheetMethod::SetPageSetup(int paper, int zoom, int orientation, double headerMargin,
                                      double footerMargin) {
    ApplyPageSetup(paper, zoom,
                   orientation == kPrintLandscape  ? "landscape"
                   : orientation == kPrintPortrait ? "portrait"
                                                   : "",
                   headerMargin, footerMargin);
    TXlsPrnSheetInfo* s = sheet_.Selected();
    if (!s) return;
    s->grid->paperSize = paper;
    // The grid takes the zoom after ApplyPageSetup has clamped it.
    s->grid->paperZoom = s->setup.page.zoom;
    if (orientation == kPrintLandscape) s->grid->paperOrnt = TPaperOrnt::Landscape;
    if (orientation == kPrintPortrait) s->grid->paperOrnt = TPaperOrnt::Portrait;
}

bool TXlsPrnSheetMethod::PrintSheet() {
    TXlsPrnSheetInfo* s = sheet_.Selected();
    auto& printer = sheet_.Book().printer;
    // Returns false when no sheet is selected, no printer callback is set, or the callback fails.
    return s && printer && printer(sheet_.Workbook(), *s);
}

// ---- sheet list --------------------------------------------------------------------------------

namespace {

// A printed sheet reaches as far as a worksheet, so that formulas may refer to any cell of it
// (the counts take in the grid's fixed row and column; cells are made only when written).
void Bind(TXlsPrnSheetInfo& info, TSheet& grid) {
    info.grid = &grid;
    info.name = info.setup.name = grid.Name();
    // The size takes in the grid's fixed row and column, hence the extra line each way.
    grid.SetSize(kXlsMaxColumn + 1, kXlsMaxRow + 1);
    grid.fixedRowCount = true;
}

} // namespace

TXlsPrnSheet::TXlsPrnSheet(TXlsPrnBook& book, TXlsPrnBookInfo& info)
    : book_(book), info_(info), method_(*this), cell_(*this) {
    // One info is made per grid sheet already in the book, and the first one is selected, or -1
    // when there is none.
    for (int i = 0; i < info_.grid->SheetCount(); ++i) {
        infos_.push_back(std::make_unique<TXlsPrnSheetInfo>());
        Bind(*infos_.back(), info_.grid->SheetAt(i));
    }
    selected_ = infos_.empty() ? -1 : 0;
}

int TXlsPrnSheet::AddSheetInfo() {
    // The info has no grid yet, and SelectSheet refuses to select it until one is bound.
    infos_.push_back(std::make_unique<TXlsPrnSheetInfo>());
    return static_cast<int>(infos_.size()) - 1;
}

TXlsPrnSheetMethod& TXlsPrnSheet::SelectSheet(const std::string& name) {
    const int index = FindSheet(name);
    if (index < 0 || !infos_[static_cast<std::size_t>(index)]->grid)
        throw EXlsError("シートを選択できません。");
    selected_ = index;
    return method_;
}

void TXlsPrnSheet::ExchangeSheets(int a, int b) {
    const int n = SheetCount();
    // Only the list order is swapped; the grid book's sheets keep their places.
    if (a >= 0 && b >= 0 && a < n && b < n)
        std::swap(infos_[static_cast<std::size_t>(a)], infos_[static_cast<std::size_t>(b)]);
}

bool TXlsPrnSheet::AddSheet(const std::string& name, int position) {
    // The name must be free both in this list and in the grid book.
    if (name.empty() || FindSheet(name) >= 0 || info_.grid->Sheet(name)) return false;
    std::size_t at = infos_.size();
    if (position >= 0) {
        // An explicit position is clamped to the end; a negative one inserts before "Sheet1" when
        // present, else at the end.
        at = std::min<std::size_t>(static_cast<std::size_t>(position), infos_.size());
    } else {
        const int sheet1 = FindSheet("Sheet1");
        if (sheet1 >= 0) at = static_cast<std::size_t>(sheet1);
    }
    auto sheet = std::make_unique<TXlsPrnSheetInfo>();
    Bind(*sheet, info_.grid->AddSheet(name));
    infos_.insert(infos_.begin() + static_cast<std::ptrdiff_t>(at), std::move(sheet));
    return true;
}

int TXlsPrnSheet::DeleteSheet(const std::string& name) {
    const int index = FindSheet(name);
    // A book keeps at least one sheet.
    if (index < 0 || infos_.size() <= 1) return -1;
    info_.grid->DeleteSheet(name);
    infos_.erase(infos_.begin() + index);
    // A selection at or past the deleted index moves back one, with 0 as the floor: selected 2
    // after deleting 1 becomes 1.
    if (selected_ >= index) selected_ = std::max(0, selected_ - 1);
    return index;
}

int TXlsPrnSheet::FindSheet(const std::string& name) const {
    for (std::size_t i = 0; i < infos_.size(); ++i)
        if (infos_[i]->name == name) return static_cast<int>(i);
    return -1;
}

std::string TXlsPrnSheet::SheetName(int index) const {
    return index >= 0 && index < SheetCount() ? infos_[static_cast<std::size_t>(index)]->name : std::string();
}

TXlsPrnSheetInfo* TXlsPrnSheet::Selected() {
    if (selected_ < 0 || selected_ >= SheetCount()) return nullptr;
    return infos_[static_cast<std::size_t>(selected_)].get();
}

void TXlsPrnSheet::UsedArea(int& lastColumn, int& lastRow) {
    lastColumn = lastRow = 1;
    if (const TXlsPrnSheetInfo* s = Selected()) {
        const XlsRect used = XlsPrnUsedRect(*s);
        lastColumn = used.col2;
        lastRow = used.row2;
    }
}

void TXlsPrnSheet::GetPrintArea(int& col1, int& row1, int& col2, int& row2) {
    const TXlsPrnSheetInfo* s = Selected();
    if (s && !s->setup.printArea.empty()) {
        // A stored print area is returned as parsed. Without one the area is A1 to the used
        // rectangle's far corner.
        const XlsRangeRef ref = XlsParseRange(s->setup.printArea);
        col1 = ref.first.col;
        row1 = ref.first.row;
        col2 = ref.last.col;
        row2 = ref.last.row;
        return;
    }
    col1 = row1 = 1;
    UsedArea(col2, row2);
}

// ---- book --------------------------------------------------------------------------------------

bool TXlsPrnBookMethod::ActivateBook(int index) {
    if (index < 0 || index >= book_.BookCount()) return false;
    book_.SetActive(index);
    return true;
}

TXlsPrnBookInfo* TXlsPrnBookMethod::CurrentWorkbook() {
    return book_.ActiveIndex() >= 0 ? &book_.BookInfo(book_.ActiveIndex()) : nullptr;
}

void TXlsPrnBookMethod::RestoreSelectedBook() {
    // Makes the book chosen by SelectBook active again after another book was activated.
    if (book_.SelectedIndex() >= 0) book_.SetActive(book_.SelectedIndex());
}

bool TXlsPrnBookMethod::PrintBook() {
    TXlsPrnBookInfo* info = CurrentWorkbook();
    if (!info || !book_.printer) return false;
    bool all = true;
    for (int i = 0; i < info->sheets->SheetCount(); ++i)
        all = book_.printer(*info, info->sheets->SheetInfo(i)) && all;
    return all;
}

TXlsPrnBook::TXlsPrnBook() : method_(*this) {}
TXlsPrnBook::~TXlsPrnBook() = default;

int TXlsPrnBook::AddBookInfo() {
    auto info = std::make_unique<TXlsPrnBookInfo>();
    // The grid book must exist before the sheet list, whose constructor binds its sheets.
    info->grid = std::make_unique<TBook>();
    info->sheets = std::make_unique<TXlsPrnSheet>(*this, *info);
    books_.push_back(std::move(info));
    return static_cast<int>(books_.size()) - 1;
}

TXlsPrnBookMethod& TXlsPrnBook::SelectBook(const std::string& name) {
    const int index = FindBook(name);
    // The book is both activated and selected.
    if (index < 0 || !method_.ActivateBook(index)) throw EXlsError("ブックを作成できません。");
    selected_ = index;
    return method_;
}

TXlsPrnSheet& TXlsPrnBook::SheetList() {
    // Sheet access needs an active book and throws without one.
    if (active_ < 0 || active_ >= BookCount()) throw EXlsError("ブックを作成できません。");
    return *books_[static_cast<std::size_t>(active_)]->sheets;
}

int TXlsPrnBook::FindBook(const std::string& name) const {
    for (std::size_t i = 0; i < books_.size(); ++i)
        if (books_[i]->name == name) return static_cast<int>(i);
    return -1;
}

std::string TXlsPrnBook::BookName(int index) const {
    return index >= 0 && index < BookCount() ? books_[static_cast<std::size_t>(index)]->name : std::string();
}

bool TXlsPrnBook::SetSilent(bool silent) {
    // Returns the previous setting so the caller can restore it.
    return std::exchange(silent_, silent);
}

void TXlsPrnBook::ExchangeBooks(int a, int b) {
    const int n = BookCount();
    if (a >= 0 && b >= 0 && a < n && b < n)
        std::swap(books_[static_cast<std::size_t>(a)], books_[static_cast<std::size_t>(b)]);
}

int TXlsPrnBook::ActiveFormat() const {
    // With no active book the format reported is 2007.
    return active_ >= 0 && active_ < BookCount() ? books_[static_cast<std::size_t>(active_)]->format : 2007;
}

int TXlsPrnBook::NewBook(const std::string& name, int format) {
    const int index = AddBookInfo();
    TXlsPrnBookInfo& info = *books_[static_cast<std::size_t>(index)];
    info.inUse = true;
    info.format = format;
    info.name = name;
    // A new grid book starts with its sheet "Sheet1", which the sheet list took in.
    active_ = index;
    return index;
}

namespace {

std::uint32_t RgbOf(const XlsWorkbook& book, const XlsColor& color) {
    switch (color.kind) {
    case XlsColor::kRgb:
        return color.value;
    case XlsColor::kIndexed:
        return book.PaletteRgb(static_cast<int>(color.value));
    default:
        return 0; // automatic: black text and lines
    }
}

int BorderKindOfStyle(const std::string& style) {
    // Style names are matched against the 2010 names of kinds 1..13. An empty style gives 0, and
    // an unknown non-empty one gives 1.
    for (int kind = 1; kind <= 13 && !style.empty(); ++kind)
        if (XlsBorderStyleName(kind, 2010) == style) return kind;
    return style.empty() ? 0 : 1;
}

int HorzCodeOf(const std::string& name) {
    static const std::map<std::string, XlsHorz> slots{{"left", kHorzLeft},
                                                      {"center", kHorzCenter},
                                                      {"right", kHorzRight},
                                                      {"fill", kHorzFill},
                                                      {"justify", kHorzJustify},
                                                      {"centerContinuous", kHorzCenterAcross},
                                                      {"distributed", kHorzDistributed}};
    const auto it = slots.find(name);
    // An unknown or empty name maps to general alignment.
    return XlsPrintConstant(XlsGroup::HorzAlign, it == slots.end() ? kHorzGeneral : it->second);
}

// Excel puts a cell's text at the bottom unless told otherwise.
int VertCodeOf(const std::string& name) {
    static const std::map<std::string, XlsVert> slots{{"top", kVertTop},
                                                      {"center", kVertCenter},
                                                      {"justify", kVertJustify},
                                                      {"distributed", kVertDistributed}};
    const auto it = slots.find(name);
    return XlsPrintConstant(XlsGroup::VertAlign, it == slots.end() ? kVertBottom : it->second);
}

void ApplyStyle(TCellAttributes& a, const XlsWorkbook& book, const XlsStyle& style) {
    a.displayFormat = style.numFormat;
    a.fontName = style.font.name;
    a.fontSize = style.font.size;
    a.bold = style.font.bold;
    a.italic = style.font.italic;
    a.strike = style.font.strike;
    a.superscript = style.font.superscript;
    a.subscript = style.font.subscript;
    a.underline = style.font.underline;
    a.fontColor = RgbOf(book, style.font.color);
    a.filled = style.fill.has_value();
    a.color = style.fill ? RgbOf(book, *style.fill) : 0xFFFFFF;
    for (std::size_t side = 0; side < 4; ++side) {
        a.edges[side].kind = BorderKindOfStyle(style.edges[side].style);
        a.edges[side].color = a.edges[side].kind ? RgbOf(book, style.edges[side].color) : 0;
    }
    a.horz = HorzCodeOf(style.horizontal);
    // The same mapping as SetHorzAlign, so the grid's alignment agrees with the stored code.
    a.align = (a.horz == 22 || a.horz == 25 || a.horz == 522 || a.horz == 523) ? 2
              : (a.horz == 23 || a.horz == 26)                                 ? 1
                                                                               : 0;
    a.vert = VertCodeOf(style.vertical);
    // A rotation of 255 marks vertical text.
    a.verticalText = style.rotation == 255;
    a.wrap = style.wrap;
    a.shrink = style.shrink;
    a.locked = style.locked;
    a.indent = style.indent;
}

// The conditional formats that hold for a cell change its number format, fill and text colour.
void ApplyConditions(TCellAttributes& a, const XlsWorkbook& book, const XlsSheetData& sheet, int col,
                     int row) {
    static const std::map<std::string, std::string> operators{
        {"equal", "="},    {"notEqual", "<>"},           {"greaterThan", ">"},
        {"lessThan", "<"}, {"greaterThanOrEqual", ">="}, {"lessThanOrEqual", "<="}};
    // Rules are applied in order, so a later rule that holds overrides the format and colours of
    // an earlier one.
    for (const XlsConditionalFormat& rule : sheet.conditions) {
        const XlsRangeRef ref = XlsParseRange(rule.range);
        const int c1 = ref.first.col, r1 = ref.first.row;
        // A single-cell range has no last corner, so it ends where it starts.
        const int c2 = ref.last.col > 0 ? ref.last.col : c1, r2 = ref.last.row > 0 ? ref.last.row : r1;
        if (col < c1 || col > c2 || row < r1 || row > r2) continue;
        std::string formula = rule.formula;
        if (rule.type == "cellIs") {
            const auto op = operators.find(rule.op);
            if (op == operators.end()) continue;
            // For cell B3 with greaterThan and formula 10 this builds "$B$3>(10)". Unknown
            // operators and rule types other than cellIs and expression are skipped.
            formula =
                "$" + XlsColumnText(col) + "$" + std::to_string(row) + op->second + "(" + rule.formula + ")";
        } else if (rule.type != "expression") {
            continue;
        }
        // The offsets from the range's top-left let the rule's relative references follow the
        // cell.
        if (!XlsIsTrue(XlsFormulaValue(book, sheet, formula, col - c1, row - r1))) continue;
        if (!rule.numFormat.empty()) a.displayFormat = rule.numFormat;
        if (rule.fill) {
            a.filled = true;
            a.color = *rule.fill;
        }
        if (rule.fontColor) a.fontColor = *rule.fontColor;
    }
}

// A text through the section of its format that holds "@" (the text with literal text around
// it); the text alone when no section does.
std::string TextThroughFormat(const std::string& text, const std::string& format) {
    std::string out;
    bool quoted = false, hasAt = false;
    // The loop runs one step past the end and reads a virtual ";" there, so the last section is
    // closed like the others.
    for (std::size_t i = 0; i <= format.size(); ++i) {
        const char c = i < format.size() ? format[i] : ';';
        if (c == ';' && !quoted) {
            // Sections are read left to right, and the first one holding an unquoted "@" wins.
            // With format 0;"Name: "@ the second section gives "Name: " followed by the text, and
            // the quote marks are dropped.
            if (hasAt) return out;
            out.clear();
            hasAt = false;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '@' && !quoted) {
            out += text;
            hasAt = true;
        } else if (c == '\\' && !quoted && i + 1 < format.size()) {
            out += format[++i];
        } else {
            out += c;
        }
    }
    // When no section has "@", the text is shown unchanged.
    return text;
}

// The value a cell shows as the grid's text and kind: numbers as numbers, texts through the
// text section of their format.
std::pair<std::string, int> GridEntry(const XlsValue& value, const std::string& format) {
    if (const auto* number = std::get_if<double>(&value)) return {WriteFloat(*number), kCellNumber};
    // A bool is shown as TRUE or FALSE with the text kind; an empty value gives an empty text.
    if (const auto* b = std::get_if<bool>(&value)) return {*b ? "TRUE" : "FALSE", kCellText};
    if (const auto* text = std::get_if<std::string>(&value))
        return {TextThroughFormat(*text, format), kCellText};
    return {{}, kCellText};
}

void CopySheet(TXlsPrnSheetInfo& to, const XlsWorkbook& book, const XlsSheetData& from) {
    // The record is copied whole and then loses its cells, since their values go into the grid;
    // the name follows the grid sheet's name.
    to.setup = from;
    to.setup.cells.clear();
    to.setup.name = to.name;
    // The sheet font is the font of the default style; at() throws if the style index is out of
    // range.
    const XlsFont& font = book.styles.at(static_cast<std::size_t>(from.defaultStyle)).font;
    to.fontName = font.name;
    to.fontSize = font.size;
    TSheet& grid = *to.grid;
    for (const auto& [column, width] : from.colWidths)
        grid.SetColumnWidth(column, ColumnPixels(width));
    for (const auto& [row, height] : from.rowHeights)
        grid.SetRowHeight(row, RowPixels(height));
    const XlsRangeRef titles = XlsParseRange(from.printTitleRows);
    grid.repeatStart = std::max(titles.first.row, 0);
    grid.repeatEnd = std::max(titles.last.row, 0);
    for (const auto& [key, data] : from.cells) {
        const int col = XlsSheetData::KeyCol(key), row = XlsSheetData::KeyRow(key);
        const XlsStyle& style = book.styles.at(static_cast<std::size_t>(data.style));
        TCellObj& cell = grid.Cell(col, row);
        ApplyStyle(cell.attributes, book, style);
        ApplyConditions(cell.attributes, book, from, col, row);
        // Formulas are evaluated once here, and the grid keeps only the result.
        const XlsValue value = data.formula.empty() ? data.value : XlsFormulaValue(book, from, data.formula);
        const auto [text, kind] = GridEntry(value, cell.attributes.displayFormat);
        cell.SetKind(kind);
        // The values are final: a text starting with "=" stays a text.
        if (!text.empty()) grid.SetHostText(col, row, text);
        // Every copied cell widens the used area, even when its text is empty.
        to.lastColumn = std::max(to.lastColumn, col);
        to.lastRow = std::max(to.lastRow, row);
    }
    for (const XlsRect& m : from.merges)
        grid.merges.Merge(TCellRange::Of(m.col1, m.row1, m.col2, m.row2));
}

} // namespace

int TXlsPrnBook::NewBookFrom(const std::string& name, const XlsWorkbook& workbook) {
    // The new book is always of format 2007 and becomes active.
    const int index = NewBook(name, 2007);
    TXlsPrnBookInfo& info = BookInfo(index);
    info.palette = workbook.palette;
    info.precisionAsDisplayed = workbook.precisionAsDisplayed;
    TXlsPrnSheet& sheets = *info.sheets;
    const std::string first = sheets.SheetName(0); // the sheet a new book starts with
    for (const XlsSheetData& sheet : workbook.sheets) {
        // Sheets the book does not have yet are added at the end, so the source order is kept
        // after any starting sheet.
        if (sheets.FindSheet(sheet.name) < 0) sheets.AddSheet(sheet.name, sheets.SheetCount());
        const int at = sheets.FindSheet(sheet.name);
        if (at >= 0) CopySheet(sheets.SheetInfo(at), workbook, sheet);
    }
    // The starting sheet is dropped unless the workbook has a sheet of that name; DeleteSheet
    // keeps it when it is the only sheet.
    if (!workbook.FindSheet(first)) sheets.DeleteSheet(first);
    return index;
}

int TXlsPrnBook::OpenBook(const std::string& path) {
    // Any path fails, and the message is left in lastError_.
    lastError_ = path + " は印刷用のブックでは開けません。";
    return -1;
}

int TXlsPrnBook::OpenTemplate(const std::string& path, const std::string&) {
    return OpenBook(path);
}

int TXlsPrnBook::SaveBook(const std::string& name) {
    // Nothing is written; the index of the named book, or -1, is returned.
    return FindBook(name);
}

int TXlsPrnBook::CloseBook(const std::string& name, bool) {
    const int index = FindBook(name);
    if (index < 0) return -1;
    books_.erase(books_.begin() + index);
    // Indices after the closed book move back one, and one pointing at it becomes -1: closing 1
    // turns active 2 into 1 and active 1 into -1.
    auto after = [index](int i) { return i == index ? -1 : i > index ? i - 1 : i; };
    active_ = after(active_);
    selected_ = after(selected_);
    return index;
}

int TXlsPrnBook::CloseAllBooks(bool save) {
    // Books close from the front until none is left.
    while (!books_.empty())
        CloseBook(books_.front()->name, save);
    return 0;
}

} // namespace kivora
