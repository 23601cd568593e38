#pragma once
// Workbooks, their sheet lists and cell ranges: TXlsBook → TXlsSheet → TXlsCell, with the
// operations on the companion method objects. This backend keeps each workbook in memory and reads
// and writes it as an .xlsx file, with the same effects on the file as Excel's automation would have.
//
// Calls are chained: select a book, take its sheet list, select a sheet, take the cell object, set
// a range, then call range operations. Each object exists once, so a range set by one caller
// replaces the range of the previous caller.
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsConstants.h"
#include "core/workbook/XlsModel.h"
#include "core/workbook/XlsPageMethod.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivora {

// Raised by SelectBook and SelectSheet with the message the caller shows.
struct EXlsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TXlsBook;
class TXlsSheet;
class TXlsCell;

struct TXlsSheetInfo {
    std::string name;
};

struct TXlsBookInfo {
    bool inUse = false;
    int format = 2007;
    std::unique_ptr<XlsWorkbook> workbook;
    std::string name; // the full path under which the caller knows the book
    bool openedFromFile = false;
    std::unique_ptr<TXlsSheet> sheets;
};

class TXlsBookMethod {
public:
    explicit TXlsBookMethod(TXlsBook& book) : book_(book) {}
    bool ActivateBook(int index);
    XlsWorkbook* CurrentWorkbook();
    void RestoreSelectedBook();
    // Printing is the print backend's: a file book has no printer and prints nothing.
    bool PrintBook() { return false; }

private:
    TXlsBook& book_;
};

class TXlsSheetMethod : public TXlsPageMethod {
public:
    explicit TXlsSheetMethod(TXlsSheet& sheet) : sheet_(sheet) {}
    void SetSheetName(const std::string& name);
    void SetSheetFontName(const std::string& name);
    void SetSheetFontSize(double size);
    double GetColumnWidth(int column);
    double GetRowHeight(int row);
    void SetColumnWidth(int column, double width);
    void SetRowHeight(int row, double height);
    // abstractIndex: 0..55 of the colour table; colorRef: a Windows colour value (0x00BBGGRR).
    void SetPaletteColor(int abstractIndex, std::uint32_t colorRef);
    void SetPrecisionAsDisplayed(bool on);
    // Lengths in millimetres; orientation 0 landscape, 2 portrait, anything else leaves it.
    void SetPageSetup(int paper, int zoom, int orientation, double headerMargin, double footerMargin);
    bool PrintSheet() { return false; }

protected:
    XlsSheetData* PageData() override { return Data(); }

private:
    XlsSheetData* Data();
    TXlsSheet& sheet_;
};

class TXlsCellMethod {
public:
    explicit TXlsCellMethod(TXlsCell& cell) : cell_(cell) {}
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
    void SetHorzAlign(int value);
    void SetVertAlign(int value);
    void SetWrapText(bool on);
    void SetShrinkToFit(bool on);
    void SetLocked(bool on);
    void SetIndent(int level);
    // kind: a border kind 1..13 or its constant (kind · 2^24); colorRef −1 keeps the colour.
    void SetBorderTop(int kind, std::int64_t colorRef = -1);
    void SetBorderBottom(int kind, std::int64_t colorRef = -1);
    void SetBorderLeft(int kind, std::int64_t colorRef = -1);
    void SetBorderRight(int kind, std::int64_t colorRef = -1);
    int GetBorderTop();
    int GetBorderBottom();
    int GetBorderLeft();
    int GetBorderRight();
    // Drawn by the print backend only.
    void SetBorderDiagonal(int, std::int64_t = -1) {}
    void SetBorderDiagonal2(int, std::int64_t = -1) {}
    void SetBorderBox(int, std::int64_t = -1) {}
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
    // The sheet itself with the current range, for drawing objects and conditional formats.
    struct RawRange {
        XlsSheetData* sheet = nullptr;
        XlsRect rect;
    };
    RawRange RangeObject();
    void Select() {}

private:
    struct Target;
    Target Resolve();
    bool Writable();
    template <typename Fn> void EditStyles(Fn&& edit);
    void SetEdge(XlsEdgeSide side, int kind, std::int64_t colorRef);
    int GetEdge(XlsEdgeSide side);

    TXlsCell& cell_;
    std::string address_;
};

class TXlsCell {
public:
    explicit TXlsCell(TXlsSheet& sheet) : sheet_(sheet), method_(*this) {}
    TXlsCellMethod& RangeText(const std::string& address);
    TXlsCellMethod& RangeAt(int column, int row);
    TXlsCellMethod& RangeOf(int col1, int row1, int col2, int row2);
    TXlsSheet& Sheet() { return sheet_; }

private:
    TXlsSheet& sheet_;
    TXlsCellMethod method_;
};

class TXlsSheet {
public:
    TXlsSheet(TXlsBook& book, XlsWorkbook& workbook);
    TXlsSheetInfo& SheetInfo(int index) { return infos_.at(index); }
    int AddSheetInfo();
    TXlsSheetMethod& SelectSheet(const std::string& name);
    TXlsCell& CellObject() { return cell_; }
    void ExchangeSheets(int a, int b);
    bool AddSheet(const std::string& name, int position = -1);
    int SheetCount() const { return static_cast<int>(workbook_.sheets.size()); }
    void LoadSheets();
    int DeleteSheet(const std::string& name);
    int FindSheet(const std::string& name) const;
    std::string SheetName(int index) const;
    // Last column and last row of the used area (0, 0 for an empty sheet).
    void UsedArea(int& lastColumn, int& lastRow);
    void GetPrintArea(int& col1, int& row1, int& col2, int& row2);

    XlsSheetData* Selected();
    XlsWorkbook& Workbook() { return workbook_; }
    TXlsBook& Book() { return book_; }

private:
    TXlsBook& book_;
    XlsWorkbook& workbook_;
    std::vector<TXlsSheetInfo> infos_;
    int active_ = -1;
    int selected_ = -1;
    TXlsSheetMethod method_;
    TXlsCell cell_;
};

class TXlsBook {
public:
    TXlsBook();
    ~TXlsBook();
    TXlsBook(const TXlsBook&) = delete;
    TXlsBook& operator=(const TXlsBook&) = delete;

    TXlsBookInfo& BookInfo(int index) { return *books_.at(index); }
    int AddBookInfo();
    TXlsBookMethod& SelectBook(const std::string& name);
    TXlsSheet& SheetList();
    int FindBook(const std::string& name) const;
    int BackendKind() const { return kXlsExcel; }
    std::string BookName(int index) const;
    // A file has no add-ins to release.
    void ReleaseAddIn(const std::string&) {}
    bool SetSilent(bool silent);
    bool Silent() const { return silent_; }
    void ExchangeBooks(int a, int b);
    // The file format written: SpreadsheetML of Excel 2010.
    int EngineVersion() const { return 2010; }
    int NewBook(const std::string& name, int format);
    int OpenBook(const std::string& path);
    int OpenTemplate(const std::string& path, const std::string& name);
    int CloseBook(const std::string& name, bool save);
    int CloseAllBooks(bool save);
    int SaveBook(const std::string& name);
    int Constant(XlsGroup group, int slot) const { return XlsExcelConstant(group, slot); }
    // The message of the last failed open or save, for the caller to show.
    const std::string& LastError() const { return lastError_; }
    // The version code of the active book (the border weight rule depends on it).
    int ActiveFormat() const;
    int ActiveIndex() const { return active_; }
    int BookCount() const { return static_cast<int>(books_.size()); }
    int SelectedIndex() const { return selected_; }
    void SetActive(int index) { active_ = index; }

private:
    int Record(const std::string& name, int format, std::unique_ptr<XlsWorkbook> workbook, bool fromFile);
    bool Write(TXlsBookInfo& info);

    std::vector<std::unique_ptr<TXlsBookInfo>> books_;
    int active_ = -1;
    int selected_ = -1;
    bool silent_ = false;
    std::string lastError_;
    TXlsBookMethod method_;
};

// True when the text reads as a number as a whole ("12", "-3.5", "1e3"), with the number.
bool XlsReadsAsNumber(const std::string& text, double* out = nullptr);
// The border kind of a value given as a kind or as its constant (kind · 2^24).
int XlsBorderKindOf(int value);
// The SpreadsheetML line style of a border kind 1..13 (empty for any other kind); the weight is
// kept only for continuous lines or formats newer than 97, as Excel's automation writes it.
std::string XlsBorderStyleName(int kind, int format);

// Moves everything of the sheet at or after `at` by `count` along one axis (columns or rows).
void XlsShiftSheet(XlsSheetData& sheet, bool columns, int at, int count);

// Version code implied by a file name's extension (.xls 2003, .xlsx/.xlsm 2007).
int XlsFormatOfPath(const std::string& path);

} // namespace kivora
