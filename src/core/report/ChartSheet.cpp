// The sheet 工程表: the breakdown columns, the date header and the bars, labels, connectors,
// suppression blocks and progress curves drawn over the line rows.
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"
#include "core/report/ScheduleWorkbook.h"
#include "core/report/SheetCells.h"
#include "core/schedule/ChartLayout.h"
#include "core/workbook/XlsDrawing.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <tuple>

namespace kivora::report {
namespace {

// Column 7 is the first chart column, after the six breakdown columns. Rows 1 to 5 hold the title
// and the header. From row 6 on, each line takes two rows: its upper row and then its lower row.
constexpr int kFirstChartCol = 7;
constexpr int kTitleRow = 1;
constexpr int kHeaderRow = 3;
constexpr int kDateRow = 4;
constexpr int kDayRow = 5;
constexpr int kFirstLineRow = 6;
// The table always shows at least this many numbered lines. Filling numbers the slots that no line
// fills.
constexpr int kMinimumNumbers = 10;
// The same width unit as SetColumnWidth. PeriodTextColumn divides the title's overflow by it to
// count the chart columns the title covers.
constexpr double kChartColumnWidth = 4.0;
constexpr double kBarHeight = 4;
// A bar's top below its row's top: the name label above it and the day labels below it stay
// inside the row.
constexpr double kBarTopInRow = 12;
// Labels of a row's bars: the name label stands just above the bar, the day labels just below it,
// the three within the row, so that the labels of neighbouring rows do not cover each other.
constexpr double kLabelHeight = 13;
constexpr double kLabelFontSize = 8;
// The horizontal space left between a label that ClearLeft moved and the box it had covered.
constexpr double kLabelGap = 1;
constexpr double kCellFontSize = 8; // the sheet's font size
// Colours are given as 0xRRGGBB values. Cells take them through ColorRef, while shapes take them
// as they are.
constexpr std::uint32_t kSuppressionFill = 0xFCD5B4;
constexpr std::uint32_t kSuppressionLine = 0xE67929;
constexpr std::uint32_t kHeaderFill = 0xDDEBF7;
constexpr std::uint32_t kChartHeaderFill = 0xFFF2CC;

// Starts the shape names of a row's bars, labels and curve segments, so that shapes of the upper
// and lower rows stay apart. BarShapeName uses the same letters.
const char* Prefix(int row) {
    return row == kRptUpper ? "M" : "D";
}

// A generous width in points of a one-line text at the label font: full-width characters take the
// font size, others a little over half of it, plus the text box's insets.
double TextWidth(std::string_view text) {
    // Steps through the text by UTF-8 lead byte: below 0x80 is one byte, below 0xE0 two, below
    // 0xF0 three, else four. Continuation bytes are skipped, never counted. For example, "12日"
    // gives 4.8 + 4.8 + 8 = 17.6, plus 14.4, which is 32.0.
    double width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        width += c < 0x80 ? kLabelFontSize * 0.6 : kLabelFontSize;
        i += n;
    }
    return width + 14.4;
}

// The label boxes placed so far, by bands of rows: a new box that would cover one of them moves right
// until it is clear, so that touching periods keep their day labels apart.
class TLabelSpace {
public:
    // Each pass scans the bands from one above the box's top band down to the band of its bottom.
    // Boxes are stored only under the band of their top, so a box starting in the band above can
    // still reach down into this one. For example, top 25 with height 13 scans bands 0, 1 and 2.
    // The overlap test is strict, so boxes that only touch do not count.
    double ClearLeft(double left, double top, double width, double height) {
        // Passes repeat until one makes no move, because moving past one box can land on a box
        // that was already checked. Each move puts left past some box's right edge, so left only
        // grows and the loop ends once it clears every box.
        for (bool moved = true; moved;) {
            moved = false;
            for (int band = Band(top) - 1; band <= Band(top + height); ++band) {
                auto it = boxes_.find(band);
                if (it == boxes_.end()) continue;
                for (const TBox& b : it->second)
                    if (left < b.right && b.left < left + width && top < b.bottom && b.top < top + height) {
                        left = b.right + kLabelGap;
                        moved = true;
                    }
            }
        }
        // The box is recorded at its final place, so later labels avoid it. Labels only ever move
        // right, never up or down.
        boxes_[Band(top)].push_back({left, top, left + width, top + height});
        return left;
    }

private:
    struct TBox {
        double left, top, right, bottom;
    };
    // Bands as high as a label, so that a box meets only boxes of its own and the next bands.
    static int Band(double y) { return static_cast<int>(std::floor(y / kLabelHeight)); }
    // Boxes keyed by the band of their top edge. Band floors, so negative y values fall in
    // negative bands.
    std::map<int, std::vector<TBox>> boxes_;
};

// The geometry and day range of a drawn bar, kept so that Connectors can find it after every bar
// is placed. id is the bar's shape id, and start and end are day numbers. fromStart is copied from
// the period; when the bar is a link's target, it decides which end of the source the link leaves
// from.
struct TBarPlace {
    int id = 0;
    double left = 0, top = 0, width = 0;
    std::int64_t start = 0, end = 0;
    bool fromStart = false;
};

// Fills the cells first and draws the shapes last. Shapes measures points from the sheet's column
// widths and row heights, so it reads them after all cell work is done. The shapes share the id
// counter, the bar index and the label space held in the fields.
class TChartWriter {
public:
    // lastCol_ is at least 14: 30 chart columns give 36, but 4 give 14, which is 8 chart columns.
    // With 10 numbers, tableEnd_ is 6 + 20 - 1, which is row 25.
    TChartWriter(TXlsSheet& sheets, const TRptInput& in, const std::vector<TRptLine>& lines, bool simple)
        : sheets_(sheets), cells_(sheets), in_(in), lines_(lines), simple_(simple),
          lastCol_(std::max(14, kFirstChartCol - 1 + in.chartColumns)),
          numbers_(std::max<int>(kMinimumNumbers, static_cast<int>(lines.size()))),
          tableEnd_(kFirstLineRow + 2 * numbers_ - 1) {}

    // After each line, step may stop the writing. When it returns false, Write returns at once,
    // leaving out the filling, note, approval box and shapes. An empty step never stops it.
    void Write(const TLineStep& step) {
        Layout();
        Title();
        Header();
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            LineCells(static_cast<int>(i));
            if (step && !step()) return;
        }
        Filling();
        QuantityRule();
        Note();
        ApprovalBox();
        FitNumbers(sheets_);
        Shapes();
    }

private:
    int ChartCols() const { return lastCol_ - kFirstChartCol + 1; }
    int UpperRow(int line) const { return kFirstLineRow + 2 * line; }
    int RowOf(int line, int row) const { return UpperRow(line) + (row == kRptUpper ? 0 : 1); }
    // The lower row is always drawn; the upper row only when the input shows it.
    std::vector<int> RowKinds() const {
        if (in_.upperShown) return {kRptUpper, kRptLower};
        return {kRptLower};
    }

    // Selects the first report sheet. PeriodTextColumn and Shapes later read sheets_.Selected().
    // The simple version gives columns 3 to 5 zero width and also marks them hidden.
    // PeriodTextColumn skips hidden columns when it measures the title's room.
    void Layout() {
        TXlsSheetMethod& sheet = sheets_.SelectSheet(std::string(kReportSheetNames[0]));
        const std::array<double, 6> widths{2.75, 14.88, 20.0, 4.63, 4.88, 0.54};
        for (int c = 1; c <= 6; ++c)
            sheet.SetColumnWidth(c, widths[static_cast<std::size_t>(c - 1)]);
        if (simple_)
            for (int c = 3; c <= 5; ++c) {
                sheet.SetColumnWidth(c, 0);
                cells_.Range(c, 1, c, 1).SetColumnHidden(true);
            }
        for (int c = kFirstChartCol; c <= lastCol_; ++c)
            sheet.SetColumnWidth(c, kChartColumnWidth);
        for (int r = 1; r < kFirstLineRow; ++r)
            sheet.SetRowHeight(r, kTitleRowHeight);
        // Printed one page wide, with the title and date header on every page.
        sheet.SetFitToPages(1, 0);
        // Repeats rows 1 to 5 on each printed page, as "$1:$5".
        sheet.SetPrintTitleRows(fmt::format("${}:${}", kTitleRow, kDayRow));
        for (int r = kFirstLineRow; r <= tableEnd_; ++r)
            sheet.SetRowHeight(r, kLineRowHeight);
    }

    void Title() {
        cells_.Text(2, kTitleRow, in_.contractName);
        // The change number is added through the number format, so the cell still holds only the
        // contract name but shows the change caption after it.
        if (in_.changeCount > 0)
            cells_.At(2, kTitleRow)
                .SetNumFormat(
                    fmt::format("@ \"{}\"", ToFullWidth(fmt::format("(変更 第{}回)", in_.changeCount))));
        if (in_.contractStart && in_.contractEnd)
            cells_.Text(PeriodTextColumn(), kTitleRow,
                        fmt::format("工期 {}～{} ({}日)", SlashDate(*in_.contractStart),
                                    SlashDate(*in_.contractEnd), in_.contractDays));
        // With no change and mode 0, there is no legend to write. Mode 0's texts are empty anyway.
        if (in_.changeCount == 0 && in_.mode == 0) return;
        const auto [upper, lower] = LegendTexts(in_.mode);
        const int col = std::max(14, lastCol_);
        // Writes the upper legend in row 1 and the lower legend in row 2, right-aligned in the
        // last column and in each row's text colour. An empty text is skipped.
        for (const auto& [row, text, colour] : {std::tuple{1, upper, in_.textColour[kRptUpper]},
                                                std::tuple{2, lower, in_.textColour[kRptLower]}}) {
            if (text.empty()) continue;
            cells_.Text(col, row, text);
            TXlsCellMethod& c = cells_.At(col, row);
            c.SetHorzAlign(cells_.Horz(kHorzRight));
            c.SetVertAlign(cells_.Vert(kVertBottom));
            c.SetFontRGB(ColorRef(colour));
        }
    }

    // The title runs over the empty cells to its right; the construction period stands in the first
    // chart column, or further right where the title (with its change number) would reach it, as
    // when the simple version hides the kind, unit and quantity columns.
    int PeriodTextColumn() {
        // The room is the summed width of the visible columns 2 to 6; a column with no recorded
        // width counts as 0. With the widths set in Layout, that is 44.93. A title measuring 50
        // units then leaves 6.07 over, and ceil(6.07 / 4) = 2 moves the period text to column 9.
        // The simple version leaves only 15.42 of room.
        std::string title = in_.contractName;
        if (in_.changeCount > 0) title += " " + ToFullWidth(fmt::format("(変更 第{}回)", in_.changeCount));
        const XlsSheetData* sheet = sheets_.Selected();
        double room = 0;
        for (int c = 2; sheet && c < kFirstChartCol; ++c)
            if (!sheet->hiddenCols.count(c)) room += sheet->colWidths.count(c) ? sheet->colWidths.at(c) : 0;
        const double over = TextUnits(title, kCellFontSize) + 1 - room;
        return kFirstChartCol + (over > 0 ? static_cast<int>(std::ceil(over / kChartColumnWidth)) : 0);
    }

    // Zero-padded year, month and day, separated by slashes.
    static std::string SlashDate(TDate d) {
        return fmt::format("{:04}/{:02}/{:02}", d.Year(), d.Month(), d.Day());
    }

    void Header() {
        // The simple version leaves the kind/item caption empty, since its column is hidden.
        const std::array<std::string, 5> captions{"№", "工種", simple_ ? "" : "上段：種別\n下段：細別",
                                                  "単位", "数量"};
        // Each caption cell is merged down through rows 3 to 5. Column 6 gets the fill and
        // wrapping but no caption.
        for (int c = 1; c <= 5; ++c) {
            cells_.Text(c, kHeaderRow, captions[static_cast<std::size_t>(c - 1)]);
            cells_.Merge(c, kHeaderRow, c, kDayRow);
        }
        TXlsCellMethod& left = cells_.Range(1, kHeaderRow, 6, kDayRow);
        left.SetWrapText(true);
        left.SetFillRGB(ColorRef(kHeaderFill));
        TXlsCellMethod& centred = cells_.Range(1, kHeaderRow, 5, kDayRow);
        centred.SetHorzAlign(cells_.Horz(kHorzCenter));
        centred.SetVertAlign(cells_.Vert(kVertCenter));
        cells_.Text(kFirstChartCol, kHeaderRow, std::string(kChartTitle));
        DateHeader();
        TXlsCellMethod& dates = cells_.Range(kFirstChartCol, kDateRow, lastCol_, kDayRow);
        dates.SetHorzAlign(cells_.Horz(kHorzLeft));
        dates.SetShrinkToFit(true);
        cells_.Range(kFirstChartCol, kHeaderRow, lastCol_, kDayRow).SetFillRGB(ColorRef(kChartHeaderFill));
        cells_.Frame(1, kHeaderRow, lastCol_, kDayRow);
        // Thin lines divide the breakdown columns and mark the chart's left edge. Hairlines divide
        // the chart columns from the date row down, and a thin line closes the chart's right edge.
        for (int c = 2; c <= 6; ++c)
            cells_.Range(c, kHeaderRow, c, tableEnd_).SetBorderLeft(kThin);
        cells_.Range(kFirstChartCol, kHeaderRow, kFirstChartCol, tableEnd_).SetBorderLeft(kThin);
        for (int c = kFirstChartCol + 1; c <= lastCol_; ++c)
            cells_.Range(c, kDateRow, c, tableEnd_).SetBorderLeft(kHairline);
        cells_.Range(lastCol_, kHeaderRow, lastCol_, tableEnd_).SetBorderRight(kThin);
    }

    // Every second chart column: the first holds the chart start; the others follow it a month
    // later each on a monthly chart, else by their day offset (with the day numbers below when the
    // chart starts on the construction start).
    void DateHeader() {
        // The reference of the chart start's date cell. The later date cells are formulas built on
        // it, so changing that one cell moves the whole header.
        const std::string first = XlsCellText(kFirstChartCol, kDateRow);
        const bool monthly = in_.daysPerColumn > 29;
        const bool fromStart = in_.contractStart && in_.chartStart == *in_.contractStart;
        // Only every second chart column gets a date. Each date cell uses the "m/d" format.
        for (int i = 0; i < ChartCols(); i += 2) {
            const int col = kFirstChartCol + i;
            if (i == 0) {
                cells_.Number(col, kDateRow, in_.chartStart.Serial(), "m/d");
            } else if (monthly) {
                cells_.Formula(col, kDateRow, fmt::format("EDATE({},1)", XlsCellText(col - 2, kDateRow)),
                               "m/d");
            } else if (!fromStart) {
                // Offset by whole columns: with 7 days per column, the cell two columns on is the
                // start + 14.
                cells_.Formula(col, kDateRow, fmt::format("{}+{}", first, i * in_.daysPerColumn), "m/d");
            } else {
                // The date follows the day number below it, minus one. With 5 days per column, i =
                // 4 gives day 21 and the start + 20. The formula refers to the day cell written
                // just below, in the same pass.
                cells_.Formula(col, kDateRow, fmt::format("{}+{}-1", first, XlsCellText(col, kDayRow)),
                               "m/d");
            }
            if (!monthly && fromStart) cells_.Number(col, kDayRow, 1 + i * in_.daysPerColumn);
        }
    }

    // Columns 1, 2 and 4 are merged over the line's two rows. Column 3 holds the kind in the upper
    // row and the item in the lower. The lower quantity goes in the bottom row, and the upper
    // quantity goes in the top row only when the upper row is shown and the two quantities differ.
    void LineCells(int index) {
        const TRptLine& line = lines_[static_cast<std::size_t>(index)];
        const int top = UpperRow(index), bottom = top + 1;
        cells_.Number(1, top, index + 1, "0");
        cells_.Text(2, top, line.workType);
        if (!simple_) {
            cells_.Text(3, top, line.kind);
            cells_.Text(3, bottom, line.item);
        }
        cells_.Text(4, top, line.unit);
        for (int c : {1, 2, 4})
            cells_.Merge(c, top, c, bottom);
        const TRptSchedule& lower = line.rows[kRptLower];
        const TRptSchedule& upper = line.rows[kRptUpper];
        if (HasValue(lower.quantity)) cells_.Number(5, bottom, ReadNumber(lower.quantity));
        if (in_.upperShown && HasValue(upper.quantity) && upper.quantity != lower.quantity) {
            cells_.Number(5, top, ReadNumber(upper.quantity));
            cells_.At(5, top).SetFontRGB(ColorRef(in_.textColour[kRptUpper]));
        }
        cells_.Range(5, top, 5, bottom).SetNumFormat(kQuantityFormat);
        // A long quantity shrinks in the narrow column, which the chart's geometry keeps.
        cells_.Range(5, top, 5, bottom).SetShrinkToFit(true);
        TXlsCellMethod& wrapped = cells_.Range(1, top, 4, bottom);
        wrapped.SetVertAlign(cells_.Vert(kVertCenter));
        wrapped.SetWrapText(true);
        cells_.Range(1, top, 1, bottom).SetHorzAlign(cells_.Horz(kHorzCenter));
        cells_.Range(4, top, 4, bottom).SetHorzAlign(cells_.Horz(kHorzCenter));
        // A hairline under each line's bottom row, across to the last chart column.
        cells_.Range(1, bottom, lastCol_, bottom).SetBorderBottom(kHairline);
    }

    void Filling() {
        // Numbers the empty slots after the last line. For example, 3 lines get numbers 4 to 10 on
        // rows 12 to 25.
        for (int n = static_cast<int>(lines_.size()); n < numbers_; ++n) {
            const int top = UpperRow(n);
            cells_.Number(1, top, n + 1, "0");
            cells_.Merge(1, top, 1, top + 1);
            cells_.Range(1, top, 1, top + 1).SetHorzAlign(cells_.Horz(kHorzCenter));
            cells_.Range(1, top, 1, top + 1).SetVertAlign(cells_.Vert(kVertCenter));
            cells_.Range(1, top + 1, lastCol_, top + 1).SetBorderBottom(kHairline);
        }
        // A thin top line on the row below the table closes the table.
        cells_.Range(1, tableEnd_ + 1, lastCol_, tableEnd_ + 1).SetBorderTop(kThin);
    }

    void QuantityRule() {
        if (lines_.empty()) return;
        // The rule runs over column 5 from row 6 to the lower row of the last line. It refers to
        // E6, the range's top-left cell, as the relative anchor.
        AddWholeNumberRule(
            cells_.Range(5, kFirstLineRow, 5, RowOf(static_cast<int>(lines_.size()) - 1, kRptLower)), 5,
            kFirstLineRow);
    }

    void Note() {
        std::string kinds;
        if (in_.contractStart && in_.contractEnd)
            for (const TCoHoliday_Item& item : in_.suppressions) {
                if (!item.Enabled) continue;
                int days = 0;
                for (TDate d = *in_.contractStart; d <= *in_.contractEnd; d = d + 1)
                    days += item.Covers(d) ? 1 : 0;
                if (days > 0) kinds += fmt::format("、{}({}日)", item.Reason, days);
            }
        // The two note lines stand two rows below the table, from the first chart column.
        const int row = tableEnd_ + 2;
        cells_.Text(kFirstChartCol, row,
                    fmt::format("「バーチャートは、土日、祝日{}期間を控除して表示されますが、", kinds));
        cells_.Text(kFirstChartCol, row + 1, "これらの抑制期間は雨休率に含まれていますので注意願います。」");
    }

    void ApprovalBox() {
        // The approval box takes the last four chart columns, for example columns 11 to 14 when
        // lastCol_ is 14. It drops one row when lastCol_ is 20 or less.
        const int c1 = lastCol_ - 3, c4 = lastCol_;
        const int top = tableEnd_ + 2 + (lastCol_ <= 20 ? 1 : 0);
        cells_.Text(c1, top, "決裁");
        cells_.Merge(c1, top, c4, top);
        cells_.Text(c1, top + 1, "次長");
        cells_.Merge(c1, top + 1, c1 + 1, top + 1);
        cells_.Text(c1 + 2, top + 1, "課長");
        cells_.Merge(c1 + 2, top + 1, c4, top + 1);
        // Two signature areas, each four rows high under its own caption.
        cells_.Merge(c1, top + 2, c1 + 1, top + 5);
        cells_.Merge(c1 + 2, top + 2, c4, top + 5);
        TXlsCellMethod& heads = cells_.Range(c1, top, c4, top + 1);
        heads.SetHorzAlign(cells_.Horz(kHorzCenter));
        heads.SetVertAlign(cells_.Vert(kVertCenter));
        cells_.Range(c1, top, c4, top + 1).SetBorderBottom(kThin);
        cells_.Range(c1 + 2, top + 1, c1 + 2, top + 5).SetBorderLeft(kThin);
        cells_.Frame(c1, top, c4, top + 5);
        // Selects the first report sheet again before setting the box's row heights.
        TXlsSheetMethod& sheet = sheets_.SelectSheet(std::string(kReportSheetNames[0]));
        for (int r = top; r <= top + 5; ++r)
            sheet.SetRowHeight(r, kTitleRowHeight);
    }

    // --- shapes ---

    void Shapes() {
        // Without a selected sheet, no shapes are drawn.
        XlsSheetData* sheet = sheets_.Selected();
        if (!sheet) return;
        sheet_ = sheet;
        // points is local, so points_ is valid only while Shapes runs. Every method that places
        // shapes is called from here.
        const XlsSheetPoints points(*sheet);
        points_ = &points;
        chartLeft_ = points.X(kFirstChartCol);
        chartTop_ = points.Y(kFirstLineRow);
        chartBottom_ = points.Y(tableEnd_ + 1);
        // One day's width is the first chart column's width divided by the days per column. That
        // divisor is never below 1.
        dayWidth_ = points.X(kFirstChartCol + 1) - chartLeft_;
        dayWidth_ /= std::max(1, in_.daysPerColumn);

        // Suppression blocks come first, then bars and labels, then connectors (only in the full
        // version), then the critical bars, then the curves.
        SuppressionBlocks();
        for (std::size_t i = 0; i < lines_.size(); ++i)
            for (int row : RowKinds())
                Bars(static_cast<int>(i), row);
        if (!simple_)
            for (std::size_t i = 0; i < lines_.size(); ++i)
                for (int row : RowKinds())
                    Connectors(lines_[i], row);
        // Critical bars keep the ids their connectors name.
        for (XlsShape& bar : front_) {
            const int id = bar.id;
            XlsAppendShape(*sheet_, std::move(bar), id);
        }
        for (int row : {kRptLower, kRptUpper})
            if (row == kRptLower || in_.upperShown) Curve(row);
    }

    // Maps a day number to points. The chart start maps to chartLeft_; with 2 points a day and
    // chart day 100, day 105 maps to chartLeft_ + 10.
    double X(std::int64_t day) const {
        return chartLeft_ + static_cast<double>(day - ChartDay()) * dayWidth_;
    }
    std::int64_t ChartDay() const { return in_.DayOf(in_.chartStart); }
    double XOf(TDate date) const { return X(in_.DayOf(date)); }

    // Gives each shape the next id. It returns what XlsAppendShape returns, which Curve collects
    // for grouping.
    int Append(XlsShape shape) { return XlsAppendShape(*sheet_, std::move(shape), nextId_++); }

    XlsShape Box(double left, double top, double width, double height) const {
        XlsShape s;
        points_->Place(s, left, top, width, height);
        // Each shape is anchored as "oneCell".
        s.editAs = "oneCell";
        return s;
    }

    // A label box clear of the labels placed before it.
    XlsShape Label(double left, double top, std::string text, std::uint32_t colour, std::string name) {
        // Only the left edge may move, rightward and past earlier labels. The top stays where the
        // caller put it.
        const double width = TextWidth(text);
        XlsShape s = Box(labels_.ClearLeft(left, top, width, kLabelHeight), top, width, kLabelHeight);
        s.kind = XlsShape::kTextBox;
        s.name = std::move(name);
        s.text = std::move(text);
        s.textSize = kLabelFontSize;
        s.textColor = colour;
        s.textAnchor = "ctr";
        s.textAlign = "l";
        s.autoFit = true;
        s.fill.reset();
        s.line.reset();
        return s;
    }

    std::string DayText(std::int64_t day) const {
        return DayLabel(in_.DateOfDay(day), in_.displayStart, in_.calendarDates);
    }

    // Each bar is 4 points high, 12 points below its row's top. Every drawn period gets a name
    // label above the bar and start and end day labels below it. The bar is recorded in bars_
    // under (row kind, line id, period number); a repeated key keeps only the last bar.
    void Bars(int index, int row) {
        const TRptLine& line = lines_[static_cast<std::size_t>(index)];
        const std::string prefix = Prefix(row);
        const std::uint32_t text = in_.textColour[static_cast<std::size_t>(row)];
        const double top = points_->Y(RowOf(index, row)) + kBarTopInRow;
        const std::string& name = simple_ ? line.workType : line.item;
        for (const TRptPeriod& p : line.rows[static_cast<std::size_t>(row)].periods) {
            if (p.days <= 0) continue;
            const double left = X(p.start);
            // A period ending before it starts gets a 0.5-point sliver. Otherwise days 10 to 14 at
            // 2 points a day give 10 points.
            const double width = p.end < p.start ? 0.5 : static_cast<double>(p.end - p.start + 1) * dayWidth_;
            XlsShape bar = Box(left, top, width, kBarHeight);
            bar.kind = XlsShape::kRect;
            bar.name = BarShapeName(row, line.id, p.number);
            bar.fill = in_.barColour[static_cast<std::size_t>(row)];
            bar.line.reset();
            const int id = nextId_++;
            bar.id = id;
            bars_[{row, line.id, p.number}] = {id, left, top, width, p.start, p.end, p.fromStart};
            // Critical bars wait in front_ so that they go over the other bars and the connectors.
            if (p.critical)
                front_.push_back(std::move(bar));
            else
                XlsAppendShape(*sheet_, std::move(bar), id);

            const std::string suffix = fmt::format("{}-{}", line.id, p.number);
            Append(Label(left - 5, top - kLabelHeight,
                         fmt::format("{}{}_{}日", p.priority ? "*" : " ", name, p.netDays), text,
                         prefix + "saibetuTxt" + suffix));
            const std::string startText = DayText(p.start);
            Append(Label(left - 5, top + 1, startText, text, prefix + "sDayTxt" + suffix));
            // The end label stands below the bar's end, clear of the start label.
            const double endLeft = std::max(left + width - 5, left - 5 + TextWidth(startText) * 7 / 11 + 6);
            Append(Label(endLeft, top + 1, DayText(p.end), text, prefix + "eDayTxt" + suffix));
        }
    }

    // A link is drawn only when both its source and target have bars in the same row kind. Links
    // to the same line are skipped, so links never join the upper and lower rows.
    void Connectors(const TRptLine& line, int row) {
        for (const TRptPeriod& p : line.rows[static_cast<std::size_t>(row)].periods) {
            auto from = bars_.find({row, line.id, p.number});
            if (from == bars_.end()) continue;
            for (const auto& [toLine, toPeriod] : p.successors) {
                if (toLine == line.id) continue;
                auto to = bars_.find({row, toLine, toPeriod});
                if (to == bars_.end()) continue;
                Append(Connector(from->second, to->second, row));
            }
        }
    }

    // A link from the source's start or end to the target's start: an elbow, or a straight line when
    // the two touch.
    XlsShape Connector(const TBarPlace& from, const TBarPlace& to, int row) const {
        const bool fromStart = to.fromStart;
        // A start link is straight when both bars start on the same day. An end link is straight
        // when the target starts no later than the day after the source ends: source end 20 with
        // target start 21 is straight, but target start 25 gives an elbow.
        const bool straight = fromStart ? to.start == from.start : to.start <= from.end + 1;
        const double x1 = fromStart ? from.left : from.left + from.width;
        const double y1 = from.top + kBarHeight / 2;
        const double x2 = to.left;
        const double y2 = to.top + kBarHeight / 2;
        // The box spans both endpoints. The flips set the direction when the target lies left of
        // or above the source.
        XlsShape c = Box(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
        c.kind = XlsShape::kConnector;
        c.flipH = x2 < x1;
        c.flipV = y2 < y1;
        c.geometry = straight ? "straightConnector1" : "bentConnector3";
        // For the elbow, 0 puts its middle leg at the source's x and 100000 puts it at the
        // target's x.
        if (!straight) c.adjust = fromStart ? 0 : 100000;
        c.line = in_.connectorColour[static_cast<std::size_t>(row)];
        c.lineWidth = 1;
        c.dash = "dash";
        c.startShape = from.id;
        c.startSite = fromStart ? 1 : 3; // a rectangle's sites: 0 top, 1 left, 2 bottom, 3 right
        c.endShape = to.id;
        c.endSite = 1;
        return c;
    }

    // --- suppression blocks ---

    void SuppressionBlocks() {
        // Sheet-wide suppressions cover the whole chart height. A line's own suppressions cover
        // only its two rows.
        for (const TCoHoliday_Item& item : in_.suppressions)
            if (item.Enabled) Blocks(item, chartTop_, chartBottom_);
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const double top = points_->Y(UpperRow(static_cast<int>(i)));
            for (const TCoHoliday_Item& item : lines_[i].ownSuppressions)
                if (item.Enabled) Blocks(item, top, top + 2 * kLineRowHeight);
        }
    }

    void Blocks(const TCoHoliday_Item& item, double top, double bottom) {
        const TDate first = in_.chartStart;
        // The last chart date: 30 columns of 7 days end 209 days after the chart start.
        const TDate last = first + (ChartCols() * in_.daysPerColumn - 1);
        // Starts a year before the chart's first year, so that a span beginning in that year and
        // running into the chart is still found.
        const int fromYear = std::max(item.FirstYear, first.Year() - 1);
        const int toYear = std::min(item.LastYear, last.Year());
        for (int year = fromYear; year <= toYear; ++year) {
            const auto span = SuppressionSpan(item, year, first, last);
            if (!span) continue;
            const double left = XOf(span->start);
            XlsShape block =
                Box(left, top, static_cast<double>(span->end - span->start + 1) * dayWidth_, bottom - top);
            block.name = std::string(kSuppressionShapeName);
            block.fill = kSuppressionFill;
            block.line = kSuppressionLine;
            block.lineWidth = 0.75;
            Append(std::move(block));
            const std::string text = fmt::format("{}/{}～{}/{}({}日):{}", item.StartMonth, item.StartDay,
                                                 item.EndMonth, item.EndDay, span->days, item.Reason);
            const double width = TextWidth(text);
            // The label is placed just left of the block and right-aligned. Label may still push
            // it right past earlier labels.
            XlsShape label = Label(left - width, top, text, 0x000000, {});
            label.textAlign = "r";
            label.autoFit = false;
            Append(std::move(label));
        }
    }

    // --- progress curves ---

    // The amount worked on each day of the construction period: each line's amount spread evenly
    // over the net days of its periods; lines subject to suppression periods add nothing on a
    // suppressed day. The detail lines are spread each on its own, so that the curve does not
    // change when the simple version draws them merged by work type.
    std::vector<double> DailyAmounts(int row, std::int64_t firstDay, std::int64_t lastDay) const {
        const auto n = static_cast<std::size_t>(lastDay - firstDay + 1);
        std::vector<double> free(n + 1, 0.0), subject(n + 1, 0.0);
        // Reads in_.lines rather than the lines being drawn.
        for (const TRptLine& line : in_.lines) {
            const TRptSchedule& s = line.rows[static_cast<std::size_t>(row)];
            const double amount = ReadNumber(s.amount);
            std::int64_t net = 0;
            // Only periods with values in slots 0 and 8 count, both for the net days and for the
            // spreading.
            for (const TRptPeriod& p : s.periods)
                if (HasValue(p.values[0]) && HasValue(p.values[8])) net += p.netDays;
            if (amount <= 0 || net <= 0) continue;
            auto& diff = s.suppressionOn ? subject : free;
            const double share = amount / static_cast<double>(net);
            for (const TRptPeriod& p : s.periods) {
                if (!HasValue(p.values[0]) || !HasValue(p.values[8])) continue;
                const std::int64_t from = std::max(p.start, firstDay), to = std::min(p.end, lastDay);
                if (to < from) continue;
                diff[static_cast<std::size_t>(from - firstDay)] += share;
                diff[static_cast<std::size_t>(to - firstDay + 1)] -= share;
            }
        }
        std::vector<double> daily(n, 0.0);
        double freeShare = 0, subjectShare = 0;
        for (std::size_t k = 0; k < n; ++k) {
            freeShare += free[k];
            subjectShare += subject[k];
            const TDate d = in_.DateOfDay(firstDay + static_cast<std::int64_t>(k));
            const bool suppressed =
                std::any_of(in_.suppressions.begin(), in_.suppressions.end(),
                            [&](const TCoHoliday_Item& item) { return item.Enabled && item.Covers(d); });
            // On a day any enabled suppression covers, lines subject to suppression add nothing.
            daily[k] = freeShare + (suppressed ? 0.0 : subjectShare);
        }
        return daily;
    }

    // Draws a polyline that rises from the chart's bottom toward its top as the running total
    // approaches the row's direct cost. Nothing is drawn without a positive total or a valid
    // construction period.
    void Curve(int row) {
        const double total = in_.directCosts[static_cast<std::size_t>(row)];
        if (total <= 0 || !in_.contractStart || !in_.contractEnd || *in_.contractEnd < *in_.contractStart)
            return;
        const std::int64_t firstDay = in_.DayOf(*in_.contractStart), lastDay = in_.DayOf(*in_.contractEnd);
        const std::vector<double> daily = DailyAmounts(row, firstDay, lastDay);
        const std::string prefix = Prefix(row);
        const double height = chartBottom_ - chartTop_;
        const auto yOf = [&](double running) {
            // Clamped at the chart top. For example, total 1000, running 250 and height 400 give
            // chartTop_ + 300.
            return std::max(chartTop_, chartTop_ + height * (1 - running / total));
        };
        std::vector<int> ids;
        double x = X(ChartDay()), y = chartBottom_;
        const auto segment = [&](double x2, double y2, std::string name) {
            XlsShape s = Box(std::min(x, x2), std::min(y, y2), std::abs(x2 - x), std::abs(y2 - y));
            s.kind = XlsShape::kLine;
            s.flipH = x2 < x;
            s.flipV = y2 < y;
            s.line = in_.connectorColour[static_cast<std::size_t>(row)];
            s.lineWidth = 1.5;
            s.name = std::move(name);
            ids.push_back(Append(std::move(s)));
            x = x2;
            y = y2;
        };
        // The first segment runs along the bottom from the chart start to the construction start.
        segment(X(firstDay), chartBottom_, prefix + "lineFirst");
        double running = 0;
        const std::int64_t chartDay = ChartDay();
        for (std::size_t k = 0; k < daily.size(); ++k) {
            running += daily[k];
            const std::int64_t day = firstDay + static_cast<std::int64_t>(k);
            // A point is added at the end of each chart column. With 7 days per column starting at
            // day 100, these are days 106, 113 and so on. Each point is placed at the right edge
            // of its day.
            if ((day - chartDay + 1) % in_.daysPerColumn != 0) continue;
            segment(X(day + 1), yOf(running), fmt::format("{}line{}_{}", prefix, day, std::llround(running)));
        }
        // The last segment runs to the right edge of the construction end.
        segment(X(lastDay + 1), yOf(running), prefix + "lineLast");
        const int group = XlsGroupShapes(*sheet_, ids, std::string(kCurveGroupName));
        // The group takes its own id, so nextId_ is raised past it to keep later ids unique.
        if (group >= nextId_) nextId_ = group + 1;
    }

    TXlsSheet& sheets_;
    TCells cells_;
    const TRptInput& in_;
    const std::vector<TRptLine>& lines_;
    bool simple_;
    int lastCol_;
    int numbers_;
    int tableEnd_;
    XlsSheetData* sheet_ = nullptr;
    const XlsSheetPoints* points_ = nullptr;
    double chartLeft_ = 0, chartTop_ = 0, chartBottom_ = 0, dayWidth_ = 0;
    int nextId_ = 2;
    // Bars keyed by (row kind, line id, period number), which is how successors name their
    // targets.
    std::map<std::tuple<int, std::int32_t, std::int32_t>, TBarPlace> bars_;
    TLabelSpace labels_;
    std::vector<XlsShape> front_; // bars of critical periods, drawn over everything but the curves
};

} // namespace

// Builds a fresh writer for each call. step may stop the writing after any line, as in Write.
void WriteChartSheet(TXlsSheet& sheets, const TRptInput& in, const std::vector<TRptLine>& lines, bool simple,
                     const TLineStep& step) {
    TChartWriter(sheets, in, lines, simple).Write(step);
}

void AddWholeNumberRule(TXlsCellMethod& range, int col, int row) {
    XlsConditionalFormat rule;
    rule.type = "expression";
    // TEXT(value, "0.#") ends in "." when the value rounds to a whole number at one decimal. 12
    // gives "12." and takes the "#,###" format, which drops the point. 12.5 keeps its own format.
    // 12.04 also gives "12." and is shown as 12.
    rule.formula = fmt::format("RIGHT(TEXT({},\"0.#\"),1)=\".\"", XlsCellText(col, row));
    rule.numFormat = "#,###";
    XlsAddCondition(range.RangeObject(), std::move(rule));
}

std::pair<std::string, std::string> LegendTexts(std::uint8_t mode) {
    static const std::array<std::pair<const char*, const char*>, 7> kTexts{
        {{"", ""},
         {"上段 ： 前回", "下段 ： 今回"},
         {"上段 ： 当初", "下段 ： 今回"},
         {"上段 ： 当初", "下段 ： 計画"},
         {"上段 ： 今回", "下段 ： 実績"},
         {"上段 ： 当初", "下段 ： 実績"},
         {"上段 ： 計画", "下段 ： 実績"}}};
    // Mode indexes the seven pairs. Mode 0 and any mode beyond the table give empty texts, which
    // Title skips.
    if (mode >= kTexts.size()) return {};
    return {kTexts[mode].first, kTexts[mode].second};
}

} // namespace kivora::report

namespace kivora {

std::string BarShapeName(int row, std::int32_t line, std::int32_t period) {
    return fmt::format("{}bar{}-{}", row == kRptUpper ? "M" : "D", line, period);
}

} // namespace kivora
