#pragma once
// The print backend of the workbook layer: TXlsPrnBook → TXlsPrnSheet → TXlsPrnCell answer the
// same operations as the file backend's book, sheet and cell objects, and write them into sheets
// of the grid model (TBook/TSheet/TCellObj), from which the pages are previewed, printed and
// written to PDF. A range becomes a rectangle of grid cells: formats, fonts, borders, alignment,
// merges and values are set on those cells; diagonals and outline boxes are kept as lines drawn
// over their range; the page setup is kept with each sheet.
#include "core/sheet/Sheet.h"
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsBook.h"
#include "core/workbook/XlsConstants.h"
#include "core/workbook/XlsModel.h"
#include "core/workbook/XlsPageMethod.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kivora {

class TXlsPrnBook;
class TXlsPrnSheet;
class TXlsPrnCell;

// A line drawn over a range of cells: the diagonal from the top-left to the bottom-right corner,
// the one from the bottom-left to the top-right, or the outline of the range.
struct TXlsPrnLine {
    enum Kind : std::uint8_t { kDiagonal, kDiagonal2, kBox } kind = kBox;
    XlsRect rect;
    int border = 1;          // border kind 1..13
    std::uint32_t color = 0; // 0xRRGGBB
};

struct TXlsPrnSheetInfo {
    std::string name;
    TSheet* grid = nullptr; // owned by the book's grid model
    // What belongs to the sheet rather than to its cells: page setup, headers and footers, print
    // titles and area, breaks, hidden rows and columns, their sizes, gridlines, protection, and the
    // drawing objects placed through the raw range. Its cells stay empty.
    XlsSheetData setup;
    std::vector<TXlsPrnLine> lines;
    std::string fontName; // the sheet's font, for cells that set none
    double fontSize = 11;
    int lastColumn = 0, lastRow = 0; // the used area
};

struct TXlsPrnBookInfo {
    bool inUse = false;
    int format = 2007;
    std::unique_ptr<TBook> grid;
    std::string name;
    bool openedFromFile = false;
    std::unique_ptr<TXlsPrnSheet> sheets;
    std::map<int, std::uint32_t> palette; // changed palette entries: xlsx index → RGB
    bool precisionAsDisplayed = false;
    // The RGB value of an abstract colour index (0..55) with the book's palette changes; black
    // for an automatic (negative) index.
    std::uint32_t IndexRgb(int abstractIndex) const;
};

class TXlsPrnBookMethod {
public:
    explicit TXlsPrnBookMethod(TXlsPrnBook& book) : book_(book) {}
    bool ActivateBook(int index);
    TXlsPrnBookInfo* CurrentWorkbook();
    void RestoreSelectedBook();
    // Prints every sheet of the active book through the book's printer; false when there is none
    // or a sheet failed.
    bool PrintBook();

private:
    TXlsPrnBook& book_;
};

class TXlsPrnSheetMethod : public TXlsPageMethod {
public:
    explicit TXlsPrnSheetMethod(TXlsPrnSheet& sheet) : sheet_(sheet) {}
    void SetSheetName(const std::string& name);
    void SetSheetFontName(const std::string& name);
    void SetSheetFontSize(double size);
    double GetColumnWidth(int column);
    double GetRowHeight(int row);
    void SetColumnWidth(int column, double width);
    void SetRowHeight(int row, double height);
    void SetPrintTitleRows(const std::string& address);
    void SetPaletteColor(int abstractIndex, std::uint32_t colorRef);
    void SetPrecisionAsDisplayed(bool on);
    // Lengths in millimetres; orientation 2 landscape, 1 portrait (the print codes), else kept.
    void SetPageSetup(int paper, int zoom, int orientation, double headerMargin, double footerMargin);
    bool PrintSheet();

protected:
    XlsSheetData* PageData() override;

private:
    TXlsPrnSheet& sheet_;
};

class TXlsPrnCellMethod {
public:
    explicit TXlsPrnCellMethod(TXlsPrnCell& cell) : cell_(cell) {}
    void SetAddress(const std::string& address) { address_ = address; }
    const std::string& Address() const { return address_; }

    void SetNumFormat(const std::string& format);
    void SetFormatText(const std::string& format);
    void SetFontName(const std::string& name);
    void SetFontSize(double size);
    void SetFontColorIndex(int abstractIndex);
    void SetFillColorIndex(int abstractIndex);
    void SetFontRGB(std::int64_t colorRef);
    void SetFillRGB(std::int64_t colorRef);
    void SetFontStyle(int style);
    void SetUnderline(int kind);
    // Print alignment codes: 20..27 and 521..523 horizontal, 0..4 vertical (−4166 vertical text).
    void SetHorzAlign(int value);
    void SetVertAlign(int value);
    void SetWrapText(bool on);
    void SetShrinkToFit(bool on);
    void SetLocked(bool on);
    void SetIndent(int level);
    // kind: a border kind 1..13 or its constant; any other kind removes the line. colorRef −1 keeps
    // the colour.
    void SetBorderTop(int kind, std::int64_t colorRef = -1);
    void SetBorderBottom(int kind, std::int64_t colorRef = -1);
    void SetBorderLeft(int kind, std::int64_t colorRef = -1);
    void SetBorderRight(int kind, std::int64_t colorRef = -1);
    int GetBorderTop();
    int GetBorderBottom();
    int GetBorderLeft();
    int GetBorderRight();
    // Lines over the whole range: the two diagonals and the outline box.
    void SetBorderDiagonal(int kind, std::int64_t colorRef = -1);
    void SetBorderDiagonal2(int kind, std::int64_t colorRef = -1);
    void SetBorderBox(int kind, std::int64_t colorRef = -1);
    void SetMerge(bool on);
    void SetPageBreak(int value);
    void SetFreezePanes(bool on);
    void SetColumnHidden(bool hidden);
    bool GetColumnHidden();
    void SetRowHidden(bool hidden);
    bool GetRowHidden();
    void InsertColumns();
    void InsertRows();
    void SetValue(const XlsValue& value);
    XlsValue GetValue();
    void SetText(const std::string& text);
    std::string GetText();
    void SetFormula(const std::string& formula);
    void SetAddInFormula(const std::string& formula, const std::string& addInFile);
    // The sheet-level record with the current range, for drawing objects.
    TXlsCellMethod::RawRange RangeObject();
    void Select() {}

private:
    struct Target;
    Target Resolve();
    bool Writable();
    void EachCell(const std::function<void(TCellObj&)>& change);
    void SetEdge(int side, int kind, std::int64_t colorRef);
    int GetEdge(int side);
    void SetLine(TXlsPrnLine::Kind kind, int border, std::int64_t colorRef);
    void Enter(int column, int row, const std::string& text, int kind);

    TXlsPrnCell& cell_;
    std::string address_;
};

class TXlsPrnCell {
public:
    explicit TXlsPrnCell(TXlsPrnSheet& sheet) : sheet_(sheet), method_(*this) {}
    TXlsPrnCellMethod& RangeText(const std::string& address);
    TXlsPrnCellMethod& RangeAt(int column, int row);
    TXlsPrnCellMethod& RangeOf(int col1, int row1, int col2, int row2);
    TXlsPrnSheet& Sheet() { return sheet_; }

private:
    TXlsPrnSheet& sheet_;
    TXlsPrnCellMethod method_;
};

class TXlsPrnSheet {
public:
    TXlsPrnSheet(TXlsPrnBook& book, TXlsPrnBookInfo& info);
    TXlsPrnSheetInfo& SheetInfo(int index) { return *infos_.at(static_cast<std::size_t>(index)); }
    int AddSheetInfo();
    TXlsPrnSheetMethod& SelectSheet(const std::string& name);
    TXlsPrnCell& CellObject() { return cell_; }
    void ExchangeSheets(int a, int b);
    bool AddSheet(const std::string& name, int position = -1);
    int SheetCount() const { return static_cast<int>(infos_.size()); }
    // The sheets are the list itself: there is nothing to reload.
    void LoadSheets() {}
    int DeleteSheet(const std::string& name);
    int FindSheet(const std::string& name) const;
    std::string SheetName(int index) const;
    void UsedArea(int& lastColumn, int& lastRow);
    void GetPrintArea(int& col1, int& row1, int& col2, int& row2);

    TXlsPrnSheetInfo* Selected();
    TXlsPrnBookInfo& Workbook() { return info_; }
    TXlsPrnBook& Book() { return book_; }

private:
    TXlsPrnBook& book_;
    TXlsPrnBookInfo& info_;
    std::vector<std::unique_ptr<TXlsPrnSheetInfo>> infos_;
    int selected_ = -1;
    TXlsPrnSheetMethod method_;
    TXlsPrnCell cell_;
};

class TXlsPrnBook {
public:
    TXlsPrnBook();
    ~TXlsPrnBook();
    TXlsPrnBook(const TXlsPrnBook&) = delete;
    TXlsPrnBook& operator=(const TXlsPrnBook&) = delete;

    TXlsPrnBookInfo& BookInfo(int index) { return *books_.at(static_cast<std::size_t>(index)); }
    int AddBookInfo();
    TXlsPrnBookMethod& SelectBook(const std::string& name);
    TXlsPrnSheet& SheetList();
    int FindBook(const std::string& name) const;
    int BackendKind() const { return kXlsPrint; }
    std::string BookName(int index) const;
    void ReleaseAddIn(const std::string&) {}
    bool SetSilent(bool silent);
    bool Silent() const { return silent_; }
    void ExchangeBooks(int a, int b);
    int EngineVersion() const { return 2010; }
    int NewBook(const std::string& name, int format);
    // A new book with the sheets of a workbook the file backend wrote, as Excel would print them:
    // the values shown (formulas and conditional number formats worked out), the cell formats,
    // merges, the sheet's layout and page setup, and the drawing objects. Returns its index.
    int NewBookFrom(const std::string& name, const XlsWorkbook& workbook);
    // Printed books are made by the program, not read from files: both answer −1.
    int OpenBook(const std::string& path);
    int OpenTemplate(const std::string& path, const std::string& name);
    // A printed book has no file: saving keeps it as it is, closing drops it.
    int CloseBook(const std::string& name, bool save);
    int CloseAllBooks(bool save);
    int SaveBook(const std::string& name);
    int Constant(XlsGroup group, int slot) const { return XlsPrintConstant(group, slot); }
    const std::string& LastError() const { return lastError_; }
    int ActiveFormat() const;
    int ActiveIndex() const { return active_; }
    int BookCount() const { return static_cast<int>(books_.size()); }
    int SelectedIndex() const { return selected_; }
    void SetActive(int index) { active_ = index; }

    // Prints one sheet; set by the window that owns the printer. Without it nothing prints.
    std::function<bool(TXlsPrnBookInfo&, TXlsPrnSheetInfo&)> printer;

private:
    std::vector<std::unique_ptr<TXlsPrnBookInfo>> books_;
    int active_ = -1;
    int selected_ = -1;
    bool silent_ = false;
    std::string lastError_;
    TXlsPrnBookMethod method_;
};

// What a printed cell shows: its error text, its value through its display format, or its text.
std::string XlsPrnDisplayText(const TCellObj& cell);
// The rectangle of cells the sheet prints when it has no print area (A1 for an empty sheet).
XlsRect XlsPrnUsedRect(const TXlsPrnSheetInfo& sheet);

} // namespace kivora
