/*
 * Writes the chosen report sheets into a workbook. TTargetSheets keeps the sheet choice as a comma
 * list of flags. WriteScheduleSheets adds each chosen sheet in sheet order and applies its page
 * look. It then hands the sheet to its writer with a per-line step that drives TProgressShare and
 * stops every later sheet once the user cancels. The report helpers estimate text widths in digit
 * units, for wrapped line counts and for widening columns that are too narrow for their numbers.
 */
#include "core/report/ScheduleWorkbook.h"

#include "core/common/NumberText.h"
#include "core/report/SheetCells.h"
#include "core/workbook/XlsxFile.h"

#include <algorithm>
#include <cmath>

namespace kivora {

// Fields map to the flags in order. An empty field keeps the default, fields beyond the array are
// ignored, and a short text leaves the remaining flags as they were. For example, "1,,0" turns the
// first flag on, keeps the second and turns the third off.
TTargetSheets TTargetSheets::Parse(std::string_view text) {
    TTargetSheets out;
    std::size_t i = 0;
    for (std::size_t start = 0; i < out.on.size() && start <= text.size(); ++i) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view field = text.substr(start, comma - start);
        if (!field.empty()) out.on[i] = ReadInteger(field) != 0;
        start = comma + 1;
    }
    return out;
}

// Every flag is written, so the flags true, false, true give "1,0,1", which Parse reads back
// unchanged.
std::string TTargetSheets::Text() const {
    std::string out;
    for (bool b : on)
        out += std::string(out.empty() ? "" : ",") + (b ? "1" : "0");
    return out;
}

int TTargetSheets::Count() const {
    return static_cast<int>(std::count(on.begin(), on.end(), true));
}

namespace {

struct TSheetLook {
    double fontSize;
    int zoom;
};
// One look per sheet index, matched to kReportSheetNames by position.
constexpr std::array<TSheetLook, 4> kLooks{{{8, 100}, {8, 100}, {11, 100}, {11, 72}}};
constexpr const char* kSheetFont = "HGPｺﾞｼｯｸM";

void ApplyDefaults(TXlsSheetMethod& sheet, TXlsBook& book, const std::string& name, TSheetLook look,
                   const std::string& footer) {
    const double margins[6] = {18, 18, 19, 19, 8, 8};
    sheet.SetMargins(margins, 5);
    sheet.SetPageSetup(book.Constant(XlsGroup::Paper, kPaperA4), look.zoom, 0 /* landscape */, 8, 8);
    sheet.SetSheetName(name);
    sheet.SetGridlines(false);
    sheet.SetPrecisionAsDisplayed(true);
    sheet.SetSheetFontSize(look.fontSize);
    sheet.SetSheetFontName(kSheetFont);
    sheet.SetHeaders("");
    sheet.SetFooterLeft("");
    // The centre footer prints the page number through Excel's "&P" code. The right footer holds
    // the report's footer text.
    sheet.SetFooterCenter("- &P -");
    sheet.SetFooterRight(footer);
}

// Counts the lines of one sheet into the progress: each sheet has an equal share of 0..100.
class TProgressShare {
public:
    // Clamping to 1 avoids a division by zero when no sheet is chosen.
    TProgressShare(TXlsProgress& progress, int sheets) : progress_(progress), sheets_(std::max(sheets, 1)) {}
    void StartSheet(std::string_view name, std::size_t lines) {
        name_ = name;
        // A sheet with no lines is treated as one line, so its share can still be divided.
        lines_ = std::max<std::size_t>(lines, 1);
        done_ = 0;
        Report();
    }
    bool Line() {
        ++done_;
        return Report();
    }
    void EndSheet() { ++sheet_; }

private:
    bool Report() {
        const double share = 100.0 / sheets_;
        // Each sheet adds an equal share. With four sheets, on the third sheet (index 2) after 30
        // of 120 lines: floor(25·2 + 25·30/120) = floor(56.25) = 56.
        const int at = static_cast<int>(
            std::floor(share * sheet_ +
                       share * static_cast<double>(std::min(done_, lines_)) / static_cast<double>(lines_)));
        // Only a change of the percentage redraws the window.
        if (at == last_ && done_ != 0) return !progress_.Cancelled();
        last_ = at;
        // A false result from Step is taken as a cancel by the caller.
        return progress_.Step(name_, at, 100);
    }
    TXlsProgress& progress_;
    int sheets_;
    int sheet_ = 0;
    std::string name_;
    std::size_t lines_ = 1, done_ = 0;
    int last_ = -1;
};

} // namespace

namespace report {

double TextUnits(std::string_view text, double fontSize) {
    double units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t code = n == 1 ? c : c & (0xFF >> (n + 1));
        // A sequence cut short at the end of the text is decoded from the bytes that are present.
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // ASCII and half-width katakana are narrow, everything else is full width.
        units += code < 0x80 || (code >= 0xFF61 && code <= 0xFF9F) ? 0.6 : 1.0;
        i += n;
    }
    // A unit is a digit of the book's font, 7 pixels or 5.25 points.
    return units * fontSize / 5.25;
}

// Each newline-separated paragraph takes at least one line. In a column of width 11, leaving 10
// units of room, a paragraph of 25 units takes 3 lines. A trailing newline counts one more empty
// line, and an empty text counts 1.
int WrappedLines(const std::string& text, double columnWidth, double fontSize) {
    // A cell keeps about one unit of its width for its margins.
    const double room = std::max(1.0, columnWidth - 1.0);
    int lines = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view paragraph(text.data() + start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        lines += std::max(1, static_cast<int>(std::ceil(TextUnits(paragraph, fontSize) / room)));
        start = end + 1;
    }
    return lines;
}

// Works on the selected sheet. Each numeric cell that is not shrink-to-fit gets room equal to the
// visible width of its column, or of the whole merge that starts there. Columns without a set
// width count as 8.38.
void FitNumbers(TXlsSheet& sheets) {
    XlsSheetData* sheet = sheets.Selected();
    if (!sheet) return;
    const XlsWorkbook& book = sheets.Workbook();
    const auto width = [&](int col) {
        auto it = sheet->colWidths.find(col);
        return it != sheet->colWidths.end() ? it->second : 8.38;
    };
    for (const auto& [key, cell] : sheet->cells) {
        if (!std::holds_alternative<double>(cell.value)) continue;
        const XlsStyle& style = book.styles[static_cast<std::size_t>(cell.style)];
        if (style.shrink) continue;
        const int col = XlsSheetData::KeyCol(key), row = XlsSheetData::KeyRow(key);
        int last = col;
        for (const XlsRect& m : sheet->merges)
            if (m.col1 == col && m.row1 <= row && row <= m.row2) last = m.col2;
        double room = 0;
        for (int c = col; c <= last; ++c)
            room += sheet->hiddenCols.count(c) ? 0 : width(c);
        // One unit of margin, as for a wrapped text.
        const double need = TextUnits(XlsDisplayText(cell.value, style.numFormat), style.font.size) + 1.0;
        // The shortfall is added to the last column and rounded up to hundredths. For example, two
        // merged columns of 8.38 give 16.76 of room, a need of 18 widens the last to 9.62, and a
        // hidden last column is left alone.
        if (need > room && !sheet->hiddenCols.count(last))
            sheet->colWidths[last] = std::ceil((width(last) + need - room) * 100.0) / 100.0;
    }
}

} // namespace report

// Returns false when cancelled. The sheets after the cancelled one are not added at all.
bool WriteScheduleSheets(TXlsBook& book, const TRptInput& input, const TReportOptions& options,
                         TXlsProgress& progress) {
    TXlsSheet& sheets = book.SheetList();
    TProgressShare share(progress, options.sheets.Count());
    // Merged lines are built only in simple mode and used only by the chart sheet. The data,
    // reference and usage sheets always use the collected lines or usage items.
    const std::vector<TRptLine> merged =
        options.simple ? MergeByWorkType(input.lines) : std::vector<TRptLine>{};
    const std::vector<TRptLine>& chartLines = options.simple ? merged : input.lines;
    bool cancelled = false;
    for (std::size_t i = 0; i < kReportSheetNames.size() && !cancelled; ++i) {
        const auto which = static_cast<TReportSheet>(i);
        if (!options.sheets.Has(which)) continue;
        const std::string name(kReportSheetNames[i]);
        sheets.AddSheet(name);
        TXlsSheetMethod& sheet = sheets.SelectSheet(name);
        ApplyDefaults(sheet, book, name, kLooks[i], input.footer);
        // The progress count matches the rows each writer steps through, so its share reaches the
        // next sheet's start.
        const std::size_t lines = which == TReportSheet::Usage   ? input.usage.size()
                                  : which == TReportSheet::Chart ? chartLines.size()
                                                                 : input.lines.size();
        share.StartSheet(name, lines);
        // After a cancel, the step keeps returning false, and the sheet loop ends after this
        // sheet.
        const report::TLineStep step = [&] {
            if (!share.Line()) cancelled = true;
            return !cancelled;
        };
        switch (which) {
        case TReportSheet::Chart:
            report::WriteChartSheet(sheets, input, chartLines, options.simple, step);
            break;
        case TReportSheet::Data:
            report::WriteDataSheet(sheets, input, step);
            // FitNumbers works on the selected sheet, so it runs right after the writer of that
            // sheet. The chart sheet is not fitted.
            report::FitNumbers(sheets);
            break;
        case TReportSheet::Reference:
            report::WriteReferenceSheet(sheets, input, step);
            report::FitNumbers(sheets);
            break;
        case TReportSheet::Usage:
            report::WriteUsageSheet(sheets, input, step);
            report::FitNumbers(sheets);
            break;
        }
        share.EndSheet();
    }
    // Excel's default sheets go, from the last to the first.
    for (int i = sheets.SheetCount() - 1; i >= 0; --i) {
        const std::string name = sheets.SheetName(i);
        // Any sheet whose name contains "Sheet" is removed.
        if (name.find("Sheet") != std::string::npos) sheets.DeleteSheet(name);
    }
    // Walking from the last sheet to the first leaves the first sheet selected, with A1 as its
    // selected cell.
    for (int i = sheets.SheetCount() - 1; i >= 0; --i) {
        TXlsSheetMethod& sheet = sheets.SelectSheet(sheets.SheetName(i));
        sheet.SetTransitionEval();
        sheets.CellObject().RangeText("A1").Select();
    }
    return !cancelled;
}

} // namespace kivora
