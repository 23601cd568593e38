// The sheets 工程計画情報参考資料 (the plan information of every detail line, with the dewatering
// days) and 供用日数算出シート (the usage days of the rented equipment).
#include "core/common/NumberText.h"
#include "core/report/ScheduleWorkbook.h"
#include "core/report/SheetCells.h"

#include <fmt/format.h>

namespace kivora::report {
namespace {

constexpr std::uint32_t kHeaderFill = 0xDDEBF7;
constexpr double kLineHeight = 14.5; // points per text line at the sheet's 11-point font

// Writes text that reads as a number as a number under format, and other text as text; empty text
// leaves the cell blank.
void Number(TCells& cells, int col, int row, const std::string& text, const char* format) {
    double number = 0;
    if (text.empty()) return;
    if (XlsReadsAsNumber(text, &number))
        cells.Number(col, row, number, format);
    else
        cells.Text(col, row, text);
}

} // namespace

// Columns: 1 №, 2 name over 3 規格, 4 単位 over 5 数量, 6 単位数量 over 7 レベル, 8 区分 over
// 9 施工名称, 10 ＳＴ単位 over 11 ＳＴ数量, 12 日当り作業量, 13 日数 (標準作業日数), 14 雨休; the two
// header rows name each pair.
void WriteReferenceSheet(TXlsSheet& sheets, const TRptInput& in, const TLineStep& step) {
    // Sheet index 2 of kReportSheetNames; widths of the 14 columns, printed one page wide.
    TXlsSheetMethod& sheet = sheets.SelectSheet(std::string(kReportSheetNames[2]));
    TCells cells(sheets);
    const std::array<double, 14> widths{4, 24, 18, 6, 9, 8, 5, 8, 14, 7, 8, 10, 9, 7};
    for (std::size_t c = 0; c < widths.size(); ++c)
        sheet.SetColumnWidth(static_cast<int>(c) + 1, widths[c]);
    sheet.SetFitToPages(1, 0);

    // Cover: labels in columns 1 and 9, values in columns 3 and 11 on rows 1 to 3; the term dates
    // are serial numbers under a date format, left-aligned.
    cells.Text(1, 1, "工事名");
    cells.Text(3, 1, in.contractName);
    cells.Text(1, 2, "事業区分");
    cells.Text(3, 2, in.businessCategory);
    cells.Text(1, 3, "工期 自");
    cells.Text(9, 1, "工事地名");
    cells.Text(11, 1, in.siteName);
    cells.Text(9, 2, "工事区分");
    cells.Text(11, 2, in.workCategory);
    cells.Text(9, 3, "工期 至");
    const char* kDate = "yyyy\"年\"m\"月\"d\"日\"";
    for (const auto& [col, date] : {std::pair{3, in.contractStart}, std::pair{11, in.contractEnd}})
        if (date) {
            cells.Number(col, 3, date->Serial(), kDate);
            cells.At(col, 3).SetHorzAlign(cells.Horz(kHorzLeft));
        }

    // Header on rows 5 and 6, data from row 7.
    const int a = 5, b = 6;
    const std::array<std::pair<const char*, const char*>, 14> captions{{{"№", ""},
                                                                        {"工種・種別・細別・メモ等", ""},
                                                                        {"", "規格"},
                                                                        {"単位", ""},
                                                                        {"", "数量"},
                                                                        {"単位数量", ""},
                                                                        {"", "レベル"},
                                                                        {"区分", ""},
                                                                        {"", "施工名称(レベル６)"},
                                                                        {"ＳＴ単位", ""},
                                                                        {"", "ＳＴ数量"},
                                                                        {"日当り作業量", ""},
                                                                        {"日数", "標準作業日数"},
                                                                        {"雨休", ""}}};
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const int col = static_cast<int>(i) + 1;
        cells.Text(col, a, captions[i].first);
        cells.Text(col, b, captions[i].second);
        // A caption of the upper row alone spans both rows; a pair keeps a cell each.
        if (!*captions[i].second) cells.Merge(col, a, col, b);
    }
    // Each header row tall enough for its wrapped captions.
    for (const int row : {a, b}) {
        // Only captions with a lower text count, as the others are merged over both rows; each row
        // gets 14.5 points per line plus 3, e.g. 32 points for two lines, never below
        // kTitleRowHeight.
        int lines = 1;
        for (std::size_t i = 0; i < captions.size(); ++i)
            if (*captions[i].second)
                lines = std::max(
                    lines, WrappedLines(row == a ? captions[i].first : captions[i].second, widths[i], 11));
        sheet.SetRowHeight(row, std::max(kTitleRowHeight, kLineHeight * lines + 3));
    }
    TXlsCellMethod& head = cells.Range(1, a, 14, b);
    head.SetHorzAlign(cells.Horz(kHorzCenter));
    head.SetVertAlign(cells.Vert(kVertCenter));
    head.SetWrapText(true);
    head.SetFillRGB(ColorRef(kHeaderFill));
    cells.Frame(1, a, 14, b);
    for (int col = 2; col <= 14; ++col)
        cells.Range(col, a, col, b).SetBorderLeft(kThin);

    int row = b + 1;
    const int first = row;
    std::vector<std::string> chainCells;
    for (std::size_t i = 0; i < in.lines.size(); ++i, ++row) {
        const TRptLine& line = in.lines[i];
        // Only the lower schedule is listed.
        const TRptSchedule& s = line.rows[kRptLower];
        cells.Number(1, row, static_cast<double>(i + 1), "0");
        cells.Text(2, row, line.item);
        cells.Text(3, row, line.grade);
        cells.Text(4, row, line.unit);
        Number(cells, 5, row, s.quantity, kQuantityFormat);
        Number(cells, 6, row, line.unitQuantity, "#,##0.###");
        Number(cells, 7, row, line.level, "0");
        cells.Text(8, row, line.category);
        cells.Text(9, row, line.kind);
        // Daily work and days fall back to the line's reference values when the schedule leaves
        // them empty.
        Number(cells, 12, row, s.dailyWork.empty() ? line.referenceOutput : s.dailyWork, "#,##0.##");
        Number(cells, 13, row, s.standardDays.empty() ? line.referenceDays : s.standardDays, "#0.00");
        Number(cells, 14, row, s.rainTotal, "0.##");
        // Cell references to the days of preparation and clearing-up lines, subtracted later in
        // the formula.
        if (line.preparation || line.clearingUp) chainCells.push_back(XlsCellText(13, row));
        // A false answer from step stops the sheet with no frame and no total row.
        if (step && !step()) return;
    }
    // With no lines, last stays on first, so the ranges in the formula still name one row.
    const int last = std::max(first, row - 1);
    if (!in.lines.empty()) {
        cells.Frame(1, first, 14, last);
        for (int col = 2; col <= 14; ++col)
            cells.Range(col, first, col, last).SetBorderLeft(kThin);
        cells.Range(1, first, 14, last).SetVertAlign(cells.Vert(kVertCenter));
    }

    // Dewatering days: the days of the list without memo rows (no quantity) and without the
    // preparation and clearing-up rows, with the rain/holiday rate added.
    std::string chain = "0";
    // The references are joined with "+", so two of them give A+B; with none the subtracted term
    // is 0.
    if (!chainCells.empty()) {
        chain.clear();
        for (const std::string& c : chainCells)
            chain += (chain.empty() ? "" : "+") + c;
    }
    // Days summed over column 13, less the days of rows with an empty quantity (SUMIF on column
    // 5), less the chained days, times 1 + rate, rounded to one decimal: 30 − 2 − 3 = 25 days at
    // rate 0.15 give 28.75, shown as 28.8.
    const std::string days = XlsRangeText(13, first, 13, last);
    const std::string quantities = XlsRangeText(5, first, 5, last);
    // The total sits on the row just below the last line.
    const int total = last + 1;
    cells.Text(12, total, "≪水替え日数≫");
    cells.Formula(13, total,
                  fmt::format("ROUND((SUM({0})-SUMIF({1},\"\",{0})-({2}))*(1+{3}),1)", days, quantities,
                              chain, fmt::format("{:.2f}", in.rate)),
                  "#0.00");
    cells.Range(12, total, 13, total).SetBorderBottom(kThin);
}

void WriteUsageSheet(TXlsSheet& sheets, const TRptInput& in, const TLineStep& step) {
    // Sheet index 3; the title and header rows 1 to 4 repeat on each printed page.
    TXlsSheetMethod& sheet = sheets.SelectSheet(std::string(kReportSheetNames[3]));
    TCells cells(sheets);
    // The date columns are wider than 5 so that a date shows in full.
    const std::array<double, 13> widths{5.0,  18.38, 18.38, 6.63, 18.0, 10.5, 3.0,
                                        18.0, 10.5,  15.0,  15.0, 15.0, 18.88};
    for (std::size_t c = 0; c < widths.size(); ++c)
        sheet.SetColumnWidth(static_cast<int>(c) + 1, widths[c]);
    sheet.SetPrintTitleRows("$1:$4");
    sheet.SetFitToPages(1, 0);

    cells.Text(1, 1, "供用日数算出シート");
    cells.At(1, 1).SetFontSize(14);
    // Header rows 3 and 4: columns outside 5 to 9 span both rows; 対象項目の期間 spans columns 5 to 9 on
    // row 3 with kind and date captions below, and column 7 is left blank for the tilde.
    const int a = 3, b = 4;
    const std::array<const char*, 13> top{"№",
                                          "項目",
                                          "規格",
                                          "鋼矢板\r\n等の賃\r\n料期間",
                                          "対象項目の期間",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "供用日数",
                                          "供用月数",
                                          "実作業日数\r\n（参考）",
                                          "備考"};
    for (std::size_t i = 0; i < top.size(); ++i) {
        const int col = static_cast<int>(i) + 1;
        if (col >= 5 && col <= 9) continue;
        cells.Text(col, a, top[i]);
        cells.Merge(col, a, col, b);
    }
    cells.Text(5, a, "対象項目の期間");
    cells.Merge(5, a, 9, a);
    cells.Text(5, b, "種別、細別");
    cells.Text(6, b, "開始");
    cells.Text(8, b, "種別、細別");
    cells.Text(9, b, "終了");
    TXlsCellMethod& head = cells.Range(1, a, 13, b);
    head.SetHorzAlign(cells.Horz(kHorzCenter));
    head.SetVertAlign(cells.Vert(kVertCenter));
    head.SetWrapText(true);
    head.SetFillRGB(ColorRef(kHeaderFill));
    sheet.SetRowHeight(a, 20);
    sheet.SetRowHeight(b, 40);

    int row = b + 1;
    const char* kDate = "yyyy/m/d";
    for (const TRptUsage& u : in.usage) {
        // Tall enough for the wrapped lines of the kind and item texts, at least three lines.
        int lines = 3;
        for (const auto& [col, text] :
             {std::pair{2, u.name}, std::pair{3, u.grade}, std::pair{5, u.startKind + "\n" + u.startItem},
              std::pair{8, u.endKind + "\n" + u.endItem}, std::pair{13, u.remark}})
            lines = std::max(lines, WrappedLines(text, widths[static_cast<std::size_t>(col - 1)], 11));
        // Each row gets 14.5 points per wrapped line plus 3, so three lines give 46.5 points.
        sheet.SetRowHeight(row, kLineHeight * lines + 3);
        cells.Number(1, row, u.number, "0");
        cells.Text(2, row, u.name);
        cells.Text(3, row, u.grade);
        if (u.rental) cells.Text(4, row, "レ");
        cells.Text(5, row, u.startKind + "\n" + u.startItem);
        if (u.start) cells.Number(6, row, u.start->Serial(), kDate);
        cells.Text(7, row, "～");
        cells.Text(8, row, u.endKind + "\n" + u.endItem);
        if (u.end) cells.Number(9, row, u.end->Serial(), kDate);
        // Reference to the days cell, taken before the formulas so that the months formula can
        // point at it.
        const std::string daysCell = XlsCellText(10, row);
        if (u.start && u.end) {
            // Days count both ends: start 45000 and end 45009 give 10 days, and 10/(365/12) rounds
            // to 0.33 months; neither formula is written unless both dates are set.
            cells.Formula(10, row, fmt::format("{}-{}+1", XlsCellText(9, row), XlsCellText(6, row)),
                          "0\" 日間\"");
            cells.Formula(11, row, fmt::format("ROUND({}/(365/12),2)", daysCell), "#0.00\"ヶ月\"");
        }
        cells.Number(12, row, u.workingDays, "0\" 日間\"");
        cells.Text(13, row, u.remark);
        ++row;
        if (step && !step()) return;
    }
    const int last = row - 1;
    // Body formats apply only when at least one usage row was written.
    if (last > b) {
        TXlsCellMethod& body = cells.Range(1, b + 1, 13, last);
        body.SetVertAlign(cells.Vert(kVertCenter));
        cells.Range(2, b + 1, 5, last).SetWrapText(true);
        cells.Range(8, b + 1, 8, last).SetWrapText(true);
        cells.Range(13, b + 1, 13, last).SetWrapText(true);
        cells.Range(4, b + 1, 4, last).SetHorzAlign(cells.Horz(kHorzCenter));
        cells.Range(7, b + 1, 7, last).SetHorzAlign(cells.Horz(kHorzCenter));
    }
    // With no usage rows the frame closes on the header.
    const int bottom = std::max(last, b);
    cells.Frame(1, a, 13, bottom);
    for (int col = 2; col <= 13; ++col)
        if (col != 7 && col != 6 && col != 9) cells.Range(col, a, col, bottom).SetBorderLeft(kThin);
    cells.Range(6, b, 6, bottom).SetBorderLeft(kHairline);
    cells.Range(9, b, 9, bottom).SetBorderLeft(kHairline);
    cells.Range(10, a, 10, bottom).SetBorderLeft(kThin);
    cells.Range(1, b, 13, b).SetBorderBottom(kThin);
    cells.Range(5, a, 9, a).SetBorderBottom(kHairline);
    // Notes on how the rental period and the working days are reckoned, two rows below the table.
    cells.Text(1, bottom + 2,
               "※鋼矢板等の賃料期間の算定式：賃料期間（日）＝（打込期間×1/2）+（在場期間）+（引抜期間×1/"
               "2）+（5日+4日）");
    cells.Text(1, bottom + 3, "※実作業日数（参考）＝（供用日数）÷（１＋雨休率）　▼小数点以下切り上げ");
}

} // namespace kivora::report
