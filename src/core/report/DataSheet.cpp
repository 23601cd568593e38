// The sheet 工程表データ: the cover values and every detail line with its quantities, days and
// periods, the upper schedule above the lower one where it differs.
#include "core/common/NumberText.h"
#include "core/common/TextUtil.h"
#include "core/report/ScheduleWorkbook.h"
#include "core/report/SheetCells.h"

#include <fmt/format.h>

namespace kivora::report {
namespace {

// First column of the period blocks, right after the 19 fixed columns; period k (from 1) takes the
// nine columns from 20 + 9 × (k − 1), and the remarks column follows the last block, e.g. column
// 38 with two periods.
constexpr int kPeriodCol = 20;
// The header takes rows 12 to 14, so the first detail line starts on row 15.
constexpr int kHeaderTop = 12;
constexpr int kFirstLineRow = kHeaderTop + 3;
// The three 供用 columns are 17 to 19; ValueOf and Line both rely on this range.
constexpr int kUsageCol = 17;
// Fill of the lower row's column 10 when that schedule's rate is overridden.
constexpr std::uint32_t kOverriddenFill = 0xFFCCFF;
constexpr std::uint32_t kHeaderFill = 0xDDEBF7;

// A fixed column: the caption shared by a run of columns on the first header row (empty when the
// column stands alone), its own caption, and its width.
struct TColumn {
    const char* group;
    const char* caption;
    double width;
};

// Columns 1 to 19; a group caption spans the columns that share it.
constexpr std::array<TColumn, 19> kColumns{{{"", "№", 2.75},
                                            {"", "工種", 14.88},
                                            {"", "上段：種別\n下段：細別", 20},
                                            {"", "規格", 20},
                                            {"", "単位", 4.63},
                                            {"", "金額", 8},
                                            {"", "数量", 4.88},
                                            {"1班当り", "日当り作業量", 6},
                                            {"", "標準作業日数", 4.5},
                                            {"雨休日", "合計", 4.5},
                                            {"雨休日", "雨休率\nによる", 4.5},
                                            {"雨休日", "現場\n閉所日", 5},
                                            {"雨休日", "気象\nによる", 5},
                                            {"", "設定残日数", 4},
                                            {"", "雨休率", 4.5},
                                            {"", "抑制期間", 2.5},
                                            {"供用", "①", 2},
                                            {"供用", "②", 2},
                                            {"供用", "③", 2}}};
// The nine captions of each period block, matched one to one by kPeriodWidths.
constexpr std::array<const char*, 9> kPeriodCaptions{"開始", "日数", "加算", "班数", "クリ",
                                                     "日補", "雨休", "他",   "終了"};
constexpr std::array<double, 9> kPeriodWidths{3.0, 5.0, 2.0, 2.0, 2.0, 2.0, 2.5, 2.0, 3.0};

// Format of a line value column, empty for text.
const char* FormatOf(int col) {
    // Columns 9 to 14 fall to the default branch and share one format; 16 to 19 get an empty
    // format.
    switch (col) {
    case 6:
        return "#,##0";
    case 7:
        return kQuantityFormat;
    case 8:
        return "#,##0.##";
    case 15:
        return "#0.00";
    default:
        return col >= 9 && col <= 14 ? "0.##" : "";
    }
}

std::string ValueOf(const TRptSchedule& s, int col) {
    // Maps a fixed value column (6 to 19) to the schedule's field; any other column gives an empty
    // text, and column 16 holds a check mark when suppression is on.
    switch (col) {
    case 6:
        return s.amount;
    case 7:
        return s.quantity;
    case 8:
        return s.dailyWork;
    case 9:
        return s.standardDays;
    case 10:
        return s.rainTotal;
    case 11:
        return s.rateDays;
    case 12:
        return s.closure;
    case 13:
        return s.weather;
    case 14:
        return s.remaining;
    case 15:
        return s.rate;
    case 16:
        return s.suppressionOn ? "レ" : "";
    default:
        // A usage value that reads as zero is left blank, so only nonzero usage shows.
        if (col >= kUsageCol && col < kUsageCol + 3) {
            const std::string& u = s.usage[static_cast<std::size_t>(col - kUsageCol)];
            return ReadNumber(u) != 0 ? u : std::string{};
        }
        return {};
    }
}

// Writes the data sheet for one input; each method fills one block of cells, and the layout
// numbers are fixed in the constructor from the input.
class TDataWriter {
public:
    // periods_ must be set before remarksCol_, which the field order below guarantees;
    // rowsPerLine_ is 2 when the upper schedule is shown, so every line then takes an upper and a
    // lower row.
    TDataWriter(TXlsSheet& sheets, const TRptInput& in)
        : sheets_(sheets), cells_(sheets), in_(in), periods_(PeriodCount(in)),
          remarksCol_(kPeriodCol + 9 * periods_), rowsPerLine_(in.upperShown ? 2 : 1) {}

    void Write(const TLineStep& step) {
        // Layout, cover, header, then one line at a time; step is asked after each line, and a
        // false answer stops the writing before the body frame and rules are added.
        Layout();
        Cover();
        Header();
        for (std::size_t i = 0; i < in_.lines.size(); ++i) {
            Line(static_cast<int>(i));
            if (step && !step()) return;
        }
        // Last body row, e.g. three lines of two rows each end on 15 + 6 − 1 = 20.
        const int last = kFirstLineRow + rowsPerLine_ * static_cast<int>(in_.lines.size()) - 1;
        if (!in_.lines.empty()) {
            cells_.Frame(1, kFirstLineRow, remarksCol_, last);
            // Left borders are thin between the fixed columns and hairlines inside the period
            // blocks.
            for (int c = 2; c <= remarksCol_; ++c)
                cells_.Range(c, kFirstLineRow, c, last).SetBorderLeft(c >= kPeriodCol ? kHairline : kThin);
            // Columns 7 and 8 (quantity and daily work) get AddWholeNumberRule over the whole
            // body, anchored at the first line row.
            for (int col : {7, 8})
                AddWholeNumberRule(cells_.Range(col, kFirstLineRow, col, last), col, kFirstLineRow);
        }
    }

private:
    // The highest period number in either schedule of any line, and at least 1, so the sheet
    // always has one period block.
    static int PeriodCount(const TRptInput& in) {
        int n = 1;
        for (const TRptLine& line : in.lines)
            for (const TRptSchedule& s : line.rows)
                for (const TRptPeriod& p : s.periods)
                    n = std::max(n, static_cast<int>(p.number));
        return n;
    }

    // Widths of the fixed columns, of each period block and of the remarks column, then the header
    // row heights; the third header row is raised to 40 for the wrapped captions.
    void Layout() {
        TXlsSheetMethod& sheet = sheets_.SelectSheet(std::string(kReportSheetNames[1]));
        for (std::size_t c = 0; c < kColumns.size(); ++c)
            sheet.SetColumnWidth(static_cast<int>(c) + 1, kColumns[c].width);
        for (int k = 0; k < periods_; ++k)
            for (int j = 0; j < 9; ++j)
                sheet.SetColumnWidth(kPeriodCol + 9 * k + j, kPeriodWidths[static_cast<std::size_t>(j)]);
        sheet.SetColumnWidth(remarksCol_, 30);
        for (int r = kHeaderTop; r < kHeaderTop + 3; ++r)
            sheet.SetRowHeight(r, kTitleRowHeight);
        sheet.SetRowHeight(kHeaderTop + 2, 40);
        // Printed one page wide, so that no group caption is split from its columns; pages down
        // repeat the header and the line names.
        sheet.SetFitToPages(1, 0);
        sheet.SetPrintTitleRows(fmt::format("${}:${}", kHeaderTop, kHeaderTop + 2));
        sheet.SetPrintTitleColumns("$A:$C");
    }

    // Writes the cover block above the header: title, change count, legend and the labelled values
    // from row 2 to row 10.
    void Cover() {
        cells_.Text(1, 1, "≪工事情報等≫");
        if (in_.changeCount > 0) cells_.Text(5, 1, fmt::format("(変更 第{}回)", in_.changeCount));
        const auto [upper, lower] = LegendTexts(in_.mode);
        // The legend of the upper and lower colours is shown only when there is a change or the
        // mode is not 0, right-aligned in the remarks column.
        if (in_.changeCount > 0 || in_.mode != 0) {
            cells_.Text(remarksCol_, 1, upper);
            cells_.Text(remarksCol_, 2, lower);
            cells_.At(remarksCol_, 1).SetFontRGB(ColorRef(in_.textColour[kRptUpper]));
            cells_.At(remarksCol_, 2).SetFontRGB(ColorRef(in_.textColour[kRptLower]));
            cells_.Range(remarksCol_, 1, remarksCol_, 2).SetHorzAlign(cells_.Horz(kHorzRight));
        }
        // row is shared with the label lambda by reference, so each label lands on the row its
        // value takes; every item moves one row down whether or not it writes a value.
        int row = 2;
        // Label, value, and the compared (previous) value beside it where it differs.
        const auto label = [&](const char* text) {
            cells_.Text(2, row, text);
            cells_.Range(2, row, 4, row).SetBorderBottom(kHairline);
        };
        label("工事名称");
        cells_.Text(3, row++, in_.contractName);
        label("事業区分");
        cells_.Text(3, row++, in_.businessCategory);
        label("直接工事費(円)");
        cells_.Number(3, row, in_.directCost, "#,##0\" 円\"");
        if (in_.previousCost)
            cells_.Number(4, row, *in_.previousCost, fmt::format("\"({} \"#,##0\" 円)\"", in_.comparedName));
        ++row;
        label("工事区分");
        cells_.Text(3, row++, in_.workCategory);
        label("準備工(日数)");
        // Days are written only when the text holds a value; the row is still used, so the later
        // labels keep their rows.
        if (HasValue(in_.preparationDays))
            cells_.Number(3, row, ReadNumber(in_.preparationDays), "#0\" 日\"");
        ++row;
        label("後片付け工(日数)");
        if (HasValue(in_.clearingDays)) cells_.Number(3, row, ReadNumber(in_.clearingDays), "#0\" 日\"");
        ++row;
        const char* kDate = "yyyy\"年\"m\"月\"d\"日\"";
        const std::string previousDate = fmt::format("\"({} \"yyyy\"年\"m\"月\"d\"日)\"", in_.comparedName);
        // The start and end of the term take rows 8 and 9, each with its previous date beside it
        // when present; dates go in as serial numbers under a date format.
        for (const auto& [caption, date, previous] :
             {std::tuple{"工期 自", in_.contractStart, in_.previousStart},
              std::tuple{"工期 至", in_.contractEnd, in_.previousEnd}}) {
            label(caption);
            if (date) cells_.Number(3, row, date->Serial(), kDate);
            if (previous) cells_.Number(4, row, previous->Serial(), previousDate);
            ++row;
        }
        label("雨休率(係数)");
        cells_.Number(3, row, in_.rate, "#0.00");
        // All values in column 3 from row 2 to the rate row are left-aligned, numbers and dates
        // included.
        cells_.Range(3, 2, 3, row).SetHorzAlign(cells_.Horz(kHorzLeft));
    }

    void Header() {
        // a, b and c are the three header rows 12, 13 and 14.
        const int a = kHeaderTop, b = a + 1, c = a + 2;
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            const int col = static_cast<int>(i) + 1;
            const TColumn& column = kColumns[i];
            // A grouped column has its own caption on rows 13 and 14 merged; an ungrouped one
            // spans all three header rows.
            if (*column.group) {
                // A group caption stands in its first column and is centred across the others.
                if (i == 0 || std::string_view(kColumns[i - 1].group) != column.group)
                    cells_.Text(col, a, column.group);
                cells_.Text(col, b, column.caption);
                cells_.Merge(col, b, col, c);
            } else {
                cells_.Text(col, a, column.caption);
                cells_.Merge(col, a, col, c);
            }
        }
        for (int k = 0; k < periods_; ++k) {
            const int first = kPeriodCol + 9 * k;
            // Each period block has its number over nine vertical captions, the number centred
            // across the block.
            cells_.Text(first, a, fmt::format("期間{}", k + 1));
            cells_.Range(first, a, first + 8, a).SetHorzAlign(cells_.Horz(kHorzCenterAcross));
            for (int j = 0; j < 9; ++j) {
                cells_.Text(first + j, b, kPeriodCaptions[static_cast<std::size_t>(j)]);
                cells_.Merge(first + j, b, first + j, c);
            }
            cells_.Range(first, b, first + 8, c).SetVertAlign(kXlVerticalText);
            cells_.Range(first, a, first, c).SetBorderLeft(kThin);
        }
        cells_.Text(remarksCol_, a, "摘要");
        cells_.Merge(remarksCol_, a, remarksCol_, c);
        // Grouped captions are centred across their columns.
        for (const auto& [c1, c2] : {std::pair{8, 8}, std::pair{10, 13}, std::pair{kUsageCol, kUsageCol + 2}})
            cells_.Range(c1, a, c2, a).SetHorzAlign(cells_.Horz(kHorzCenterAcross));
        TXlsCellMethod& all = cells_.Range(1, a, remarksCol_, c);
        all.SetWrapText(true);
        all.SetFillRGB(ColorRef(kHeaderFill));
        // Captions of rows 13 and 14 are centred over the fixed columns only; period captions keep
        // their vertical text.
        cells_.Range(1, b, kUsageCol + 2, c).SetHorzAlign(cells_.Horz(kHorzCenter));
        cells_.Range(1, a, 7, a).SetHorzAlign(cells_.Horz(kHorzCenter));
        cells_.Range(1, a, remarksCol_, c).SetVertAlign(cells_.Vert(kVertCenter));
        cells_.Range(remarksCol_, a, remarksCol_, a).SetHorzAlign(cells_.Horz(kHorzCenter));
        cells_.Frame(1, a, remarksCol_, c);
        for (int col = 2; col <= remarksCol_; ++col)
            cells_.Range(col, b, col, c).SetBorderLeft(col >= kPeriodCol ? kHairline : kThin);
        // A hairline separates the group row from the captions beneath.
        cells_.Range(1, a, remarksCol_, a).SetBorderBottom(kHairline);
    }

    void Line(int index) {
        const TRptLine& line = in_.lines[static_cast<std::size_t>(index)];
        // lower is the line's last row and top its first; e.g. with two rows per line, line index
        // 1 takes rows 17 and 18, and with one row both are 15 + index.
        const int lower = kFirstLineRow + rowsPerLine_ * index + rowsPerLine_ - 1;
        const int top = lower - rowsPerLine_ + 1;
        cells_.Number(1, top, index + 1, "0");
        cells_.Text(2, top, line.workType);
        cells_.Text(4, top, line.grade);
        cells_.Text(5, top, line.unit);
        // With two rows, 種別 stands above 細別 in column 3, and the other name columns are merged
        // over both rows.
        if (rowsPerLine_ == 2) {
            cells_.Text(3, top, line.kind);
            cells_.Text(3, lower, line.item);
            for (int c : {1, 2, 4, 5})
                cells_.Merge(c, top, c, lower);
        } else {
            cells_.Text(3, top, line.item);
        }
        const TRptSchedule& lo = line.rows[kRptLower];
        const TRptSchedule& up = line.rows[kRptUpper];
        // Every value column from 6 to 19: the lower row always, the upper row only where it
        // differs from the lower value.
        for (int col = 6; col < kUsageCol + 3; ++col) {
            Value(col, lower, ValueOf(lo, col), "");
            if (rowsPerLine_ == 2) Value(col, top, ValueOf(up, col), ValueOf(lo, col));
        }
        if (lo.rateOverridden) cells_.At(10, lower).SetFillRGB(ColorRef(kOverriddenFill));
        // The upper periods are compared with the lower ones; only the upper row is coloured, from
        // column 6 up to the column before the remarks.
        Periods(lo, lower, nullptr);
        if (rowsPerLine_ == 2) {
            Periods(up, top, &lo);
            cells_.Range(6, top, remarksCol_ - 1, top).SetFontRGB(ColorRef(in_.textColour[kRptUpper]));
        }
        // Remarks come from the lower schedule only.
        cells_.Text(remarksCol_, lower, lo.remarks);
        cells_.Range(1, lower, remarksCol_, lower).SetBorderBottom(kHairline);
        cells_.Range(1, top, 5, lower).SetVertAlign(cells_.Vert(kVertCenter));
        cells_.Range(1, top, 1, lower).SetHorzAlign(cells_.Horz(kHorzCenter));
    }

    // A value as a number where it reads as one; on the upper row only where it differs from the
    // lower row's value, "-" where it is empty but the lower one is not.
    void Value(int col, int row, const std::string& value, const std::string& lower, bool upper = false) {
        // A row counts as upper when the caller says so or when it is not the lower row of its
        // line.
        const bool upperRow = upper || row != LowerRowOf(row);
        if (upperRow && value == lower) return;
        if (upperRow && value.empty()) {
            if (!lower.empty()) {
                cells_.Text(col, row, "-");
                cells_.At(col, row).SetHorzAlign(cells_.Horz(kHorzRight));
            }
            return;
        }
        // On the lower row an empty value leaves the cell blank.
        if (value.empty()) return;
        double number = 0;
        const char* format = FormatOf(col);
        // Column 16 is always written as centred text; other values become numbers under FormatOf
        // when they read as numbers, and text otherwise.
        if (col != 16 && XlsReadsAsNumber(value, &number)) {
            cells_.Number(col, row, number, format);
        } else {
            cells_.Text(col, row, value);
            if (col == 16) cells_.At(col, row).SetHorzAlign(cells_.Horz(kHorzCenter));
        }
    }

    int LowerRowOf(int row) const {
        if (rowsPerLine_ == 1) return row;
        // Rounds down to the line's first row and adds one: row 17 gives 15 + 2 + 1 = 18, and row
        // 18 gives 18 as well.
        return kFirstLineRow + ((row - kFirstLineRow) / 2) * 2 + 1;
    }

    void Periods(const TRptSchedule& s, int row, const TRptSchedule* lower) {
        for (const TRptPeriod& p : s.periods) {
            // Periods outside 1 to periods_ have no block and are skipped.
            if (p.number < 1 || p.number > periods_) continue;
            const TRptPeriod* other = nullptr;
            // The lower period of the same number, the last match if there are several; with none,
            // the upper value is compared with an empty text, so any nonempty upper value shows.
            if (lower)
                for (const TRptPeriod& q : lower->periods)
                    if (q.number == p.number) other = &q;
            const int first = kPeriodCol + 9 * (p.number - 1);
            for (int j = 0; j < 9; ++j) {
                const std::string& v = p.values[static_cast<std::size_t>(j)];
                // The upper row compares each of the nine values with the same entry of the lower
                // period; the lower row writes plain numbers or text without a format.
                if (lower) {
                    Value(first + j, row, v,
                          other ? other->values[static_cast<std::size_t>(j)] : std::string{}, true);
                } else if (!v.empty()) {
                    double number = 0;
                    if (XlsReadsAsNumber(v, &number))
                        cells_.Number(first + j, row, number);
                    else
                        cells_.Text(first + j, row, v);
                }
            }
        }
    }

    // Fixed in the constructor from the input: the period block count, the remarks column after
    // the last block, and the rows per line.
    TXlsSheet& sheets_;
    TCells cells_;
    const TRptInput& in_;
    int periods_;
    int remarksCol_;
    int rowsPerLine_;
};

} // namespace

// Writes sheet 工程表データ in one pass with a new writer.
void WriteDataSheet(TXlsSheet& sheets, const TRptInput& in, const TLineStep& step) {
    TDataWriter(sheets, in).Write(step);
}

} // namespace kivora::report
