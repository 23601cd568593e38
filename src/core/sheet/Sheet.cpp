/*
 * Keeps a book of sheets whose cells sit in a row-major grid of owned cells, each linked to row
 * and column line objects that insert and delete renumber. A text beginning with "=" is tokenised
 * by the book's shared engine into entries that point at cells; the cell is entered into the
 * dependents of every cell it reads and into the sheet's calc list. Recalc walks those dependents,
 * plus the row and column total cells a number cell feeds, in dependency order and evaluates each
 * affected cell once. TSheetEngine resolves a formula's address operands through the entry indices
 * that Prepare binds to them. Deleted lines and cells are moved to dead lists, so pointers to them
 * stay valid and formulas show "#REF!".
 */
#include "core/sheet/Sheet.h"

#include "core/common/Cp932.h"
#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/sheet/HalfWidth.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <stdexcept>

namespace kivora {

namespace {

// Row and column numbers are clamped to this while being parsed, so long digit or letter strings
// cannot overflow an int; such addresses then fail the sheet's range check.
constexpr int kFar = 1'000'000'000; // stands for any address part too large to matter

struct Address {
    int column = 0;
    int row = 0;
    bool absColumn = false;
    bool absRow = false;
};

// "a1", "$a$1", "ab12" (half-width lower case) as a cell address.
bool ParseAddress(std::string_view text, Address& out) {
    // A "$" before the letters makes the column absolute, one before the digits makes the row
    // absolute. At least one letter and one digit are needed and nothing may follow the digits:
    // "$b12" gives column 2, row 12, absolute column; "a" and "a1b" fail.
    std::size_t pos = 0;
    Address a;
    if (pos < text.size() && text[pos] == '$') a.absColumn = true, ++pos;
    const std::size_t letters = pos;
    while (pos < text.size() && text[pos] >= 'a' && text[pos] <= 'z')
        ++pos;
    if (pos == letters) return false;
    a.column = ColumnNumber(text.substr(letters, pos - letters));
    if (pos < text.size() && text[pos] == '$') a.absRow = true, ++pos;
    const std::size_t digits = pos;
    long long row = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        row = std::min<long long>(row * 10 + (text[pos] - '0'), kFar);
    if (pos == digits || pos != text.size()) return false;
    a.row = static_cast<int>(row);
    out = a;
    return true;
}

// A cell text as a number: half-width, commas removed, then the whole text a decimal number.
bool ReadCellNumber(std::string_view text, double& value) {
    // Commas are removed anywhere ("1,2,3" reads as 123) and a leading "+" is skipped. The first
    // remaining character must be "-", "." or a digit, which keeps from_chars from reading words
    // such as "inf". The whole rest must be consumed, so "12abc" is no number; a text of commas
    // only is none either.
    if (text.empty()) return false;
    std::string buffer;
    std::string_view t = text;
    if (text.find(',') != std::string_view::npos) {
        for (char c : text)
            if (c != ',') buffer.push_back(c);
        t = buffer;
        if (t.empty()) return false;
    }
    std::size_t start = t[0] == '+' ? 1 : 0;
    if (start == t.size()) return false;
    const char first = t[start];
    if (!(first == '-' || first == '.' || (first >= '0' && first <= '9'))) return false;
    const auto [end, ec] = std::from_chars(t.data() + start, t.data() + t.size(), value);
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(value);
}

// kCellRowSubtotal counts as both a number kind and a total kind, kCellRowTotal only as a total
// kind; the sums and the walk rely on this to keep subtotals out of row totals.
bool IsNumberKind(int kind) {
    return kind == kCellNumber || kind == kCellRowSubtotal || kind == kCellNumber4;
}
bool IsTotalKind(int kind) {
    return kind == kCellRowSubtotal || kind == kCellRowTotal;
}

} // namespace

// The book's formula engine: cell references of the formula being evaluated are bound to cells.
class TSheetEngine : public TRPXls {
public:
    // Set by EvaluateCell only while its formula is evaluated, so an item's hostRef indexes this
    // list's entries; while it is null both resolvers give kRPNotDefined.
    const TCalcList* current = nullptr;

protected:
    int ResolveName(const TRPItem& item, TRPValue& out) override {
        if (!current || item.hostRef < 0) return kRPNotDefined;
        // Identifiers reach this only when Prepare bound them to a single-cell entry; other names
        // have hostRef -1.
        return CellValue(*current->entries[static_cast<std::size_t>(item.hostRef)].cell, out);
    }
    // The range is read row by row, columns left to right, with corners ordered first, so "b2:a1"
    // equals "a1:b2" and gives a1, b1, a2, b2. A missing cell adds an empty value; the first cell
    // with an error ends the read with that cell's code.
    int ResolveReference(const TRPItem& item, TRPValue& out) override {
        if (!current || item.hostRef < 0) return kRPNotDefined;
        const TCalcPoint& e = current->entries[static_cast<std::size_t>(item.hostRef)];
        if (e.cell->Deleted() || e.end->Deleted()) return kCellBadRef;
        const int c0 = std::min(e.cell->Column(), e.end->Column()),
                  c1 = std::max(e.cell->Column(), e.end->Column());
        const int r0 = std::min(e.cell->Row(), e.end->Row()), r1 = std::max(e.cell->Row(), e.end->Row());
        out = TRPValue();
        out.type = TRPValue::Type::List;
        const TSheet& sheet = e.cell->Sheet();
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                TRPValue v;
                if (const TCellObj* cell = sheet.Find(c, r))
                    if (const int code = CellValue(*cell, v)) return code;
                out.list.push_back(std::move(v));
            }
        }
        return 0;
    }

private:
    // A cell's value: its error code passes on; part 0 as a number, a text, or nothing.
    static int CellValue(const TCellObj& cell, TRPValue& out) {
        // A cell's own error code passes on, so an error spreads to every formula that reads the
        // cell. Only part 0 is read.
        if (cell.Deleted()) return kCellBadRef;
        if (cell.code_ != 0) return cell.code_;
        if (cell.numeric_)
            out = TRPValue::Number(cell.number_);
        else if (!cell.texts_[0].empty())
            out = TRPValue::Text(cell.texts_[0]);
        else
            out = TRPValue();
        return 0;
    }
};

// ---- texts ----

std::string CellErrorText(int code) {
    // Codes without a case here, such as kRPTextOperand, fall through to the engine's text without
    // a line number.
    switch (code) {
    case 0:
        return "";
    case -999:
        return "#OVER!";
    case -998:
        return "#REF!";
    case -997:
        return "循環参照エラー";
    case -12:
        return "予約語は使用できません";
    case -10:
        return "数値演算エラー";
    case -9:
        return "#DIV/0!";
    case -8:
        return "始まりと終わりが対になっていない";
    case -7:
        return "括弧に矛盾：個数が合わない";
    case -5:
        return "算式解読不能：算出(変数未定義)";
    case -4:
        return "算式解読不能：算出(書式異常)";
    case -3:
        return "算式解読不能：算出(演算子異常)";
    case -2:
        return "算式解読不能：逆ポーランド";
    case -1:
        return "未定義のエラー";
    default:
        return TRPCore::ErrorText(code); // codes the table does not name
    }
}

// An empty message means success to EnterText, so any code not named here is accepted; a "#DIV/0!"
// formula (-9), for one, is kept and not rolled back.
std::string CellErrorMessage(int code) {
    switch (code) {
    case -999:
        return "セル番号の指定が正しくありません。シートの範囲を超えています。";
    case -998:
        return "セル番号の指定が正しくありません。";
    case -997:
        return "循環参照エラーです。";
    case -12:
        return "予約語は使用できません。";
    case -10:
        return "数値演算エラーです。";
    case -8:
        return "始まりと終わりが対になっていません。";
    case -7:
        return "括弧に矛盾があります。（個数が合わない）";
    case -5:
        return "算式にエラーがあります。(変数未定義)";
    case -4:
        return "算式にエラーがあります。(書式異常)";
    case -3:
        return "算式にエラーがあります。(演算子異常)";
    case -2:
        return "算式にエラーがあります";
    case -1:
        return "未定義のエラーです。";
    default:
        return "";
    }
}

// Bijective base 26 built from the last letter: 28 gives (27 % 26) = 1, "B", then column (27 / 26)
// = 1 gives "A", so "AB". Zero or a negative column gives an empty text.
std::string ColumnLetters(int column) {
    std::string out;
    for (; column > 0; column = (column - 1) / 26)
        out.insert(out.begin(), static_cast<char>('A' + (column - 1) % 26));
    return out;
}

// Case-insensitive inverse of ColumnLetters: "ab" gives 1 * 26 + 2 = 28. Any non-letter makes the
// result 0, and long strings are clamped to kFar.
int ColumnNumber(std::string_view letters) {
    long long n = 0;
    for (char c : letters) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return 0;
        n = std::min<long long>(n * 26 + (c - 'A' + 1), kFar);
    }
    return static_cast<int>(n);
}

std::string TSheet::FormatNumber(double value, std::string_view format) {
    if (format.empty()) {
        // Whole numbers are common in sheets; their "0.########" text is the integer's digits.
        if (std::abs(value) < 1e15 && value == std::trunc(value)) {
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
            return std::string(buf, r.ptr);
        }
        return WriteFloat(value);
    }
    // Counts the "0" and "#" signs right after the first ".", stopping at any other character; a
    // format without "." gives 0 decimals.
    int keep = 0, optional = 0;
    if (const auto point = format.find('.'); point != std::string_view::npos) {
        for (char c : format.substr(point + 1)) {
            if (c == '0')
                ++keep;
            else if (c == '#')
                ++optional;
            else
                break;
        }
    }
    // Rounds half up to all possible decimals, then trims optional trailing zeros but never below
    // keep, dropping the point when no decimals remain. Example: "0.0#" with 2.5 prints "2.50" and
    // trims to "2.5"; "0.##" with 3 gives "3".
    const int decimals = keep + optional;
    const double rounded = RoundDecimal(kRoundHalfUp, decimals, value);
    std::string text = fmt::format("{:.{}f}", rounded, decimals);
    if (optional > 0) {
        const auto point = text.find('.');
        std::size_t last = text.size();
        while (last > point + 1 + static_cast<std::size_t>(keep) && text[last - 1] == '0')
            --last;
        if (last == point + 1) --last;
        text.erase(last);
    }
    // The sign comes off before grouping so commas count digits only, and goes back only when a
    // nonzero digit remains: -0.001 with "0.00" gives "0.00", not "-0.00".
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    if (format.find(',') != std::string_view::npos) {
        auto end = text.find('.');
        if (end == std::string::npos) end = text.size();
        // Groups from the end of the integer part: "1234567.5" has end 7, commas go in at 4 and
        // then 1, giving "1,234,567.5"; the i > 0 test prevents a leading comma.
        for (auto i = static_cast<long>(end) - 3; i > 0; i -= 3)
            text.insert(static_cast<std::size_t>(i), ",");
    }
    if (negative && text.find_first_not_of("0.,") != std::string::npos) text.insert(0, "-");
    return text;
}

// ---- cells ----

bool TCellObj::HasAnyFormula() const {
    return std::any_of(formulas_.begin(), formulas_.end(), [](const auto& f) { return f != nullptr; });
}

// Keeps row_->totalCells, the number of total cells in the row, which ForEachRowTotal reads to
// skip rows without totals; it moves by -1, 0 or +1 here.
void TCellObj::SetKind(int kind) {
    const bool wasTotal = IsTotalKind(Kind());
    kind_ = kind;
    const bool isTotal = IsTotalKind(Kind());
    row_->totalCells += (isTotal ? 1 : 0) - (wasTotal ? 1 : 0);
}

// Only part 0 decides numeric_ and number_, which the sums, CellValue and overflow layout read.
void TCellObj::SetValueText(int part, std::string text) {
    texts_[static_cast<std::size_t>(part)] = std::move(text);
    if (part == 0) numeric_ = ReadCellNumber(texts_[0], number_);
}

namespace {
// Letters come out in upper case from ColumnLetters, each "$" according to its flag.
std::string AddressText(const TCellObj& cell, bool absColumn, bool absRow) {
    return (absColumn ? "$" : "") + ColumnLetters(cell.Column()) + (absRow ? "$" : "") +
           std::to_string(cell.Row());
}

// The formula from its entries: references at their cells' current places.
std::string Regenerate(const TCalcList& calc) {
    std::string text;
    for (const TCalcPoint& e : calc.entries) {
        if (e.spaceBefore) text += ' ';
        switch (e.kind) {
        case TCalcPoint::Kind::Text:
            text += e.text;
            break;
        case TCalcPoint::Kind::BadRef:
            text += "#REF!";
            break;
        case TCalcPoint::Kind::Ref:
            text += e.cell->Deleted() ? "#REF!" : AddressText(*e.cell, e.absColumn, e.absRow);
            break;
        case TCalcPoint::Kind::Range:
            if (e.cell->Deleted() || e.end->Deleted())
                text += "#REF!";
            else
                text += AddressText(*e.cell, e.absColumn, e.absRow) + ":" +
                        AddressText(*e.end, e.absEndColumn, e.absEndRow);
            break;
        }
    }
    return text;
}

// A reference counts as dead when it was out of range when entered or when either cell it points
// at has been deleted since.
bool HasDeadReference(const TCalcList& calc) {
    return std::any_of(calc.entries.begin(), calc.entries.end(), [](const TCalcPoint& e) {
        return e.kind == TCalcPoint::Kind::BadRef || (e.cell && e.cell->Deleted()) ||
               (e.end && e.end->Deleted());
    });
}
} // namespace

// The text is folded to half-width upper case after "="; a part without a formula gives an empty
// text.
std::string TCellObj::FormulaText(int part) const {
    const auto& f = formulas_[static_cast<std::size_t>(part)];
    return f ? "=" + sheet_detail::HalfWidthUpper(Regenerate(*f)) : std::string();
}

// With captions on, total cells show their caption instead of a value; an error shows its text
// before any stored value.
std::string TCellObj::DisplayText(int part) const {
    if (sheet_->Book().showTotalCaptions) {
        if (ColumnTotal()) return "[列の合計]";
        if (Kind() == kCellRowSubtotal) return "[行の小計]";
        if (Kind() == kCellRowTotal) return "[行の合計]";
    }
    if (code_ != 0) return CellErrorText(code_);
    return texts_[static_cast<std::size_t>(part)];
}

// ---- sheet ----

TSheet::TSheet(TBook& book, std::string name, int columns, int rows)
    : book_(&book), name_(std::move(name)), columnCount_(std::max(columns, 1)), rowCount_(std::max(rows, 1)) {
    // Default width for overflow layout: six units per unit of Cp932Length.
    textWidth = [](std::string_view text) { return static_cast<int>(Cp932Length(text)) * 6; };
}

TSheet::~TSheet() = default;

// Counts are at least 1; cells beyond the new size are kept.
void TSheet::SetSize(int columns, int rows) {
    columnCount_ = std::max(columns, 1);
    rowCount_ = std::max(rows, 1);
}

void TSheet::SetFixed(int columns, int rows) {
    fixedColumns_ = std::clamp(columns, 0, columnCount_);
    fixedRows_ = std::clamp(rows, 0, rowCount_);
}

// Grows the list up to index and gives each new line object its index, so a row or column exists
// as soon as a cell needs it; a negative index throws.
TLineObj& TSheet::Line(std::vector<std::unique_ptr<TLineObj>>& lines, int index) {
    if (index < 0) throw std::out_of_range("negative sheet index");
    while (static_cast<int>(lines.size()) <= index) {
        lines.push_back(std::make_unique<TLineObj>());
        lines.back()->index = static_cast<int>(lines.size()) - 1;
    }
    return *lines[static_cast<std::size_t>(index)];
}

// Creates the cell on first use, growing the grid row by row and each row's vector to the column,
// so row vectors may differ in length. The cell holds its row and column line objects, whose index
// values insert and delete renumber.
TCellObj& TSheet::Cell(int column, int row) {
    TLineObj& r = Line(rows_, row);
    TLineObj& c = Line(columns_, column);
    if (static_cast<int>(grid_.size()) <= row) grid_.resize(static_cast<std::size_t>(row) + 1);
    auto& cells = grid_[static_cast<std::size_t>(row)];
    if (static_cast<int>(cells.size()) <= column) cells.resize(static_cast<std::size_t>(column) + 1);
    auto& slot = cells[static_cast<std::size_t>(column)];
    if (!slot) slot = std::make_unique<TCellObj>(*this, r, c);
    return *slot;
}

// Never creates anything; outside the grid or at an empty slot it gives null.
TCellObj* TSheet::Find(int column, int row) const {
    if (row < 0 || column < 0 || row >= static_cast<int>(grid_.size())) return nullptr;
    const auto& cells = grid_[static_cast<std::size_t>(row)];
    return column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)].get() : nullptr;
}

std::any& TSheet::RowObject(int row) {
    return Line(rows_, row).object;
}

// A width of 0 or an unset column gives the default width; heights below work the same way.
int TSheet::ColumnWidth(int column) const {
    return column >= 0 && column < static_cast<int>(columnWidths_.size()) &&
                   columnWidths_[static_cast<std::size_t>(column)] > 0
               ? columnWidths_[static_cast<std::size_t>(column)]
               : defaultColumnWidth;
}

void TSheet::SetColumnWidth(int column, int width) {
    if (column < 0) return;
    if (static_cast<int>(columnWidths_.size()) <= column)
        columnWidths_.resize(static_cast<std::size_t>(column) + 1, 0);
    columnWidths_[static_cast<std::size_t>(column)] = width;
}

int TSheet::RowHeight(int row) const {
    return row >= 0 && row < static_cast<int>(rowHeights_.size()) &&
                   rowHeights_[static_cast<std::size_t>(row)] > 0
               ? rowHeights_[static_cast<std::size_t>(row)]
               : defaultRowHeight;
}

void TSheet::SetRowHeight(int row, int height) {
    if (row < 0) return;
    if (static_cast<int>(rowHeights_.size()) <= row) rowHeights_.resize(static_cast<std::size_t>(row) + 1, 0);
    rowHeights_[static_cast<std::size_t>(row)] = height;
}

bool TSheet::RowChanged(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) && rows_[static_cast<std::size_t>(row)]->changed;
}

void TSheet::ClearRowChanged(int row) {
    if (row >= 0 && row < static_cast<int>(rows_.size()))
        rows_[static_cast<std::size_t>(row)]->changed = false;
}

// ---- entering texts ----

int TSheet::SetCellText(int column, int row, std::string_view text, int part) {
    if (part < 0 || part >= TCellObj::kParts) throw std::out_of_range("cell part");
    TCellObj& cell = Cell(column, row);
    cell.row_->changed = true;
    if (!text.empty() && text.front() == '=') {
        EnterFormula(cell, part, text.substr(1));
        if (cell.code_ == 0) {
            if (autoCalc)
                Recalc(cell);
            else
                EvaluateCell(cell);
        }
    } else {
        EnterValue(cell, part, text);
        if (autoCalc) Recalc(cell);
    }
    LayoutOverflow(row);
    return cell.code_;
}

// Stores a text from the host as it stands: no formula, no number formatting and no recalculation.
void TSheet::SetHostText(int column, int row, std::string text, int part) {
    if (part < 0 || part >= TCellObj::kParts) throw std::out_of_range("cell part");
    TCellObj& cell = Cell(column, row);
    ClearFormula(cell, part);
    cell.code_ = 0;
    cell.SetValueText(part, std::move(text));
}

// The formula is copied, not moved, so the saved copy keeps its cell pointers and prepared state
// while SetCellText replaces the original.
bool TSheet::EnterText(int column, int row, std::string_view text, IPrompt& prompt, int part) {
    TCellObj& cell = Cell(column, row);
    const auto& slot = cell.formulas_[static_cast<std::size_t>(part)];
    auto savedFormula = slot ? std::make_unique<TCalcList>(*slot) : nullptr;
    const std::string savedText = cell.texts_[static_cast<std::size_t>(part)];
    const int savedCode = cell.code_;
    const int code = SetCellText(column, row, text, part);
    const std::string message = CellErrorMessage(code);
    // Rollback restores the earlier formula, its links and calc-list entry, the text and the code,
    // then recalculates so dependents again see the old value.
    if (message.empty()) return true;
    if (showMessages) prompt.Inform(message);
    // Back to the previous content exactly (a formula with a lost reference included).
    ClearFormula(cell, part);
    if (savedFormula) {
        cell.formulas_[static_cast<std::size_t>(part)] = std::move(savedFormula);
        Relink(cell);
        if (!cell.inCalcList_) {
            cell.inCalcList_ = true;
            calcList_.push_back(&cell);
        }
    }
    cell.SetValueText(part, savedText);
    cell.code_ = savedCode;
    if (autoCalc) Recalc(cell);
    LayoutOverflow(row);
    return false;
}

// The cell leaves the calc list only when none of its parts still has a formula.
void TSheet::ClearFormula(TCellObj& cell, int part) {
    auto& slot = cell.formulas_[static_cast<std::size_t>(part)];
    if (!slot) return;
    slot.reset();
    Relink(cell);
    if (!cell.HasAnyFormula() && cell.inCalcList_) {
        cell.inCalcList_ = false;
        calcList_.erase(std::remove(calcList_.begin(), calcList_.end(), &cell), calcList_.end());
    }
}

// Enters the cell once into the dependents of every cell its formulas refer to (creating the
// cells of ranges), after taking it out of those it was in.
void TSheet::Relink(TCellObj& cell) {
    // Removes the cell from the dependents of its previous precedents first, so links never pile
    // up. Range cells are created so that a value typed into an empty cell inside the range later
    // reaches this formula. Targets are deduplicated by pointer, so "=a1+a1" links once and the
    // walk meets the cell once; deleted cells are skipped.
    for (TCellObj* old : cell.precedents_) {
        auto& deps = old->dependents_;
        deps.erase(std::remove(deps.begin(), deps.end(), &cell), deps.end());
    }
    std::vector<TCellObj*> targets;
    for (const auto& calc : cell.formulas_) {
        if (!calc) continue;
        for (const TCalcPoint& e : calc->entries) {
            if (e.kind == TCalcPoint::Kind::Ref && !e.cell->Deleted()) targets.push_back(e.cell);
            if (e.kind != TCalcPoint::Kind::Range || e.cell->Deleted() || e.end->Deleted()) continue;
            const int r0 = std::min(e.cell->Row(), e.end->Row()), r1 = std::max(e.cell->Row(), e.end->Row());
            const int c0 = std::min(e.cell->Column(), e.end->Column()),
                      c1 = std::max(e.cell->Column(), e.end->Column());
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    targets.push_back(&Cell(c, r));
        }
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (TCellObj* t : targets)
        t->dependents_.push_back(&cell);
    cell.precedents_ = std::move(targets);
}

// Text cells and host-computed cells keep the text as typed. A number cell folds the text to
// half-width and shows it in its number format, so a full-width "１２" becomes 12; text that is no
// number leaves the cell empty.
void TSheet::EnterValue(TCellObj& cell, int part, std::string_view text) {
    ClearFormula(cell, part);
    cell.code_ = 0;
    if (!IsNumberKind(cell.Kind()) || cell.HostComputed()) {
        cell.SetValueText(part, std::string(text));
        return;
    }
    std::string folded = sheet_detail::HalfWidthLower(text);
    double value = 0;
    if (ReadCellNumber(folded, value))
        cell.SetValueText(part, FormatNumber(value, cell.numberFormat_));
    else
        cell.SetValueText(part, std::string());
}

// Tokenises the formula and turns it into entries: cell addresses become references bound to
// their cells, everything else stays text.
void TSheet::EnterFormula(TCellObj& cell, int part, std::string_view body) {
    // Splits on "\n" and keeps empty lines, so "a\n\nb" gives three lines.
    auto calc = std::make_unique<TCalcList>();
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const auto nl = body.find('\n', start);
        lines.emplace_back(
            body.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    const TRPItems items = book_->engine_->Tokenize(lines);
    // The column just past the previous token; a token starting later had whitespace before it,
    // recorded as a single space whatever the gap width, except at the start of a line.
    int expectedColumn = 0;
    // When exactly one of column and row is 0 or less the address is a bad reference; otherwise it
    // lies beyond the sheet. Example: "a0" has column 1 but row 0, so kCellBadRef.
    auto badCode = [](const Address& a) { return (a.column <= 0) != (a.row <= 0) ? kCellBadRef : kCellOver; };
    // Addresses are 1-based like "a1", so column 0 and row 0 are invalid, and both must stay
    // strictly below the sheet's limits.
    auto valid = [this](const Address& a) {
        return a.column > 0 && a.row > 0 && a.column < columnCount_ && a.row < RowLimit();
    };
    for (const TRPItem& item : items) {
        TCalcPoint e;
        if (item.kind == kRPEndOfLine) {
            e.text = "\n";
            calc->entries.push_back(std::move(e));
            expectedColumn = 0;
            continue;
        }
        e.spaceBefore =
            item.column > expectedColumn && !calc->entries.empty() && calc->entries.back().text != "\n";
        // Width counts code points of the source so that it matches item.column, which counts
        // characters, even for multi-byte text.
        const auto width = static_cast<int>(sheet_detail::CodePointCount(item.source));
        expectedColumn = item.column + width;
        Address a, b;
        const auto colon = item.text.find(':');
        if (item.kind == kRPIdentifier && ParseAddress(item.text, a)) {
            if (valid(a)) {
                e.kind = TCalcPoint::Kind::Ref;
                e.cell = &Cell(a.column, a.row);
                e.absColumn = a.absColumn;
                e.absRow = a.absRow;
            } else {
                e.kind = TCalcPoint::Kind::BadRef;
                if (!calc->badCode) calc->badCode = badCode(a);
            }
        } else if (item.subKind == kRPSubRange && ParseAddress(item.text.substr(0, colon), a) &&
                   ParseAddress(item.text.substr(colon + 1), b)) {
            if (valid(a) && valid(b)) {
                e.kind = TCalcPoint::Kind::Range;
                e.cell = &Cell(a.column, a.row);
                e.end = &Cell(b.column, b.row);
                e.absColumn = a.absColumn, e.absRow = a.absRow, e.absEndColumn = b.absColumn,
                e.absEndRow = b.absRow;
            } else {
                e.kind = TCalcPoint::Kind::BadRef;
                // The code comes from the first invalid corner, the start before the end.
                if (!calc->badCode) calc->badCode = badCode(valid(a) ? b : a);
            }
        } else if (item.kind == kRPSingleQuoted) {
            e.text = "'" + item.source + "'";
            expectedColumn += 2;
        } else if (item.kind == kRPDoubleQuoted) {
            e.text = "\"" + item.source + "\"";
            expectedColumn += 2;
        } else if (item.kind == kRPHashQuoted) {
            e.text = "#" + item.source + "#";
            expectedColumn += 2;
        } else {
            e.text = item.source;
        }
        calc->entries.push_back(std::move(e));
    }
    // Trailing end-of-line entries are dropped, so the regenerated text does not end in a newline.
    while (!calc->entries.empty() && calc->entries.back().kind == TCalcPoint::Kind::Text &&
           calc->entries.back().text == "\n")
        calc->entries.pop_back();
    cell.formulas_[static_cast<std::size_t>(part)] = std::move(calc);
    Relink(cell);
    // inCalcList_ keeps a cell with several formula parts from being listed twice.
    if (!cell.inCalcList_) {
        cell.inCalcList_ = true;
        calcList_.push_back(&cell);
    }
    // A bad reference leaves its code on the cell and empties the part's text; SetCellText then
    // skips evaluation.
    const int bad = cell.formulas_[static_cast<std::size_t>(part)]->badCode;
    cell.code_ = bad;
    if (bad) cell.SetValueText(part, std::string());
}

// Prepares the formula from its regenerated text and binds each address operand to its entry, so
// that the prepared form stays valid when rows and columns move. The value of the formula's last
// statement is the cell's result.
bool TSheet::Prepare(TCalcList& calc) {
    // Prepares the regenerated text, so addresses are current, then pairs address items with Ref
    // and Range entries in order; each pair must be of the same sort and both counts must match,
    // or the cell gets kRPSyntax from EvaluateCell. Example: "a1+sum(b1:b3)" binds a1 to the first
    // Ref entry and b1:b3 to the next Range entry.
    calc.prepared = book_->engine_->Prepare(Regenerate(calc));
    std::size_t entry = 0;
    auto nextRef = [&]() -> int {
        while (entry < calc.entries.size() && calc.entries[entry].kind != TCalcPoint::Kind::Ref &&
               calc.entries[entry].kind != TCalcPoint::Kind::Range)
            ++entry;
        // Returns the entry's index and moves past it, so the next call looks further on.
        return entry < calc.entries.size() ? static_cast<int>(entry++) : -1;
    };
    for (TRPItem& item : calc.prepared.items) {
        Address a;
        const bool single = item.kind == kRPIdentifier && ParseAddress(item.text, a);
        const bool range = item.subKind == kRPSubRange;
        if (!single && !range) continue;
        const int e = nextRef();
        if (e < 0) return false;
        const bool isRange = calc.entries[static_cast<std::size_t>(e)].kind == TCalcPoint::Kind::Range;
        if (isRange != range) return false;
        item.hostRef = e;
    }
    // An entry left over means the tokens and entries no longer line up.
    if (nextRef() >= 0) return false;
    calc.isPrepared = true;
    return true;
}

// ---- evaluation ----

bool TSheet::RowSum(TCellObj& cell, double& sum) {
    // A subtotal sums from just after the nearest subtotal to its left (or from the first unfixed
    // column) up to itself; a row total sums every column of the row. Total cells, non-number
    // cells, cells with errors and non-numeric texts are skipped, so subtotals never count twice.
    // Example: subtotals at columns 4 and 8, the one at 8 sums columns 5 to 7.
    sum = 0;
    if (cell.Row() >= static_cast<int>(grid_.size())) return true;
    const auto& cells = grid_[static_cast<std::size_t>(cell.Row())];
    int from = fixedColumns_;
    if (cell.Kind() == kCellRowSubtotal) {
        for (int c = cell.Column() - 1; c >= fixedColumns_; --c) {
            const TCellObj* other =
                c < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(c)].get() : nullptr;
            if (other && other->Kind() == kCellRowSubtotal) {
                from = c + 1;
                break;
            }
        }
    }
    const int to = cell.Kind() == kCellRowSubtotal ? cell.Column() : static_cast<int>(cells.size());
    for (int c = from; c < to && c < static_cast<int>(cells.size()); ++c) {
        const TCellObj* other = cells[static_cast<std::size_t>(c)].get();
        if (!other || other == &cell || IsTotalKind(other->Kind()) || !IsNumberKind(other->Kind())) continue;
        if (other->code_ == 0 && other->numeric_) sum += other->number_;
    }
    // False only when the sum has overflowed; the caller turns that into kRPMathError.
    return std::isfinite(sum);
}

// Sums the rows from the first unfixed row down to the row above the cell, skipping every
// column-total row, so a lower total row does not count an upper one.
bool TSheet::ColumnSum(TCellObj& cell, double& sum) {
    sum = 0;
    const std::size_t column = static_cast<std::size_t>(cell.Column());
    for (int r = fixedRows_; r < cell.Row() && r < static_cast<int>(grid_.size()); ++r) {
        if (r < static_cast<int>(rows_.size()) && rows_[static_cast<std::size_t>(r)]->columnTotals) continue;
        const auto& cells = grid_[static_cast<std::size_t>(r)];
        const TCellObj* other = column < cells.size() ? cells[column].get() : nullptr;
        if (!other || IsTotalKind(other->Kind()) || !IsNumberKind(other->Kind())) continue;
        if (other->code_ == 0 && other->numeric_) sum += other->number_;
    }
    return std::isfinite(sum);
}

bool TSheet::EvaluateCell(TCellObj& cell) {
    const std::string before = cell.texts_[0];
    const int codeBefore = cell.code_;
    // Without a hostCompute callback the code becomes 0 and the text stays as it is.
    if (cell.HostComputed()) {
        cell.code_ = hostCompute ? hostCompute(cell) : 0;
    } else if (cell.ColumnTotal()) {
        double sum = 0;
        cell.code_ = ColumnSum(cell, sum) ? 0 : kRPMathError;
        cell.SetValueText(0, cell.code_ ? std::string() : FormatNumber(sum, cell.numberFormat_));
    } else if (IsTotalKind(cell.Kind())) {
        double sum = 0;
        cell.code_ = RowSum(cell, sum) ? 0 : kRPMathError;
        cell.SetValueText(0, cell.code_ ? std::string() : FormatNumber(sum, cell.numberFormat_));
    } else {
        // Each formula part is evaluated in turn; the cell keeps the first nonzero code, taken in
        // part order.
        int first = 0;
        for (int part = 0; part < TCellObj::kParts; ++part) {
            auto& calc = cell.formulas_[static_cast<std::size_t>(part)];
            if (!calc) continue;
            int code = calc->badCode;
            // Codes take precedence in order: out-of-range reference when entered, then a deleted
            // reference, then a failed preparation.
            if (!code && HasDeadReference(*calc)) code = kCellBadRef;
            if (!code && !calc->isPrepared && !Prepare(*calc)) code = kRPSyntax;
            if (!code) {
                TSheetEngine& engine = *book_->engine_;
                // current is set only around Evaluate, so the resolvers map hostRef to this
                // formula's entries of the book's shared engine.
                engine.current = calc.get();
                code = engine.Evaluate(calc->prepared);
                engine.current = nullptr;
                const TRPValue& r = engine.Result();
                if (!code) {
                    // A text result is stored as it is; an empty value or a list is shown as 0 in
                    // the cell's format.
                    if (r.type == TRPValue::Type::Text)
                        cell.SetValueText(part, r.text);
                    else
                        cell.SetValueText(part,
                                          FormatNumber(r.IsNumber() ? r.number : 0.0, cell.numberFormat_));
                }
            }
            if (code) cell.SetValueText(part, std::string());
            if (!first) first = code;
        }
        cell.code_ = first;
    }
    // Tells Recalc whether part 0's text or the code changed, which decides whether the dependents
    // are marked dirty.
    return cell.texts_[0] != before || cell.code_ != codeBefore;
}

void TSheet::MarkCircular(TCellObj& cell) {
    cell.SetValueText(0, std::string());
    cell.code_ = kCellCircular;
}

namespace {
// kOnPath while the cell is on the walk's stack, kDone once all its dependents are finished,
// kDirty when an input changed, kInCircle for a circle member, kRoot for a starting cell.
enum WalkMark : std::uint8_t { kOnPath = 1, kDone = 2, kDirty = 4, kInCircle = 8, kRoot = 16 };
}

// Recalculates from a cell through everything that depends on it. A depth-first walk over the
// dependents (last to first, with an explicit stack so that long chains cannot exhaust the call
// stack) gives the cells in dependency order and finds circles: a dependent met again while it is
// still on the walk's path closes a circle, and every cell of that circle gets the circular
// reference error. The cells are then evaluated once each in that order, and only when a cell they
// read from has changed. Evaluating in dependency order keeps graphs where cells share inputs
// (a cell reading the two above it, and so on) from being evaluated over and over.
void TSheet::Recalc(TCellObj& from) {
    TCellObj* root = &from;
    Recalc(std::span<TCellObj* const>(&root, 1));
}

void TSheet::Recalc(std::span<TCellObj* const> roots) {
    // The buffers live in walk_ and are reused from call to call, so each call clears them first.
    auto& stack = walk_.stack;
    auto& touched = walk_.touched;
    auto& order = walk_.order;
    stack.clear();
    order.clear();
    touched.clear();
    walk_.totals.clear();
    for (TCellObj* root : roots) {
        // A root already reached from an earlier root is skipped, since its dependents are already
        // in the order.
        if (root->walk_ != 0) continue;
        touched.push_back(root);
        root->walk_ = kOnPath;
        // next starts at the count of dependents, so they are taken from the last down to the
        // first.
        stack.push_back({root, root->dependents_.size(), 0, false});
        while (!stack.empty()) {
            TCellObj* dep = NextDependent(stack.back());
            // Post-order: a cell is appended once all its dependents are finished, so the reversed
            // order puts each cell before those reading it. Example: b1 reads a1, c1 reads a1 and
            // b1; the order is c1, b1, a1, reversed a1, b1, c1.
            if (!dep) {
                TCellObj* done = stack.back().cell;
                done->walk_ = static_cast<std::uint8_t>((done->walk_ & ~kOnPath) | kDone);
                order.push_back(done);
                stack.pop_back();
                continue;
            }
            // A dependent still on the path closes a circle: every frame from the top down to that
            // dependent is marked. Example: a1 to b1 to a1 marks both.
            if (dep->walk_ & kOnPath) {
                for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                    it->cell->walk_ |= kInCircle;
                    if (it->cell == dep) break;
                }
                continue;
            }
            // A cell finished earlier in this walk stays in the order only once.
            if (dep->walk_ & kDone) continue;
            touched.push_back(dep);
            dep->walk_ = kOnPath;
            stack.push_back({dep, dep->dependents_.size(), 0, false});
        }
    }
    // Roots are marked after the walk because the walk assigns walk_ outright; a root passes a
    // change on even when its own value stays the same, since its input was just edited.
    for (TCellObj* root : roots)
        root->walk_ |= kRoot;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TCellObj& cell = **it;
        bool changed = false;
        // Circle members are emptied with the circular-reference error and always count as
        // changed.
        if (cell.walk_ & kInCircle) {
            MarkCircular(cell);
            changed = true;
        } else if (cell.walk_ & (kDirty | kRoot)) {
            const bool computed =
                cell.HasAnyFormula() || IsTotalKind(cell.Kind()) || cell.ColumnTotal() || cell.HostComputed();
            changed = (computed && EvaluateCell(cell)) || (cell.walk_ & kRoot);
        }
        // Marks the same cells the walk visited through NextDependent, all of which come later in
        // the order, so they are seen dirty in time.
        if (changed) ForEachDependent(cell, [](TCellObj& d) { d.walk_ |= kDirty; });
    }
    // Resets the marks of every cell the walk reached, so the next call starts from zero.
    for (TCellObj* c : touched)
        c->walk_ = 0;
    order.clear();
}

// The next dependent of a walk step: its listed dependents from the last (dropping deleted ones),
// then the total cells of its row.
TCellObj* TSheet::NextDependent(WalkFrame& f) {
    // Deleted dependents are erased on the way; indices run downward, so erasing at f.next leaves
    // the unvisited lower ones in place.
    while (f.next > 0) {
        auto& deps = f.cell->dependents_;
        TCellObj* dep = deps[--f.next];
        if (!dep->Deleted()) return dep;
        deps.erase(deps.begin() + static_cast<long>(f.next));
    }
    auto& totals = walk_.totals;
    // Total cells are gathered once per frame onto the shared totals stack above totalsFrom and
    // popped one at a time; frames above push and pop only above their own mark, so this frame's
    // part stays intact.
    if (!f.totalsTaken) {
        f.totalsTaken = true;
        f.totalsFrom = totals.size();
        ForEachRowTotal(*f.cell, [&totals](TCellObj& t) { totals.push_back(&t); });
        ForEachColumnTotal(*f.cell, [&totals](TCellObj& t) { totals.push_back(&t); });
    }
    if (totals.size() <= f.totalsFrom) return nullptr;
    TCellObj* t = totals.back();
    totals.pop_back();
    return t;
}

// Number cells feed the subtotal and total cells of their row.
template <typename Fn> void TSheet::ForEachRowTotal(TCellObj& cell, Fn fn) {
    // Only number cells that are not totals themselves, in rows with total cells, feed totals;
    // every total cell of the row is handed over wherever it stands.
    if (cell.row_->totalCells <= 0 || !IsNumberKind(cell.Kind()) || IsTotalKind(cell.Kind())) return;
    for (const auto& c : grid_[static_cast<std::size_t>(cell.Row())])
        if (c && IsTotalKind(c->Kind())) fn(*c);
}

// Number cells of ordinary rows feed the column total cells of the total rows below them.
template <typename Fn> void TSheet::ForEachColumnTotal(TCellObj& cell, Fn fn) {
    // Cells of column-total rows feed no column totals, matching ColumnSum, which skips those
    // rows; only total rows below the cell count.
    if (!hasColumnTotalRows_ || !IsNumberKind(cell.Kind()) || IsTotalKind(cell.Kind()) || cell.row_->columnTotals)
        return;
    const std::size_t column = static_cast<std::size_t>(cell.Column());
    for (const auto& row : rows_) {
        // A row object beyond the grid has no cells to hand over.
        if (!row->columnTotals || row->index <= cell.Row() || row->index >= static_cast<int>(grid_.size()))
            continue;
        const auto& cells = grid_[static_cast<std::size_t>(row->index)];
        if (column < cells.size() && cells[column] && cells[column]->ColumnTotal()) fn(*cells[column]);
    }
}

// The same set NextDependent walks: live formula dependents, then row totals, then column totals.
template <typename Fn> void TSheet::ForEachDependent(TCellObj& cell, Fn fn) {
    for (TCellObj* d : cell.dependents_)
        if (!d->Deleted()) fn(*d);
    ForEachRowTotal(cell, fn);
    ForEachColumnTotal(cell, fn);
}

void TSheet::SetColumnTotalRow(int row, bool on) {
    Line(rows_, row).columnTotals = on;
    // The flag only lets ForEachColumnTotal skip its row scan; once any row has been switched on
    // it stays set.
    hasColumnTotalRows_ = hasColumnTotalRows_ || on;
    RecalcAll();
}

bool TSheet::ColumnTotalRow(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) &&
           rows_[static_cast<std::size_t>(row)]->columnTotals;
}

void TSheet::RecalcAll() {
    std::vector<TCellObj*> roots;
    // Every computed cell becomes a root, so all formulas and totals are evaluated once in
    // dependency order.
    for (const auto& row : grid_)
        for (const auto& c : row)
            if (c && (c->HasAnyFormula() || IsTotalKind(c->Kind()) || c->ColumnTotal() || c->HostComputed()))
                roots.push_back(c.get());
    Recalc(roots);
}

// ---- rows and columns ----

void TSheet::InsertRows(int at, int count) {
    InsertLines(true, at, count);
}
void TSheet::DeleteRows(int at, int count) {
    DeleteLines(true, at, count);
}
void TSheet::InsertColumns(int at, int count) {
    InsertLines(false, at, count);
}
void TSheet::DeleteColumns(int at, int count) {
    DeleteLines(false, at, count);
}

void TSheet::InsertLines(bool rows, int at, int count) {
    int& total = rows ? rowCount_ : columnCount_;
    // at may equal the count, which appends after the last line.
    if (at < 0 || at > total || count <= 0) throw std::out_of_range("insert position outside the sheet");
    auto& lines = rows ? rows_ : columns_;
    // Makes sure line objects exist up to at, so the new lines go in at the right index.
    if (at > 0) Line(lines, at - 1);
    if (at <= static_cast<int>(lines.size())) {
        std::vector<std::unique_ptr<TLineObj>> added;
        for (int i = 0; i < count; ++i)
            added.push_back(std::make_unique<TLineObj>());
        lines.insert(lines.begin() + at, std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
        // Lines after the insertion get their new index, which moves every cell attached to them.
        for (std::size_t i = static_cast<std::size_t>(at); i < lines.size(); ++i)
            lines[i]->index = static_cast<int>(i);
    }
    auto& sizes = rows ? rowHeights_ : columnWidths_;
    // Recorded widths or heights shift; the new lines get 0, which reads as the default.
    if (at < static_cast<int>(sizes.size()))
        sizes.insert(sizes.begin() + at, static_cast<std::size_t>(count), 0);
    if (rows) {
        // Empty slots go into the grid, and existing cells move along in their vectors as the same
        // objects.
        if (at < static_cast<int>(grid_.size()))
            for (int i = 0; i < count; ++i)
                grid_.emplace(grid_.begin() + at);
    } else {
        for (auto& cells : grid_)
            if (at < static_cast<int>(cells.size()))
                for (int i = 0; i < count; ++i)
                    cells.emplace(cells.begin() + at);
    }
    total += count;
    merges.LinesInserted(rows, at, count);
    // Ranges that now span the new lines take in their cells.
    for (TCellObj* c : calcList_) {
        // Only formulas with ranges are relinked, because cells now lying between a range's
        // corners need links; single references keep their pointers.
        const bool hasRange = std::any_of(c->formulas_.begin(), c->formulas_.end(), [](const auto& f) {
            return f && std::any_of(f->entries.begin(), f->entries.end(),
                                    [](const TCalcPoint& e) { return e.kind == TCalcPoint::Kind::Range; });
        });
        if (hasRange) Relink(*c);
    }
}

void TSheet::DeleteLines(bool rows, int at, int count) {
    int& total = rows ? rowCount_ : columnCount_;
    if (at < 0 || at >= total || count <= 0) throw std::out_of_range("delete position outside the sheet");
    // The count is clipped to the end of the sheet.
    count = std::min(count, total - at);
    auto& lines = rows ? rows_ : columns_;
    const int end = std::min(at + count, static_cast<int>(lines.size()));
    // Line objects are flagged deleted and kept in deadLines_, so cells and formulas holding them
    // keep valid pointers.
    for (int i = at; i < end; ++i) {
        lines[static_cast<std::size_t>(i)]->deleted = true;
        deadLines_.push_back(std::move(lines[static_cast<std::size_t>(i)]));
    }
    if (at < end) {
        lines.erase(lines.begin() + at, lines.begin() + end);
        for (std::size_t i = static_cast<std::size_t>(at); i < lines.size(); ++i)
            lines[i]->index = static_cast<int>(i);
    }
    auto& sizes = rows ? rowHeights_ : columnWidths_;
    if (at < static_cast<int>(sizes.size()))
        sizes.erase(sizes.begin() + at, sizes.begin() + std::min(at + count, static_cast<int>(sizes.size())));
    // Removed cells are collected here and kept in deadCells_ at the end, so other formulas'
    // entries and dependent lists still point at live objects.
    std::vector<std::unique_ptr<TCellObj>> dead;
    auto bury = [&dead](std::unique_ptr<TCellObj>& c) {
        if (c) dead.push_back(std::move(c));
    };
    if (rows) {
        const int gridEnd = std::min(at + count, static_cast<int>(grid_.size()));
        for (int r = at; r < gridEnd; ++r)
            for (auto& c : grid_[static_cast<std::size_t>(r)])
                bury(c);
        if (at < gridEnd) grid_.erase(grid_.begin() + at, grid_.begin() + gridEnd);
    } else {
        for (auto& cells : grid_) {
            const int cellsEnd = std::min(at + count, static_cast<int>(cells.size()));
            for (int c = at; c < cellsEnd; ++c)
                bury(cells[static_cast<std::size_t>(c)]);
            if (at < cellsEnd) cells.erase(cells.begin() + at, cells.begin() + cellsEnd);
        }
    }
    total -= count;
    merges.LinesDeleted(rows, at, count);
    calcList_.erase(
        std::remove_if(calcList_.begin(), calcList_.end(), [](TCellObj* c) { return c->Deleted(); }),
        calcList_.end());
    for (auto& c : dead) {
        // Total cells leave the row count of their (deleted or surviving) row.
        if (IsTotalKind(c->Kind())) --c->row_->totalCells;
    }
    // Called while dead still owns the cells, since their dependents lists are read.
    RecalcDependentsOf(dead);
    for (auto& c : dead)
        deadCells_.push_back(std::move(c));
}

// Formulas that referred to deleted cells show "#REF!" from now on.
void TSheet::RecalcDependentsOf(const std::vector<std::unique_ptr<TCellObj>>& dead) {
    // Each surviving dependent is recalculated from itself; sorting and deduplication make each
    // one a root only once.
    std::vector<TCellObj*> affected;
    for (const auto& c : dead)
        for (TCellObj* dep : c->dependents_)
            if (!dep->Deleted()) affected.push_back(dep);
    std::sort(affected.begin(), affected.end());
    affected.erase(std::unique(affected.begin(), affected.end()), affected.end());
    for (TCellObj* dep : affected)
        Recalc(*dep);
}

// ---- overflow ----

void TSheet::LayoutOverflow(int row) {
    // Resets every overflow link of the row, then lets each non-numeric text cell without error
    // that is wider than its column claim the following cells while they show nothing, creating
    // empty cells as needed. Example: text width 150 and columns 64 wide claim the next two
    // columns, the room growing to 128 and then 192.
    if (row < 0 || row >= static_cast<int>(grid_.size())) return;
    auto& cells = grid_[static_cast<std::size_t>(row)];
    for (auto& c : cells)
        if (c) c->overflowFrom_ = nullptr;
    for (std::size_t col = 0; col < cells.size(); ++col) {
        TCellObj* cell = cells[col].get();
        if (!cell || cell->numeric_ || cell->code_ != 0 || cell->texts_[0].empty()) continue;
        int room = ColumnWidth(static_cast<int>(col));
        const int need = textWidth(cell->texts_[0]);
        for (int next = static_cast<int>(col) + 1; need > room && next < columnCount_; ++next) {
            TCellObj* target = Find(next, row);
            // Any displayed text stops the spill, captions and error texts included.
            if (target && !target->DisplayText().empty()) break;
            TCellObj& spill = target ? *target : Cell(next, row);
            spill.overflowFrom_ = cell;
            room += ColumnWidth(next);
        }
    }
}

// ---- book ----

TBook::TBook() : engine_(std::make_unique<TSheetEngine>()) {
    AddSheet("Sheet1");
    active_ = sheets_.front().get();
}

TBook::~TBook() = default;

TSheet* TBook::Sheet(std::string_view name) const {
    for (const auto& s : sheets_)
        if (s->Name() == name) return s.get();
    return nullptr;
}

TSheet& TBook::AddSheet(const std::string& name, int columns, int rows) {
    // Names must be unique within the book; a duplicate throws.
    if (Sheet(name)) throw std::invalid_argument("シート名が重複しています: " + name);
    sheets_.push_back(std::make_unique<TSheet>(*this, name, columns, rows));
    return *sheets_.back();
}

bool TBook::DeleteSheet(std::string_view name) {
    auto it = std::find_if(sheets_.begin(), sheets_.end(), [&](const auto& s) { return s->Name() == name; });
    if (it == sheets_.end()) return false;
    // Deleting the active sheet makes the first remaining one active, or leaves none when no sheet
    // is left.
    if (active_ == it->get()) active_ = nullptr;
    sheets_.erase(it);
    if (!active_ && !sheets_.empty()) active_ = sheets_.front().get();
    return true;
}

bool TBook::RenameSheet(std::string_view oldName, const std::string& newName) {
    TSheet* sheet = Sheet(oldName);
    if (!sheet) return false;
    // Renaming a sheet to its own name is allowed; a name taken by another sheet throws.
    if (oldName != newName && Sheet(newName))
        throw std::invalid_argument("シート名が重複しています: " + newName);
    sheet->SetName(newName);
    return true;
}

void TBook::RecalcAll() {
    // Each sheet recalculates on its own, in the order the sheets were added.
    for (const auto& s : sheets_)
        s->RecalcAll();
}

} // namespace kivora
