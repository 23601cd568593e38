/*
 * Implements an in-memory workbook editor shaped like Excel automation. TXlsBook owns the open
 * books, and each book has an XlsWorkbook plus a TXlsSheet list of sheet names with a selected and
 * an active entry. TXlsCellMethod works on an address set through TXlsCell: each call checks that
 * the book is not silent, resolves the address against the selected sheet into a clamped
 * rectangle, and then edits interned styles, values, merges, breaks or row and column sets. Books
 * reach disk only through ReadXlsx and WriteXlsx, and a book read from a user's file is never
 * written back.
 */
#include "core/workbook/XlsBook.h"

#include "core/workbook/XlsxFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <utility>

namespace kivora {

namespace {

constexpr int kMaxRow = kXlsMaxRow;
constexpr int kMaxCol = kXlsMaxColumn;
// Reported for columns and rows that have no explicit size.
constexpr double kDefaultColumnWidth = 8.38;
constexpr double kDefaultRowHeight = 13.5;

// Only ASCII letters are lowered; other bytes pass through unchanged.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string WithoutCommas(std::string text) {
    // Every comma is dropped before number recognition, so "1,234" reads as 1234 and "1,2,3" as
    // 123.
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

// Maps a stored border style back to the kind that GetEdge reports. Weights collapse, so thin,
// medium, thick and hair all give 1, and any unlisted or empty style gives 0.
int EdgeKind(const std::string& style) {
    if (style == "thin" || style == "medium" || style == "thick" || style == "hair") return 1;
    if (style == "dashDot" || style == "mediumDashDot") return 9;
    if (style == "dashDotDot" || style == "mediumDashDotDot") return 11;
    if (style == "slantDashDot") return 13;
    if (style == "double") return 6;
    if (style == "dotted") return 4;
    if (style == "dashed" || style == "mediumDashed") return 3;
    return 0;
}

// Maps automation alignment values to SpreadsheetML names; any unlisted value gives the empty
// name.
std::string HorzName(int value) {
    switch (value) {
    case 1:
        return "general";
    case -4131:
        return "left";
    case -4108:
        return "center";
    case -4152:
        return "right";
    case 5:
        return "fill";
    case -4130:
        return "justify";
    case 7:
        return "centerContinuous";
    case -4117:
        return "distributed";
    default:
        return {};
    }
}

std::string VertName(int value) {
    switch (value) {
    case -4160:
        return "top";
    case -4108:
        return "center";
    case -4107:
        return "bottom";
    case -4130:
        return "justify";
    case -4117:
        return "distributed";
    default:
        return {};
    }
}

XlsColor ColorOfIndex(int abstractIndex) {
    // The automatic colour index gives a default-constructed XlsColor; every other index becomes a
    // palette reference.
    const int excel = XlsExcelColorIndex(abstractIndex);
    return excel == kXlAutomatic ? XlsColor{} : XlsColor::Indexed(XlsPaletteIndex(excel));
}

void UsedBounds(const XlsSheetData& sheet, int& lastCol, int& lastRow) {
    lastCol = 0;
    lastRow = 0;
    // Takes the farthest existing cell or merge corner along each axis; an empty sheet leaves both
    // at 0.
    for (const auto& [key, cell] : sheet.cells) {
        lastRow = std::max(lastRow, XlsSheetData::KeyRow(key));
        lastCol = std::max(lastCol, XlsSheetData::KeyCol(key));
    }
    for (const auto& m : sheet.merges) {
        lastRow = std::max(lastRow, m.row2);
        lastCol = std::max(lastCol, m.col2);
    }
}

} // namespace

bool XlsReadsAsNumber(const std::string& text, double* out) {
    // strtod skips leading whitespace, so text with a leading or trailing space is rejected here
    // to keep " 12" as text.
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "12a" is rejected.
    if (end != text.c_str() + text.size()) return false;
    // strtod also accepts hexadecimal, infinity and NaN forms, and any x or n rejects them:
    // "0x1A", "inf" and "nan".
    if (text.find_first_of("xXnN") != std::string::npos) return false; // hex, inf, nan
    if (out) *out = value;
    return true;
}

// The border kind of a value given as a kind or as its constant (kind · 2^24).
int XlsBorderKindOf(int value) {
    // Values from 2^24 up are shifted down, so 3·2^24 gives 3; smaller values are already kinds.
    return value >= (1 << 24) ? value >> 24 : value;
}

// SpreadsheetML style of a border kind; the weight is kept only for continuous lines or formats
// newer than 97, as Excel's automation writes it.
std::string XlsBorderStyleName(int kind, int format) {
    // The thin entry is the style used for a non-continuous kind at format 97 or older; otherwise
    // the weighted entry is used.
    struct Kind {
        const char* thin;
        const char* weighted;
        bool continuous;
    };
    static const Kind kinds[] = {
        {"thin", "thin", true},
        {"thin", "medium", true},
        {"dashed", "dashed", false},
        {"dotted", "dotted", false},
        {"thin", "thick", true},
        {"double", "double", false},
        {"thin", "hair", true},
        {"dashed", "mediumDashed", false},
        {"dashDot", "dashDot", false},
        {"dashDot", "mediumDashDot", false},
        {"dashDotDot", "dashDotDot", false},
        {"dashDotDot", "mediumDashDotDot", false},
        {"slantDashDot", "slantDashDot", false},
    };
    // A kind outside 1..13 gives the empty style, and SetEdge then clears that border and its
    // colour.
    if (kind < 1 || kind > 13) return {};
    const Kind& k = kinds[kind - 1];
    // Kind 8 gives "dashed" at format 97 and "mediumDashed" at 2007; kind 2 gives "medium" at any
    // format.
    return (k.continuous || format > 97) ? k.weighted : k.thin;
}

int XlsFormatOfPath(const std::string& path) {
    const std::string ext = Lower(std::filesystem::path(path).extension().string());
    // Only ".xls", in any letter case, gives 2003; every other extension, or none, gives 2007.
    return ext == ".xls" ? 2003 : 2007;
}

// ---- cell method -------------------------------------------------------------------------------

struct TXlsCellMethod::Target {
    // Null when no sheet is selected; every caller then does nothing.
    XlsSheetData* sheet = nullptr;
    XlsRect rect;
    bool wholeColumns = false; // rows absent
    bool wholeRows = false;    // columns absent
};

// Turns the address into an ordered rectangle on the selected sheet and records whether it names
// whole columns or whole rows.
TXlsCellMethod::Target TXlsCellMethod::Resolve() {
    Target t;
    t.sheet = cell_.Sheet().Selected();
    if (!t.sheet) return t;
    const XlsRangeRef ref = XlsParseRange(address_);
    // The whole-column and whole-row flags come from the first corner only.
    t.wholeColumns = ref.first.row <= 0 && ref.first.col > 0;
    t.wholeRows = ref.first.col <= 0 && ref.first.row > 0;
    auto lo = [](int a, int b) { return std::min(a, b); };
    auto hi = [](int a, int b) { return std::max(a, b); };
    // Absent parts are filled in. "C" gives columns 3..3 and rows 1..kMaxRow, "5" gives columns
    // 1..kMaxCol with row 5, and "D7:B3" is reordered to B3:D7 below.
    const int c1 = ref.first.col > 0 ? ref.first.col : 1;
    const int c2 = ref.last.col > 0 ? ref.last.col : (t.wholeRows ? kMaxCol : c1);
    const int r1 = ref.first.row > 0 ? ref.first.row : 1;
    const int r2 = ref.last.row > 0 ? ref.last.row : (t.wholeColumns ? kMaxRow : r1);
    // Only the upper bounds are capped. When both corners lie past the edge, col1 ends up above
    // col2, and the loops over the rectangle then do nothing.
    t.rect = {lo(c1, c2), lo(r1, r2), std::min(hi(c1, c2), kMaxCol), std::min(hi(r1, r2), kMaxRow)};
    return t;
}

bool TXlsCellMethod::Writable() {
    // A silent book refuses every cell read and write; getters then return their empty value.
    return !cell_.Sheet().Book().Silent();
}

// Applies edit to a copy of each distinct style in the range and stores the interned result back
// in the cells.
template <typename Fn> void TXlsCellMethod::EditStyles(Fn&& edit) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet) return;
    XlsWorkbook& book = cell_.Sheet().Workbook();
    std::map<int, int> changed; // style before → after, so each style is edited once per call
    auto restyle = [&](XlsCellData& cell) {
        auto it = changed.find(cell.style);
        if (it == changed.end()) {
            XlsStyle style = book.styles[cell.style];
            edit(style);
            // The new index is remembered, so later cells with the same old style reuse it without
            // running edit again.
            it = changed.emplace(cell.style, book.InternStyle(style)).first;
        }
        cell.style = it->second;
    };
    // For whole rows or columns only existing cells are restyled, so "A:XFD" creates no new cells.
    if (t.wholeColumns || t.wholeRows) {
        // A whole row or column: the cells that exist in it.
        for (auto& [key, cell] : t.sheet->cells) {
            const int c = XlsSheetData::KeyCol(key), r = XlsSheetData::KeyRow(key);
            if (c >= t.rect.col1 && c <= t.rect.col2 && r >= t.rect.row1 && r <= t.rect.row2) restyle(cell);
        }
        return;
    }
    // A bounded range creates its missing cells with the sheet's default style before editing, so
    // formatting also reaches empty cells.
    for (int r = t.rect.row1; r <= t.rect.row2; ++r)
        for (int c = t.rect.col1; c <= t.rect.col2; ++c) {
            auto [it, added] = t.sheet->cells.try_emplace(XlsSheetData::Key(c, r));
            if (added) it->second.style = t.sheet->defaultStyle;
            restyle(it->second);
        }
}

void TXlsCellMethod::SetNumFormat(const std::string& format) {
    EditStyles([&](XlsStyle& s) { s.numFormat = format; });
}
void TXlsCellMethod::SetFormatText(const std::string& format) {
    SetNumFormat(format);
}
void TXlsCellMethod::SetFontName(const std::string& name) {
    EditStyles([&](XlsStyle& s) { s.font.name = name; });
}
void TXlsCellMethod::SetFontSize(double size) {
    EditStyles([&](XlsStyle& s) { s.font.size = size; });
}
void TXlsCellMethod::SetFontColorIndex(int abstractIndex) {
    EditStyles([&](XlsStyle& s) { s.font.color = ColorOfIndex(abstractIndex); });
}
void TXlsCellMethod::SetFillColorIndex(int abstractIndex) {
    const XlsColor color = ColorOfIndex(abstractIndex);
    EditStyles([&](XlsStyle& s) {
        // The automatic colour removes the fill instead of storing an automatic one.
        if (color.kind == XlsColor::kAuto)
            s.fill.reset();
        else
            s.fill = color;
    });
}
void TXlsCellMethod::SetFontRGB(std::int64_t colorRef) {
    // A negative colour reference is ignored and leaves every style untouched.
    if (colorRef < 0) return;
    EditStyles([&](XlsStyle& s) {
        s.font.color = XlsColor::Rgb(XlsColorRefToRgb(static_cast<std::uint32_t>(colorRef)));
    });
}
void TXlsCellMethod::SetFillRGB(std::int64_t colorRef) {
    if (colorRef < 0) return;
    EditStyles(
        [&](XlsStyle& s) { s.fill = XlsColor::Rgb(XlsColorRefToRgb(static_cast<std::uint32_t>(colorRef))); });
}
void TXlsCellMethod::SetFontStyle(int style) {
    EditStyles([&](XlsStyle& s) {
        // Values 0 to 2 set bold and italic exclusively and leave strike and scripts alone. Any
        // other value sets strike, superscript and subscript from its flag and clears the other
        // two, so 8 sets superscript only and 3 clears all three.
        if (style >= 0 && style <= 2) {
            s.font.bold = style == 1;
            s.font.italic = style == 2;
            return;
        }
        s.font.strike = style == 4;
        s.font.superscript = style == 8;
        s.font.subscript = style == 16;
    });
}
void TXlsCellMethod::SetUnderline(int kind) {
    // Only kinds 1 and 2 are kept; any other kind becomes 0.
    EditStyles([&](XlsStyle& s) { s.font.underline = kind == 1 || kind == 2 ? kind : 0; });
}
void TXlsCellMethod::SetHorzAlign(int value) {
    EditStyles([&](XlsStyle& s) { s.horizontal = HorzName(value); });
}
void TXlsCellMethod::SetVertAlign(int value) {
    EditStyles([&](XlsStyle& s) {
        // Vertical text is stored as rotation 255 and leaves the vertical alignment unchanged.
        if (value == kXlVerticalText)
            s.rotation = 255;
        else
            s.vertical = VertName(value);
    });
}
void TXlsCellMethod::SetWrapText(bool on) {
    EditStyles([&](XlsStyle& s) { s.wrap = on; });
}
void TXlsCellMethod::SetShrinkToFit(bool on) {
    EditStyles([&](XlsStyle& s) { s.shrink = on; });
}
void TXlsCellMethod::SetLocked(bool on) {
    EditStyles([&](XlsStyle& s) { s.locked = on; });
}
void TXlsCellMethod::SetIndent(int level) {
    // Clamped to 0..250.
    EditStyles([&](XlsStyle& s) { s.indent = std::clamp(level, 0, 250); });
}

void TXlsCellMethod::SetEdge(XlsEdgeSide side, int value, std::int64_t colorRef) {
    // The style name is worked out once, outside the edit, using the active book's format for the
    // weight rule.
    const std::string style = XlsBorderStyleName(XlsBorderKindOf(value), cell_.Sheet().Book().ActiveFormat());
    EditStyles([&](XlsStyle& s) {
        s.edges[side].style = style;
        // An empty style clears the colour too; a negative colorRef keeps the edge's existing
        // colour.
        if (style.empty())
            s.edges[side].color = {};
        else if (colorRef >= 0)
            s.edges[side].color = XlsColor::Rgb(XlsColorRefToRgb(static_cast<std::uint32_t>(colorRef)));
    });
}

int TXlsCellMethod::GetEdge(XlsEdgeSide side) {
    if (!Writable()) return 0;
    Target t = Resolve();
    if (!t.sheet) return 0;
    // Only the top-left cell is read, and a cell that does not exist reports 0.
    const XlsCellData* cell = t.sheet->Find(t.rect.col1, t.rect.row1);
    if (!cell) return 0;
    return EdgeKind(cell_.Sheet().Workbook().styles[cell->style].edges[side].style);
}

void TXlsCellMethod::SetBorderTop(int kind, std::int64_t colorRef) {
    SetEdge(kEdgeTop, kind, colorRef);
}
void TXlsCellMethod::SetBorderBottom(int kind, std::int64_t colorRef) {
    SetEdge(kEdgeBottom, kind, colorRef);
}
void TXlsCellMethod::SetBorderLeft(int kind, std::int64_t colorRef) {
    SetEdge(kEdgeLeft, kind, colorRef);
}
void TXlsCellMethod::SetBorderRight(int kind, std::int64_t colorRef) {
    SetEdge(kEdgeRight, kind, colorRef);
}
int TXlsCellMethod::GetBorderTop() {
    return GetEdge(kEdgeTop);
}
int TXlsCellMethod::GetBorderBottom() {
    return GetEdge(kEdgeBottom);
}
int TXlsCellMethod::GetBorderLeft() {
    return GetEdge(kEdgeLeft);
}
int TXlsCellMethod::GetBorderRight() {
    return GetEdge(kEdgeRight);
}

void TXlsCellMethod::SetMerge(bool on) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet) return;
    auto& merges = t.sheet->merges;
    const XlsRect r = t.rect;
    // Merging replaces the merged areas it touches; unmerging removes them.
    std::erase_if(merges, [&](const XlsRect& m) {
        // Intervals that share at least one cell on both axes count as touching, so a merge of
        // B2:C3 is removed by an address of C3:D4.
        return m.col1 <= r.col2 && r.col1 <= m.col2 && m.row1 <= r.row2 && r.row1 <= m.row2;
    });
    // A single cell is never recorded as a merge, so merging one cell only removes the merges it
    // touches.
    if (on && (r.col1 != r.col2 || r.row1 != r.row2)) merges.push_back(r);
}

void TXlsCellMethod::SetPageBreak(int value) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet) return;
    // kXlPageBreakNone and 0 both remove the break; any other value adds one.
    const bool add = value != kXlPageBreakNone && value != 0;
    auto apply = [add](std::set<int>& breaks, int at) {
        // Positions of 1 or below are never stored or removed.
        if (at <= 1) return;
        if (add)
            breaks.insert(at);
        else
            breaks.erase(at);
    };
    // Whole columns set a column break at their first column; any other address, a single cell
    // included, sets a row break at its first row.
    if (t.wholeColumns)
        apply(t.sheet->colBreaks, t.rect.col1);
    else
        apply(t.sheet->rowBreaks, t.rect.row1);
}

void TXlsCellMethod::SetFreezePanes(bool on) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet) return;
    // The top-left cell of the range is stored as the freeze position; turning freezing off stores
    // 0 for both.
    t.sheet->freezeCol = on ? t.rect.col1 : 0;
    t.sheet->freezeRow = on ? t.rect.row1 : 0;
}

void TXlsCellMethod::SetColumnHidden(bool hidden) {
    if (!Writable()) return;
    Target t = Resolve();
    // A whole-row address spans every column, so it changes nothing here.
    if (!t.sheet || t.wholeRows) return;
    for (int c = t.rect.col1; c <= t.rect.col2; ++c)
        if (hidden)
            t.sheet->hiddenCols.insert(c);
        else
            t.sheet->hiddenCols.erase(c);
}

bool TXlsCellMethod::GetColumnHidden() {
    Target t = Resolve();
    // Only the first column of the range is checked.
    return Writable() && t.sheet && t.sheet->hiddenCols.count(t.rect.col1) > 0;
}

void TXlsCellMethod::SetRowHidden(bool hidden) {
    if (!Writable()) return;
    Target t = Resolve();
    if (!t.sheet || t.wholeColumns) return;
    for (int r = t.rect.row1; r <= t.rect.row2; ++r)
        if (hidden)
            t.sheet->hiddenRows.insert(r);
        else
            t.sheet->hiddenRows.erase(r);
}

bool TXlsCellMethod::GetRowHidden() {
    Target t = Resolve();
    return Writable() && t.sheet && t.sheet->hiddenRows.count(t.rect.row1) > 0;
}

void XlsShiftSheet(XlsSheetData& sheet, bool columns, int at, int count) {
    // Everything at or after at moves by count along one axis; positions before it stay in place.
    auto moved = [&](int v) { return v >= at ? v + count : v; };
    std::map<std::uint64_t, XlsCellData> cells;
    for (auto& [key, cell] : sheet.cells) {
        const int c = XlsSheetData::KeyCol(key), r = XlsSheetData::KeyRow(key);
        const int nc = columns ? moved(c) : c, nr = columns ? r : moved(r);
        // Cells pushed past the sheet's last column or row are dropped; sizes, hidden sets and
        // breaks are shifted without this limit.
        if (nc <= kMaxCol && nr <= kMaxRow) cells.emplace(XlsSheetData::Key(nc, nr), std::move(cell));
    }
    sheet.cells = std::move(cells);
    auto shiftMap = [&](std::map<int, double>& sizes) {
        std::map<int, double> out;
        for (auto [k, v] : sizes)
            out.emplace(moved(k), v);
        sizes = std::move(out);
    };
    auto shiftSet = [&](std::set<int>& set) {
        std::set<int> out;
        for (int k : set)
            out.insert(moved(k));
        set = std::move(out);
    };
    if (columns) {
        shiftMap(sheet.colWidths);
        shiftSet(sheet.hiddenCols);
        shiftSet(sheet.colBreaks);
    } else {
        shiftMap(sheet.rowHeights);
        shiftSet(sheet.hiddenRows);
        shiftSet(sheet.rowBreaks);
    }
    for (auto& m : sheet.merges) {
        int& lo = columns ? m.col1 : m.row1;
        int& hi = columns ? m.col2 : m.row2;
        // A merge that straddles at grows: rows 2..5 with 2 rows inserted at 4 becomes rows 2..7.
        if (lo >= at) lo += count;
        if (hi >= at) hi += count;
    }
}

void TXlsCellMethod::InsertColumns() {
    if (!Writable()) return;
    Target t = Resolve();
    // The count is the width of the range, so "C:E" inserts 3 columns before column C.
    if (t.sheet && !t.wholeRows) XlsShiftSheet(*t.sheet, true, t.rect.col1, t.rect.col2 - t.rect.col1 + 1);
}

void TXlsCellMethod::InsertRows() {
    if (!Writable()) return;
    Target t = Resolve();
    // A single cell such as "B3" inserts one row before row 3.
    if (t.sheet && !t.wholeColumns)
        XlsShiftSheet(*t.sheet, false, t.rect.row1, t.rect.row2 - t.rect.row1 + 1);
}

void TXlsCellMethod::SetValue(const XlsValue& value) {
    if (!Writable()) return;
    Target t = Resolve();
    // Whole-row and whole-column addresses change nothing.
    if (!t.sheet || t.wholeColumns || t.wholeRows) return;
    const auto& styles = cell_.Sheet().Workbook().styles;
    for (int r = t.rect.row1; r <= t.rect.row2; ++r)
        for (int c = t.rect.col1; c <= t.rect.col2; ++c) {
            auto [it, added] = t.sheet->cells.try_emplace(XlsSheetData::Key(c, r));
            XlsCellData& cell = it->second;
            if (added) cell.style = t.sheet->defaultStyle;
            // The formula is cleared first, so a cell given a plain value never keeps an old
            // formula.
            cell.formula.clear();
            cell.value = value;
            // As in Excel, a text that starts with "=" is a formula and one that reads as a number
            // becomes the number, unless the cell is formatted as text.
            const auto* text = std::get_if<std::string>(&value);
            // Non-text values, and any text in a cell formatted "@", are stored exactly as given.
            if (!text || styles[cell.style].numFormat == "@") continue;
            double number = 0;
            // A lone "=" stays text because the text must be longer than one character.
            if (text->size() > 1 && text->front() == '=') {
                cell.formula = text->substr(1);
                cell.value = std::monostate{};
            } else if (XlsReadsAsNumber(WithoutCommas(*text), &number)) {
                cell.value = number;
            } else if (text->empty()) {
                cell.value = std::monostate{};
            }
        }
}

XlsValue TXlsCellMethod::GetValue() {
    if (!Writable()) return {};
    Target t = Resolve();
    if (!t.sheet) return {};
    // Reads the top-left cell only; a missing cell gives an empty value.
    const XlsCellData* cell = t.sheet->Find(t.rect.col1, t.rect.row1);
    return cell ? cell->value : XlsValue{};
}

void TXlsCellMethod::SetText(const std::string& text) {
    if (!Writable()) return;
    // Number-like text first gets the "@" format across the whole range, so SetValue keeps it as
    // text. "=1" is not number-like, so it still becomes a formula.
    if (XlsReadsAsNumber(WithoutCommas(text))) SetNumFormat("@");
    SetValue(text);
}

std::string TXlsCellMethod::GetText() {
    if (!Writable()) return {};
    Target t = Resolve();
    if (!t.sheet) return {};
    const XlsCellData* cell = t.sheet->Find(t.rect.col1, t.rect.row1);
    if (!cell) return {};
    std::string text = XlsDisplayText(cell->value, cell_.Sheet().Workbook().styles[cell->style].numFormat);
    // Trailing spaces of the displayed text are removed.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void TXlsCellMethod::SetFormula(const std::string& formula) {
    // An empty formula is ignored. Otherwise the text goes through SetValue's "=" rule, so in a
    // cell formatted "@" it is stored as text.
    if (formula.empty()) return;
    SetValue("=" + formula);
}

void TXlsCellMethod::SetAddInFormula(const std::string& formula, const std::string& addInFile) {
    if (!Writable()) return;
    std::string text = formula;
    if (!addInFile.empty()) {
        // A file book has no add-in library folder: the reference names the add-in file alone.
        const std::string reference = "'" + addInFile + "'";
        // Every "$ADDINPATH$" (11 characters) is replaced with the quoted file name.
        for (std::size_t at; (at = text.find("$ADDINPATH$")) != std::string::npos;)
            text.replace(at, 11, reference);
    }
    Target t = Resolve();
    if (!t.sheet) return;
    for (int r = t.rect.row1; r <= t.rect.row2; ++r)
        for (int c = t.rect.col1; c <= t.rect.col2; ++c) {
            // The text is stored as the formula directly, with no "=" rule and no "@" check, and
            // any value is cleared.
            XlsCellData& cell = t.sheet->cells[XlsSheetData::Key(c, r)];
            cell.formula = text;
            cell.value = std::monostate{};
        }
}

TXlsCellMethod::RawRange TXlsCellMethod::RangeObject() {
    // Returns the resolved sheet and rectangle without checking whether the book is silent.
    Target t = Resolve();
    return {t.sheet, t.rect};
}

// ---- cell object -------------------------------------------------------------------------------

TXlsCellMethod& TXlsCell::RangeText(const std::string& address) {
    // All accessors share one method object, and setting an address replaces the previous one, so
    // every returned reference targets the address set last.
    method_.SetAddress(address);
    return method_;
}
TXlsCellMethod& TXlsCell::RangeAt(int column, int row) {
    // Builds a relative address; "$" never appears here.
    return RangeText(XlsCellText(column, row));
}
TXlsCellMethod& TXlsCell::RangeOf(int col1, int row1, int col2, int row2) {
    return RangeText(XlsRangeText(col1, row1, col2, row2));
}

// ---- sheet method ------------------------------------------------------------------------------

XlsSheetData* TXlsSheetMethod::Data() {
    return sheet_.Selected();
}

void TXlsSheetMethod::SetSheetName(const std::string& name) {
    XlsSheetData* s = Data();
    // Empty names, and names already in the list, are refused.
    if (!s || name.empty() || sheet_.FindSheet(name) >= 0) return;
    // The list position is looked up by the old name before the sheet is renamed.
    const int index = sheet_.FindSheet(s->name);
    s->name = name;
    // Selected finds a sheet by its list name, so the sheet data and the list entry must both
    // carry the new name.
    if (index >= 0) sheet_.SheetInfo(index).name = name;
}

void TXlsSheetMethod::SetSheetFontName(const std::string& name) {
    // Existing cells in every column get the font through the cell method. The default style is
    // changed as well, so cells created later get the same font.
    auto& cell = sheet_.CellObject().RangeText("A:XFD");
    cell.SetFontName(name);
    // The same silent check that guards the cell method also guards the default style.
    if (XlsSheetData* s = Data(); s && !sheet_.Book().Silent()) {
        XlsStyle style = sheet_.Workbook().styles[s->defaultStyle];
        style.font.name = name;
        s->defaultStyle = sheet_.Workbook().InternStyle(style);
    }
}

void TXlsSheetMethod::SetSheetFontSize(double size) {
    auto& cell = sheet_.CellObject().RangeText("A:XFD");
    cell.SetFontSize(size);
    if (XlsSheetData* s = Data(); s && !sheet_.Book().Silent()) {
        XlsStyle style = sheet_.Workbook().styles[s->defaultStyle];
        style.font.size = size;
        s->defaultStyle = sheet_.Workbook().InternStyle(style);
    }
}

double TXlsSheetMethod::GetColumnWidth(int column) {
    XlsSheetData* s = Data();
    if (!s) return 0;
    auto it = s->colWidths.find(column);
    // A column with no explicit width reports 8.38, and no selected sheet reports 0.
    return it != s->colWidths.end() ? it->second : kDefaultColumnWidth;
}

double TXlsSheetMethod::GetRowHeight(int row) {
    XlsSheetData* s = Data();
    if (!s) return 0;
    auto it = s->rowHeights.find(row);
    return it != s->rowHeights.end() ? it->second : kDefaultRowHeight;
}

void TXlsSheetMethod::SetColumnWidth(int column, double width) {
    // Widths are clamped to 0..255; a column of 0 or less is ignored.
    if (XlsSheetData* s = Data(); s && column > 0 && !sheet_.Book().Silent())
        s->colWidths[column] = std::clamp(width, 0.0, 255.0);
}

void TXlsSheetMethod::SetRowHeight(int row, double height) {
    // Heights are clamped to 0..409; a row of 0 or less is ignored.
    if (XlsSheetData* s = Data(); s && row > 0 && !sheet_.Book().Silent())
        s->rowHeights[row] = std::clamp(height, 0.0, 409.0);
}

void TXlsSheetMethod::SetPaletteColor(int abstractIndex, std::uint32_t colorRef) {
    const int excel = XlsExcelColorIndex(abstractIndex);
    // The automatic index has no palette slot, so it changes nothing.
    if (excel != kXlAutomatic) sheet_.Workbook().palette[XlsPaletteIndex(excel)] = XlsColorRefToRgb(colorRef);
}

void TXlsSheetMethod::SetPrecisionAsDisplayed(bool on) {
    sheet_.Workbook().precisionAsDisplayed = on;
}

void TXlsSheetMethod::SetPageSetup(int paper, int zoom, int orientation, double headerMargin,
                                   double footerMargin) {
    // 0 maps to landscape and 2 to portrait; any other value passes an empty orientation to
    // ApplyPageSetup.
    ApplyPageSetup(paper, zoom,
                   orientation == 0   ? "landscape"
                   : orientation == 2 ? "portrait"
                                      : "",
                   headerMargin, footerMargin);
}

// ---- sheet list --------------------------------------------------------------------------------

TXlsSheet::TXlsSheet(TXlsBook& book, XlsWorkbook& workbook)
    : book_(book), workbook_(workbook), method_(*this), cell_(*this) {
    // The list starts as a copy of the workbook's sheet names, with the first sheet both active
    // and selected.
    LoadSheets();
}

int TXlsSheet::AddSheetInfo() {
    infos_.emplace_back();
    return static_cast<int>(infos_.size()) - 1;
}

TXlsSheetMethod& TXlsSheet::SelectSheet(const std::string& name) {
    const int index = FindSheet(name);
    // The name must be in both the list and the workbook; the selected and active entries then
    // move together.
    if (index < 0 || !workbook_.FindSheet(name)) throw EXlsError("シートを選択できません。");
    selected_ = active_ = index;
    return method_;
}

void TXlsSheet::ExchangeSheets(int a, int b) {
    // Only the list order changes; the workbook's sheets stay where they are.
    if (a >= 0 && b >= 0 && a < static_cast<int>(infos_.size()) && b < static_cast<int>(infos_.size()))
        std::swap(infos_[a], infos_[b]);
}

bool TXlsSheet::AddSheet(const std::string& name, int position) {
    // Refuses empty names and names already known to either the list or the workbook.
    if (name.empty() || FindSheet(name) >= 0 || workbook_.FindSheet(name)) return false;
    auto& sheets = workbook_.sheets;
    std::size_t at = sheets.size();
    if (position >= 0) {
        at = std::min<std::size_t>(static_cast<std::size_t>(position), sheets.size());
    } else {
        // Without a position, the new sheet goes before the last sheet named "Sheet1", or at the
        // end when there is none.
        for (std::size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i].name == "Sheet1") at = i;
    }
    XlsSheetData sheet;
    sheet.name = name;
    sheets.insert(sheets.begin() + static_cast<std::ptrdiff_t>(at), std::move(sheet));
    // The list entry is appended wherever the sheet went in the workbook. It becomes active, while
    // the selection stays as it was.
    infos_.push_back({name});
    active_ = static_cast<int>(infos_.size()) - 1;
    return true;
}

void TXlsSheet::LoadSheets() {
    infos_.clear();
    for (const auto& s : workbook_.sheets)
        infos_.push_back({s.name});
    // -1 when the workbook has no sheets, and Selected then returns null.
    active_ = infos_.empty() ? -1 : 0;
    selected_ = active_;
}

int TXlsSheet::DeleteSheet(const std::string& name) {
    const int index = FindSheet(name);
    // A workbook keeps at least one worksheet.
    if (index < 0 || workbook_.sheets.size() <= 1) return -1;
    // Every workbook sheet with that name is removed.
    std::erase_if(workbook_.sheets, [&](const XlsSheetData& s) { return s.name == name; });
    infos_.erase(infos_.begin() + index);
    // Later indices shift down, and one that pointed at the removed entry moves to the entry
    // before it: deleting index 2 while 2 is selected selects 1, and deleting index 0 keeps 0.
    if (selected_ >= index) selected_ = std::max(0, selected_ - 1);
    if (active_ >= index) active_ = std::max(0, active_ - 1);
    return index;
}

int TXlsSheet::FindSheet(const std::string& name) const {
    for (std::size_t i = 0; i < infos_.size(); ++i)
        if (infos_[i].name == name) return static_cast<int>(i);
    return -1;
}

std::string TXlsSheet::SheetName(int index) const {
    return index >= 0 && index < static_cast<int>(infos_.size()) ? infos_[index].name : std::string();
}

XlsSheetData* TXlsSheet::Selected() {
    if (selected_ < 0 || selected_ >= static_cast<int>(infos_.size())) return nullptr;
    // The lookup is by name, so a list entry with no matching workbook sheet yields null.
    return workbook_.FindSheet(infos_[selected_].name);
}

void TXlsSheet::UsedArea(int& lastColumn, int& lastRow) {
    lastColumn = lastRow = 0;
    // With no selected sheet both stay 0 until the A1 minimum below.
    if (const XlsSheetData* s = Selected()) UsedBounds(*s, lastColumn, lastRow);
    // As Excel's used range of an empty sheet, A1.
    lastColumn = std::max(lastColumn, 1);
    lastRow = std::max(lastRow, 1);
}

void TXlsSheet::GetPrintArea(int& col1, int& row1, int& col2, int& row2) {
    const XlsSheetData* s = Selected();
    if (s && !s->printArea.empty()) {
        // A stored print area is parsed as it stands, so absent parts come back as -1: "$1:$4"
        // gives columns -1 and rows 1 to 4.
        const XlsRangeRef ref = XlsParseRange(s->printArea);
        col1 = ref.first.col;
        row1 = ref.first.row;
        col2 = ref.last.col;
        row2 = ref.last.row;
        return;
    }
    // Without a stored area, the area runs from A1 to the far corner of the used area.
    col1 = row1 = 1;
    UsedArea(col2, row2);
}

// ---- book --------------------------------------------------------------------------------------

bool TXlsBookMethod::ActivateBook(int index) {
    // Only an index within the open books is accepted; otherwise the active book is left as it
    // was.
    if (index < 0 || index >= book_.BookCount()) return false;
    book_.SetActive(index);
    return true;
}

XlsWorkbook* TXlsBookMethod::CurrentWorkbook() {
    if (book_.ActiveIndex() < 0) return nullptr;
    return book_.BookInfo(book_.ActiveIndex()).workbook.get();
}

void TXlsBookMethod::RestoreSelectedBook() {
    // Makes the selected book active again after other calls have moved the active one.
    if (book_.SelectedIndex() >= 0) book_.SetActive(book_.SelectedIndex());
}

TXlsBook::TXlsBook() : method_(*this) {}
TXlsBook::~TXlsBook() = default;

int TXlsBook::AddBookInfo() {
    auto info = std::make_unique<TXlsBookInfo>();
    info->workbook = std::make_unique<XlsWorkbook>();
    // The sheet list refers to the workbook, so the workbook is created first; the info owns both.
    info->sheets = std::make_unique<TXlsSheet>(*this, *info->workbook);
    books_.push_back(std::move(info));
    return static_cast<int>(books_.size()) - 1;
}

TXlsBookMethod& TXlsBook::SelectBook(const std::string& name) {
    const int index = FindBook(name);
    // The book must exist and be activated before it becomes the selected book.
    if (index < 0 || !method_.ActivateBook(index)) throw EXlsError("ブックを作成できません。");
    selected_ = index;
    return method_;
}

TXlsSheet& TXlsBook::SheetList() {
    // Returns the active book's list, not the selected one's, and throws when no book is active.
    if (active_ < 0 || active_ >= static_cast<int>(books_.size()))
        throw EXlsError("ブックを作成できません。");
    return *books_[active_]->sheets;
}

int TXlsBook::FindBook(const std::string& name) const {
    for (std::size_t i = 0; i < books_.size(); ++i)
        if (books_[i]->name == name) return static_cast<int>(i);
    return -1;
}

std::string TXlsBook::BookName(int index) const {
    return index >= 0 && index < static_cast<int>(books_.size()) ? books_[index]->name : std::string();
}

bool TXlsBook::SetSilent(bool silent) {
    // Returns the previous setting, so a caller can restore it afterwards.
    return std::exchange(silent_, silent);
}

void TXlsBook::ExchangeBooks(int a, int b) {
    const int n = static_cast<int>(books_.size());
    // Only the entries swap; active_ and selected_ keep their indices and may then point at the
    // other book.
    if (a >= 0 && b >= 0 && a < n && b < n) std::swap(books_[a], books_[b]);
}

int TXlsBook::ActiveFormat() const {
    // 2007 when no book is active.
    return active_ >= 0 && active_ < static_cast<int>(books_.size()) ? books_[active_]->format : 2007;
}

int TXlsBook::Record(const std::string& name, int format, std::unique_ptr<XlsWorkbook> workbook,
                     bool fromFile) {
    // AddBookInfo's empty workbook is replaced, and the sheet list is rebuilt after the move, so
    // the list refers to the new workbook.
    const int index = AddBookInfo();
    TXlsBookInfo& info = *books_[index];
    info.inUse = true;
    info.format = format;
    info.name = name;
    info.openedFromFile = fromFile;
    info.workbook = std::move(workbook);
    info.sheets = std::make_unique<TXlsSheet>(*this, *info.workbook);
    // The new book becomes active, while the selected book stays as it was.
    active_ = index;
    return index;
}

int TXlsBook::NewBook(const std::string& name, int format) {
    auto workbook = std::make_unique<XlsWorkbook>();
    // A new book starts with one sheet named "Sheet1", and AddSheet without a position inserts
    // before it.
    workbook->sheets.emplace_back().name = "Sheet1";
    return Record(name, format, std::move(workbook), false);
}

int TXlsBook::OpenBook(const std::string& path) {
    try {
        // A read failure is stored in lastError_ and reported as -1; the path becomes the book's
        // name.
        auto workbook = std::make_unique<XlsWorkbook>(ReadXlsx(path));
        return Record(path, XlsFormatOfPath(path), std::move(workbook), true);
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return -1;
    }
}

int TXlsBook::OpenTemplate(const std::string& path, const std::string& name) {
    try {
        auto workbook = std::make_unique<XlsWorkbook>(ReadXlsx(path));
        // Read from path but given the name, and not marked as read from a file, so it can later
        // be written under that name.
        return Record(name, XlsFormatOfPath(path), std::move(workbook), false);
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return -1;
    }
}

bool TXlsBook::Write(TXlsBookInfo& info) {
    // A book opened from a file is read-only: writing it back would drop what the reader does
    // not keep (pictures, charts, themes) from the user's file.
    if (info.openedFromFile) {
        lastError_ = info.name + " は読み取り専用で開いたため保存できません。";
        return false;
    }
    try {
        // The book's name is used as the output path.
        WriteXlsx(*info.workbook, info.name);
        return true;
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return false;
    }
}

int TXlsBook::SaveBook(const std::string& name) {
    const int index = FindBook(name);
    // -1 for an unknown name or a failed write; otherwise the book's index.
    if (index < 0 || !Write(*books_[index])) return -1;
    return index;
}

int TXlsBook::CloseBook(const std::string& name, bool save) {
    const int index = FindBook(name);
    if (index < 0) return -1;
    // Without save nothing is written; a failed write still closes the book, but the call returns
    // -1.
    const bool written = !save || Write(*books_[index]);
    books_.erase(books_.begin() + index);
    // Later indices shift down, and one that pointed at the closed book becomes -1: closing book 1
    // of 3 turns an active 2 into 1.
    auto after = [index](int i) { return i == index ? -1 : i > index ? i - 1 : i; };
    active_ = after(active_);
    selected_ = after(selected_);
    return written ? index : -1;
}

int TXlsBook::CloseAllBooks(bool save) {
    int result = 0;
    // The front book is closed each time, so the loop ends even when writes fail; any failure
    // makes the result -1.
    while (!books_.empty())
        if (CloseBook(books_.front()->name, save) < 0) result = -1;
    return result;
}

} // namespace kivora
