#pragma once
// The sheet grid model behind the schedule sheet, the usage-days sheet and printed pages: books of
// sheets of cells, with per-cell formulas bound to the cells they refer to, so that references
// follow inserted and deleted rows and columns.
#include "core/common/Prompt.h"
#include "core/sheet/RPVariants.h"
#include "core/sheet/SheetRanges.h"

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kivora {

class TBook;
class TSheet;
class TCellObj;

// Cell kinds. Kinds 0, 3 and 4 take numbers only; others keep their text as entered.
enum TCellKind : int {
    kCellNumber = 0,
    kCellText = 1,
    kCellRowSubtotal = 3, // sum of the row's number cells since the previous subtotal
    kCellNumber4 = 4,     // a further number kind of sheet layouts
    kCellRowTotal = 5,    // sum of the row's number cells
};
// Added to a kind: the sheet's host computes the cell.
constexpr int kCellHostFlag = 8;

// Codes of cells beyond the formula engine's.
enum TCellCode : int {
    kCellOver = -999,     // address beyond the sheet
    kCellBadRef = -998,   // invalid address, or a referred row or column was deleted
    kCellCircular = -997, // circular reference
};

// The short text shown in a cell with an error code, and the message for a box ("" when none).
std::string CellErrorText(int code);
std::string CellErrorMessage(int code);

// Column letters of a 1-based column ("A", "Z", "AA") and back (0 for no letters or beyond 18278).
std::string ColumnLetters(int column);
int ColumnNumber(std::string_view letters);

// A row or a column. Cells point at these, so they know their current position.
struct TLineObj {
    int index = 0;
    bool deleted = false;
    std::any object;           // what the host attaches to the row (a breakdown line, ...)
    int totalCells = 0;        // row subtotal/total cells in this row
    bool changed = false;      // cells of the row were entered since the host last cleared this
    bool columnTotals = false; // a total row: its plain number cells total their column above
};

// One entry of a formula: a text, a reference to one cell or a range between two cells.
struct TCalcPoint {
    enum class Kind { Text, Ref, Range, BadRef };
    Kind kind = Kind::Text;
    std::string text; // Text: the token as written
    bool spaceBefore = false;
    TCellObj* cell = nullptr; // Ref/Range start
    TCellObj* end = nullptr;  // Range end
    bool absColumn = false, absRow = false, absEndColumn = false, absEndRow = false;
};
// A formula of a cell part, with its prepared form.
struct TCalcList {
    std::vector<TCalcPoint> entries;
    int badCode = 0; // -998/-999 when an address was invalid at entry
    TRPFormula prepared;
    bool isPrepared = false;
};

// One edge of a printed cell's border: a border kind of the workbook layer (1..13; 0 none) and
// its colour (0xRRGGBB).
struct TCellEdge {
    int kind = 0;
    std::uint32_t color = 0;
    bool operator==(const TCellEdge&) const = default;
};

struct TCellAttributes {
    int align = 0; // 0 left, 1 right, 2 centre
    std::string fontName;
    double fontSize = 0;
    std::uint32_t color = 0xFFFFFF;
    std::uint32_t fontColor = 0;
    int borders = 0;

    // What printed sheets show beyond the screen's attributes.
    bool filled = false; // the cell is printed with its colour; white paper otherwise
    bool bold = false, italic = false, strike = false, superscript = false, subscript = false;
    int underline = 0; // 0 none, 1 single, 2 double
    int horz = 20;     // print alignment code: 20 general ... 27 fill, 521 justify ...
    int vert = 1;      // 0 top, 1 centre, 2 bottom, 3 justify, 4 distributed
    bool verticalText = false;
    bool wrap = false, shrink = false, locked = true;
    int indent = 0;
    std::array<TCellEdge, 4> edges{}; // left, right, top, bottom
    std::string displayFormat;        // the number format the value is shown with; empty: as entered
};

class TCellObj {
public:
    static constexpr int kParts = 4;
    TCellObj(TSheet& sheet, TLineObj& row, TLineObj& column) : sheet_(&sheet), row_(&row), column_(&column) {}

    TSheet& Sheet() const { return *sheet_; }
    int Row() const { return row_->index; }
    int Column() const { return column_->index; }
    bool Deleted() const { return row_->deleted || column_->deleted; }

    const std::string& Text(int part = 0) const { return texts_[static_cast<std::size_t>(part)]; }
    bool HasFormula(int part = 0) const { return formulas_[static_cast<std::size_t>(part)] != nullptr; }
    bool HasAnyFormula() const;
    // "=" followed by the formula regenerated from its entries (half-width upper case).
    std::string FormulaText(int part = 0) const;
    // What the cell shows: the error text when its code is set, else its text.
    std::string DisplayText(int part = 0) const;
    int Code() const { return code_; }
    int Kind() const { return kind_ & ~kCellHostFlag; }
    bool HostComputed() const { return (kind_ & kCellHostFlag) != 0; }
    // A plain number cell of a total row: it shows the total of its column above.
    bool ColumnTotal() const { return row_->columnTotals && kind_ == kCellNumber && !HasAnyFormula(); }
    void SetKind(int kind);
    const std::string& NumberFormat() const { return numberFormat_; }
    void SetNumberFormat(std::string format) { numberFormat_ = std::move(format); }
    const std::vector<TCellObj*>& Dependents() const { return dependents_; }
    // The cell whose text overflows into this one.
    TCellObj* OverflowFrom() const { return overflowFrom_; }

    TCellAttributes attributes;
    bool lowerHalf = false; // the half of a split cell that its text takes

private:
    friend class TSheet;
    friend class TSheetEngine;
    void SetValueText(int part, std::string text);

    TSheet* sheet_;
    TLineObj* row_;
    TLineObj* column_;
    std::array<std::string, kParts> texts_;
    std::array<std::unique_ptr<TCalcList>, kParts> formulas_;
    int kind_ = kCellNumber;
    std::string numberFormat_;
    std::vector<TCellObj*> dependents_;
    std::vector<TCellObj*> precedents_; // the cells whose dependents list holds this one
    TCellObj* overflowFrom_ = nullptr;
    int code_ = 0;
    std::uint8_t walk_ = 0; // marks of the running recalculation
    bool inCalcList_ = false;
    // The first text read as a number, for references.
    double number_ = 0;
    bool numeric_ = false;
};

enum class TPaperOrnt { Landscape, Portrait };
enum TSheetOption : unsigned {
    tsColsVisible = 1u << 0,
    tsRowsVisible = 1u << 1,
    tsColsSizing = 1u << 2,
    tsRowsSizing = 1u << 3,
    tsColsSelect = 1u << 4,
    tsRowsSelect = 1u << 5,
    tsRangeSelect = 1u << 6,
    tsZeroDisp = 1u << 7,
    tsFixedEdit = 1u << 8,
    tsMultiSelect = 1u << 9,
    tsAutoRowsInsert = 1u << 10,
    tsGridLines = 1u << 11,
    tsSheetVisible = 1u << 12,
    tsMemoProc = 1u << 13,
};

// One rounding rule: its kind and its rule text (digits and mode).
struct TMarumeObj {
    int kind = 0;
    std::string rule;
};
// One link between cells: position and source/target sheet and address.
struct TLnkCellObj {
    int column = 0, row = 0;
    std::array<std::string, 4> texts;
};
// One picture placed on a sheet.
struct TFigObj {
    std::string name, file;
};

class TSheet {
public:
    TSheet(TBook& book, std::string name, int columns = 27, int rows = 101);
    ~TSheet();
    TSheet(const TSheet&) = delete;
    TSheet& operator=(const TSheet&) = delete;

    TBook& Book() const { return *book_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    int ColumnCount() const { return columnCount_; }
    int RowCount() const { return rowCount_; }
    void SetSize(int columns, int rows);
    int FixedColumns() const { return fixedColumns_; }
    int FixedRows() const { return fixedRows_; }
    void SetFixed(int columns, int rows);
    int FirstRow() const { return fixedRows_; }
    // With a fixed row count, addresses stop at the row count; else 255 rows further.
    bool fixedRowCount = false;
    bool autoCalc = true;
    bool showMessages = true;

    // The cell at (column, row) (0-based grid indices: column 1 is "A", row 1 is "1"), created
    // when needed; Find returns nullptr for a cell not yet created. Indices below 0 throw.
    TCellObj& Cell(int column, int row);
    TCellObj* Find(int column, int row) const;

    // Enters a text into a cell part: a leading "=" makes a formula, else a value. Returns the
    // cell's code afterwards (0 when fine). Recalculates from the cell when autoCalc is on.
    int SetCellText(int column, int row, std::string_view text, int part = 0);
    // Entry from the editor: on a code with a message the message goes to the prompt (when
    // showMessages is on) and the part gets back its previous content. Returns true when kept.
    bool EnterText(int column, int row, std::string_view text, IPrompt& prompt, int part = 0);
    // A text that the host computed, stored as it stands (no formula, no number formatting, no
    // recalculation): the schedule sheets fill their cells from the line model this way.
    void SetHostText(int column, int row, std::string text, int part = 0);

    // Evaluates one cell (its formulas, or its row sum for total cells); true when its value changed.
    bool EvaluateCell(TCellObj& cell);
    // Recalculates from a cell through everything that depends on it, each cell once, in
    // dependency order; cells on a circle get kCellCircular.
    void Recalc(TCellObj& from);
    // The same from several cells at once; each is evaluated.
    void Recalc(std::span<TCellObj* const> roots);
    // Recalculates every formula and total cell.
    void RecalcAll();

    void InsertRows(int at, int count = 1);
    void DeleteRows(int at, int count = 1);
    void InsertColumns(int at, int count = 1);
    void DeleteColumns(int at, int count = 1);

    // Makes a row a total row (its plain number cells total their column from the first
    // non-fixed row down to it, other total rows left out) or an ordinary row again.
    void SetColumnTotalRow(int row, bool on);
    bool ColumnTotalRow(int row) const;
    // Merged ranges; they follow inserted and deleted rows and columns.
    TMergeList merges;

    // The object attached to a row.
    std::any& RowObject(int row);
    // Whether cells of the row were entered since the flag was last cleared.
    bool RowChanged(int row) const;
    void ClearRowChanged(int row);

    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int height);
    int defaultColumnWidth = 64;
    int defaultRowHeight = 18;
    // Width of a text in the same unit as column widths; default 6 per CP932 byte.
    std::function<int(std::string_view)> textWidth;
    // Recomputes which empty cells of a row the texts overflow into.
    void LayoutOverflow(int row);

    // A value formatted by a number format: "" for the shortest text ("0.########"); otherwise
    // "0", "0.00", "#,##0.0#" style: "," groups thousands, zeros after the point are kept
    // decimals and "#" optional ones (rounded half away from zero).
    static std::string FormatNumber(double value, std::string_view format);

    // Computes host cells (kind flag 8); returns the cell's code.
    std::function<int(TCellObj&)> hostCompute;

    unsigned options = tsColsVisible | tsRowsVisible | tsGridLines | tsSheetVisible;
    TPaperOrnt paperOrnt = TPaperOrnt::Portrait;
    int paperSize = 9; // A4
    int paperZoom = 100;
    int repeatStart = 0, repeatEnd = 0;
    std::vector<TMarumeObj> marumeList;
    std::vector<TLnkCellObj> lnkCellList;
    std::vector<TFigObj> figList;
    // Formula cells in the order of entry.
    const std::vector<TCellObj*>& CalcList() const { return calcList_; }

private:
    friend class TSheetEngine;
    friend class TCellObj;
    TLineObj& Line(std::vector<std::unique_ptr<TLineObj>>& lines, int index);
    void EnterFormula(TCellObj& cell, int part, std::string_view text);
    void EnterValue(TCellObj& cell, int part, std::string_view text);
    void ClearFormula(TCellObj& cell, int part);
    void Relink(TCellObj& cell);
    bool Prepare(TCalcList& calc);
    bool RowSum(TCellObj& cell, double& sum);
    bool ColumnSum(TCellObj& cell, double& sum);
    template <typename Fn> void ForEachColumnTotal(TCellObj& cell, Fn fn);
    void MarkCircular(TCellObj& cell);
    void InsertLines(bool rows, int at, int count);
    void DeleteLines(bool rows, int at, int count);
    void RecalcDependentsOf(const std::vector<std::unique_ptr<TCellObj>>& dead);
    int RowLimit() const { return fixedRowCount ? rowCount_ : rowCount_ + 255; }

    struct WalkFrame {
        TCellObj* cell;
        std::size_t next;       // dependents still to walk, from the last
        std::size_t totalsFrom; // this step's total cells in walk_.totals start here
        bool totalsTaken;
    };
    TCellObj* NextDependent(WalkFrame& f);
    template <typename Fn> void ForEachRowTotal(TCellObj& cell, Fn fn);
    template <typename Fn> void ForEachDependent(TCellObj& cell, Fn fn);
    // Reused by every recalculation.
    struct Walk {
        std::vector<WalkFrame> stack;
        std::vector<TCellObj*> touched;
        std::vector<TCellObj*> totals;
        std::vector<TCellObj*> order;
    } walk_;
    // Set once a row becomes a total row: until then no cell has column totals to feed, and the walk
    // skips the look over every row that would make a long sheet's recalculation quadratic.
    bool hasColumnTotalRows_ = false;

    TBook* book_;
    std::string name_;
    int columnCount_;
    int rowCount_;
    int fixedColumns_ = 1;
    int fixedRows_ = 1;
    std::vector<std::unique_ptr<TLineObj>> rows_, columns_;
    std::vector<std::vector<std::unique_ptr<TCellObj>>> grid_; // [row][column]
    std::vector<std::unique_ptr<TLineObj>> deadLines_;
    std::vector<std::unique_ptr<TCellObj>> deadCells_; // kept while formulas may point at them
    std::vector<TCellObj*> calcList_;
    std::vector<int> columnWidths_, rowHeights_;
};

class TSheetEngine;

class TBook {
public:
    TBook();
    ~TBook();
    TBook(const TBook&) = delete;
    TBook& operator=(const TBook&) = delete;

    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    TSheet& SheetAt(int index) const { return *sheets_.at(static_cast<std::size_t>(index)); }
    // The sheet of that name, or nullptr.
    TSheet* Sheet(std::string_view name) const;
    // Adds a sheet; a name already in use throws std::invalid_argument.
    TSheet& AddSheet(const std::string& name, int columns = 27, int rows = 101);
    // False when no sheet has that name.
    bool DeleteSheet(std::string_view name);
    // False when no sheet has the old name; a new name already in use throws std::invalid_argument.
    bool RenameSheet(std::string_view oldName, const std::string& newName);
    TSheet* ActiveSheet() const { return active_; }
    void SetActiveSheet(TSheet* sheet) { active_ = sheet; }
    void RecalcAll();

    bool showTotalCaptions = false; // design mode: total cells show their captions
    std::string defaultFont = "ＭＳ 明朝";

private:
    friend class TSheet;
    std::vector<std::unique_ptr<TSheet>> sheets_;
    TSheet* active_ = nullptr;
    std::unique_ptr<TSheetEngine> engine_;
};

} // namespace kivora
