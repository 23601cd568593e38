#pragma once
// Cell writing shared by the sheets of the schedule workbook: values, formats, borders, merges
// through the book's cell methods on the selected sheet.
#include "core/report/ReportInput.h"
#include "core/workbook/QKXlsCtrl.h"
#include "core/workbook/XlsBook.h"

#include <functional>
#include <string>

namespace kivora::report {

inline constexpr double kTitleRowHeight = 13.5;
inline constexpr double kLineRowHeight = 27.0;
inline constexpr const char* kQuantityFormat = "#,##0.###";
inline constexpr int kThin = 1;     // border kind: continuous thin line
inline constexpr int kHairline = 7; // border kind: hairline

// Windows colour value (0x00BBGGRR) of an RGB value, as the cell methods take colours.
inline std::int64_t ColorRef(std::uint32_t rgb) {
    return static_cast<std::int64_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

class TCells {
public:
    explicit TCells(TXlsSheet& sheets) : book_(sheets.Book()), cell_(sheets.CellObject()) {}

    TXlsCellMethod& At(int col, int row) { return cell_.RangeAt(col, row); }
    TXlsCellMethod& Range(int col1, int row1, int col2, int row2) {
        return cell_.RangeOf(col1, row1, col2, row2);
    }
    void Text(int col, int row, const std::string& text) {
        if (!text.empty()) At(col, row).SetText(text);
    }
    void Number(int col, int row, double value, const std::string& format = {}) {
        TXlsCellMethod& c = At(col, row);
        c.SetValue(XlsValue{value});
        if (!format.empty()) c.SetNumFormat(format);
    }
    void Formula(int col, int row, const std::string& formula, const std::string& format = {}) {
        TXlsCellMethod& c = At(col, row);
        c.SetFormula(formula);
        if (!format.empty()) c.SetNumFormat(format);
    }
    void Merge(int col1, int row1, int col2, int row2) { Range(col1, row1, col2, row2).SetMerge(true); }
    int Horz(XlsHorz slot) const { return book_.Constant(XlsGroup::HorzAlign, slot); }
    int Vert(XlsVert slot) const { return book_.Constant(XlsGroup::VertAlign, slot); }
    // Outline of a block of cells.
    void Frame(int col1, int row1, int col2, int row2, int kind = kThin) {
        Range(col1, row1, col2, row1).SetBorderTop(kind);
        Range(col1, row2, col2, row2).SetBorderBottom(kind);
        Range(col1, row1, col1, row2).SetBorderLeft(kind);
        Range(col2, row1, col2, row2).SetBorderRight(kind);
    }
    TXlsBook& Book() { return book_; }

private:
    TXlsBook& book_;
    TXlsCell& cell_;
};

// The number of a value text, or nothing for an empty text.
inline bool HasValue(const std::string& text) {
    return !text.empty();
}

// Advances the progress by one line of the sheet; false once the user cancelled.
using TLineStep = std::function<bool()>;

void WriteChartSheet(TXlsSheet& sheets, const TRptInput& in, const std::vector<TRptLine>& lines, bool simple,
                     const TLineStep& step);
void WriteDataSheet(TXlsSheet& sheets, const TRptInput& in, const TLineStep& step);
void WriteReferenceSheet(TXlsSheet& sheets, const TRptInput& in, const TLineStep& step);
void WriteUsageSheet(TXlsSheet& sheets, const TRptInput& in, const TLineStep& step);

// The generous width of a one-line text in column-width units (the width of a digit of the book's
// 11-point font): a full-width character is one em of the font size, any other 0.6 em.
double TextUnits(std::string_view text, double fontSize);
// The lines a wrapped text takes in a column of the given width: each of its paragraphs at least one.
int WrappedLines(const std::string& text, double columnWidth, double fontSize);
// Widens each column of the selected sheet that is too narrow for a number or date it shows, which a
// reader would print as "###"; cells that shrink to fit are left to shrink. Run before shapes are
// placed, since it moves the columns.
void FitNumbers(TXlsSheet& sheets);

// The cover legend of a display mode: "上段 ： 前回" and "下段 ： 今回" and so on; empty texts for
// mode 0 and modes that have none.
std::pair<std::string, std::string> LegendTexts(std::uint8_t mode);
// The quantity rule: whole numbers shown without a decimal point, on a column of cells.
void AddWholeNumberRule(TXlsCellMethod& range, int col, int row);

} // namespace kivora::report
