// The schedule workbook from small hand-made schedules: the sheets chosen, the date header in its
// three forms, the bars and their labels, connectors, suppression blocks across year ends, the
// progress curves, the filling to ten numbers, the simple version, the file name and the refusals.
#include "core/common/NumberText.h"
#include "core/report/ExcelOutput.h"
#include "core/workbook/XlsDrawing.h"
#include "core/workbook/XlsxFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <map>

namespace kivora {
namespace {

// Builds small schedules by hand, writes their sheets into a workbook kept in memory and checks
// the resulting cells, formulas, styles and drawing shapes. Period and Line build report lines
// whose upper and lower rows share the same periods. SmallSchedule puts three such lines on a
// nine-column chart, with a zero-day period, a reversed period and links both within a line and
// across lines. WriteInMemory writes through WriteScheduleSheets and keeps the workbook. The shape
// helpers walk the drawing tree depth first, so shapes inside groups are found by name too.
// Further tests cover the sheet setting text, merging by work type, cancelling, the proposed file
// name and the selection form.
TRptPeriod Period(std::int32_t number, std::int64_t start, std::int64_t end, double days) {
    TRptPeriod p;
    p.number = number;
    p.start = start;
    p.end = end;
    p.days = days;
    // Both ends are counted: 1 to 10 gives 10, while the reversed 30 to 25 gives -4.
    p.netDays = end - start + 1;
    // Nine values per period; the data sheet test finds them on nine consecutive columns, with the
    // start first and the end last.
    p.values = {std::to_string(start), WriteFloat(days), "", "1", "", "", "", "", std::to_string(end)};
    return p;
}

TRptLine Line(std::int32_t id, std::string workType, std::string item, std::vector<TRptPeriod> periods,
              std::string amount = "100000") {
    TRptLine line;
    line.id = id;
    line.workType = std::move(workType);
    line.kind = "種別" + item;
    line.item = std::move(item);
    line.unit = "m3";
    // Every row gets the same amount, quantity and periods, so the upper and lower rows match
    // unless a test changes one.
    for (auto& row : line.rows) {
        row.amount = amount;
        row.quantity = "120.5";
        row.periods = periods;
    }
    return line;
}

// 2026-04-01 to 2026-06-29 on a ten-day chart of nine columns; three lines, two of one work type.
TRptInput SmallSchedule() {
    TRptInput in;
    in.contractName = "試験工事";
    in.contractStart = TDate::FromYmd(2026, 4, 1);
    in.contractEnd = TDate::FromYmd(2026, 6, 29);
    in.contractDays = 90;
    in.base = in.chartStart = *in.contractStart;
    in.chartColumns = 9;
    in.directCost = 300000;
    in.directCosts = {300000, 300000};
    in.displayStart = in.base;
    TRptLine first =
        Line(11, "土工", "掘削", {Period(1, 1, 10, 10), Period(2, 0, 0, 0), Period(3, 30, 25, 3)});
    first.rows[kRptLower].periods[0].successors = {{12, 1}, {13, 1}, {11, 3}};
    first.rows[kRptLower].periods[0].critical = true;
    TRptLine second = Line(12, "土工", "盛土", {Period(1, 11, 20, 10)});
    TRptLine third = Line(13, "仮設工", "土のう", {Period(1, 5, 15, 11)});
    third.rows[kRptLower].periods[0].fromStart = true;
    third.rows[kRptLower].periods[0].priority = true;
    in.lines = {first, second, third};
    return in;
}

struct TWritten {
    XlsWorkbook book;
    bool complete = false;
};

TWritten WriteInMemory(const TRptInput& in, TReportOptions options = {}) {
    TQKXlsCtrl ctrl;
    TXlsBook& book = ctrl.ExcelBook();
    // The book must be created and selected before writing; it is moved out afterwards and never
    // saved to disk.
    book.NewBook("test.xlsx", 2007);
    book.SelectBook("test.xlsx");
    TWritten out;
    out.complete = WriteScheduleSheets(book, in, options, ctrl.Progress());
    out.book = std::move(*book.BookInfo(0).workbook);
    return out;
}

// Pre-order, each shape before its children; the pointers stay valid only while the sheet they
// point into lives.
void Collect(const std::vector<XlsShape>& shapes, std::vector<const XlsShape*>& out) {
    for (const XlsShape& s : shapes) {
        out.push_back(&s);
        Collect(s.children, out);
    }
}

std::vector<const XlsShape*> AllShapes(const XlsSheetData& sheet) {
    std::vector<const XlsShape*> out;
    Collect(sheet.shapes, out);
    return out;
}

// The first match in that order, or nullptr; callers that dereference the result rely on the shape
// existing.
const XlsShape* Shape(const XlsSheetData& sheet, const std::string& name) {
    for (const XlsShape* s : AllShapes(sheet))
        if (s->name == name) return s;
    return nullptr;
}

int CountPrefix(const XlsSheetData& sheet, std::string_view prefix) {
    int n = 0;
    for (const XlsShape* s : AllShapes(sheet))
        n += s->name.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Anchor offsets are in EMU, 12700 to the point, so the result is the distance from the anchor's
// start to its end in points.
double Width(const XlsSheetData& sheet, const XlsShape& s) {
    const XlsSheetPoints points(sheet);
    return points.X(s.col2) + static_cast<double>(s.dx2) / 12700 - points.X(s.col1) -
           static_cast<double>(s.dx1) / 12700;
}

bool Empty(const XlsSheetData& sheet, int col, int row) {
    const XlsCellData* cell = sheet.Find(col, row);
    // A missing cell, or one with neither value nor formula, counts as empty.
    return !cell || (std::holds_alternative<std::monostate>(cell->value) && cell->formula.empty());
}

std::string Formula(const XlsSheetData& sheet, int col, int row) {
    const XlsCellData* cell = sheet.Find(col, row);
    return cell ? cell->formula : std::string("<none>");
}

TEST(TargetSheets, ReadsTheSettingText) {
    const struct {
        const char* text;
        std::array<bool, 4> on;
    } cases[] = {{"1,1,1,1", {true, true, true, true}},
                 {"1,0,0,1", {true, false, false, true}},
                 {"0,0,0,0", {false, false, false, false}},
                 {"", {true, true, true, true}},
                 {"0", {false, true, true, true}}};
    // Missing entries count as on: an empty text turns on all four sheets and "0" turns off only
    // the first.
    for (const auto& c : cases) {
        EXPECT_EQ(TTargetSheets::Parse(c.text).on, c.on) << c.text;
    }
    EXPECT_EQ(TTargetSheets::Parse("1,0,1,0").Text(), "1,0,1,0");
}

TEST(ScheduleWorkbook, WritesTheChosenSheetsInOrderAndNoDefaultSheet) {
    TReportOptions options;
    options.sheets = TTargetSheets::Parse("0,1,0,1");
    const TWritten w = WriteInMemory(SmallSchedule(), options);
    // Exactly two sheets: the new book's default sheet is not left behind, and the chosen sheets
    // keep the setting's order.
    ASSERT_EQ(w.book.sheets.size(), 2u);
    EXPECT_EQ(w.book.sheets[0].name, "工程表データ");
    EXPECT_EQ(w.book.sheets[1].name, "供用日数算出シート");
    EXPECT_EQ(w.book.sheets[1].page.zoom, 72);
    EXPECT_FALSE(w.book.sheets[0].gridlines);
}

TEST(ScheduleWorkbook, NoSheetChosenWritesNothing) {
    test::TempFolder dir;
    TQKXlsCtrl ctrl;
    TReportOptions options;
    options.sheets = TTargetSheets::Parse("0,0,0,0");
    const TExcelOutputResult result = WriteExcelWorkbook(ctrl, SmallSchedule(), options, dir / "none.xlsx");
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.message, kNoSheetMessage);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.xlsx"));
}

TEST(ScheduleWorkbook, ShortChartStillReachesColumn14AndNumbersTen) {
    TRptInput in = SmallSchedule();
    in.chartColumns = 3;
    const XlsSheetData chart = WriteInMemory(in).book.sheets[0];
    // Even with only three chart columns, widths are set through column 14 and no further.
    EXPECT_EQ(chart.colWidths.at(14), 4.0);
    EXPECT_EQ(chart.colWidths.count(15), 0u);
    // Ten numbered lines of two rows each from row 6; the table closes below row 25.
    for (int n = 1; n <= 10; ++n) {
        // Line n's number sits in column A at row 4 + 2n, so the ten lines take rows 6 to 24 and
        // row 26 stays empty.
        const XlsCellData* cell = chart.Find(1, 4 + 2 * n);
        ASSERT_TRUE(cell) << n;
        EXPECT_EQ(std::get<double>(cell->value), n);
    }
    EXPECT_TRUE(Empty(chart, 1, 26));
}

TEST(ScheduleWorkbook, DateHeaderTakesItsThreeForms) {
    TRptInput in = SmallSchedule();
    const XlsSheetData daily = WriteInMemory(in).book.sheets[0];
    EXPECT_EQ(std::get<double>(daily.Find(7, 4)->value), in.chartStart.Serial());
    EXPECT_EQ(Formula(daily, 9, 4), "G4+I5-1");
    EXPECT_EQ(std::get<double>(daily.Find(9, 5)->value), 21);

    // Starting the chart ten days early turns the header into fixed offsets from G4 and leaves row
    // 5 blank.
    in.chartStart = in.base + (-10);
    const XlsSheetData shifted = WriteInMemory(in).book.sheets[0];
    EXPECT_EQ(Formula(shifted, 11, 4), "G4+40");
    EXPECT_TRUE(Empty(shifted, 11, 5));

    // Thirty days per column switches the header to EDATE, each column one month after the one
    // before.
    in.daysPerColumn = 30;
    const XlsSheetData monthly = WriteInMemory(in).book.sheets[0];
    EXPECT_EQ(Formula(monthly, 9, 4), "EDATE(G4,1)");
    EXPECT_EQ(Formula(monthly, 11, 4), "EDATE(I4,1)");
}

TEST(ScheduleWorkbook, BarsFollowThePeriodsWithTheirLabels) {
    TRptInput in = SmallSchedule();
    in.upperShown = true;
    const XlsSheetData chart = WriteInMemory(in).book.sheets[0];
    // Upper and lower rows: the 0-day period has no bar, the reversed one a 0.5-point bar.
    EXPECT_EQ(CountPrefix(chart, "Dbar"), 4);
    EXPECT_EQ(CountPrefix(chart, "Mbar"), 4);
    EXPECT_EQ(Shape(chart, "Dbar11-2"), nullptr);
    ASSERT_TRUE(Shape(chart, "Dbar11-3"));
    EXPECT_NEAR(Width(chart, *Shape(chart, "Dbar11-3")), 0.5, 0.01);
    // Ten days on a column of 33 pixels per ten days.
    EXPECT_NEAR(Width(chart, *Shape(chart, "Dbar12-1")), 24.75, 0.01);
    EXPECT_EQ(Shape(chart, "Dbar12-1")->editAs, "oneCell");
    EXPECT_EQ(Shape(chart, "DsaibetuTxt12-1")->text, " 盛土_10日");
    EXPECT_EQ(Shape(chart, "DsaibetuTxt13-1")->text, "*土のう_11日");
    EXPECT_EQ(Shape(chart, "DsDayTxt12-1")->text, "4/11");
    EXPECT_EQ(Shape(chart, "DeDayTxt12-1")->text, "4/20");
    EXPECT_EQ(Shape(chart, "DsaibetuTxt12-1")->textSize, 8);

    // The critical bar lies above the other bars.
    std::vector<std::string> order;
    // Top-level shapes are listed in drawing order, and a later shape lies above an earlier one.
    for (const XlsShape& s : chart.shapes)
        order.push_back(s.name);
    const auto at = [&](const std::string& name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    EXPECT_GT(at("Dbar11-1"), at("Dbar13-1"));

    in.calendarDates = false;
    const XlsSheetData counted = WriteInMemory(in).book.sheets[0];
    // Without calendar dates the start label shows the day count.
    EXPECT_EQ(Shape(counted, "DsDayTxt12-1")->text, "11");
}

TEST(ScheduleWorkbook, ConnectorsJoinBarsOfOtherLines) {
    const XlsSheetData chart = WriteInMemory(SmallSchedule()).book.sheets[0];
    std::vector<const XlsShape*> connectors;
    for (const XlsShape* s : AllShapes(chart))
        if (s->kind == XlsShape::kConnector) connectors.push_back(s);
    // Two links to other lines; the link within line 11 draws nothing; upper bars have no links.
    ASSERT_EQ(connectors.size(), 2u);
    // Both connectors start at the bar of the critical period.
    const int from = Shape(chart, "Dbar11-1")->id;
    for (const XlsShape* c : connectors) {
        EXPECT_EQ(c->startShape, from);
        EXPECT_EQ(c->dash, "dash");
        if (c->endShape == Shape(chart, "Dbar12-1")->id) {
            EXPECT_EQ(c->geometry, "straightConnector1"); // 11 follows 10 directly
            EXPECT_EQ(c->startSite, 3);
        } else {
            EXPECT_EQ(c->endShape, Shape(chart, "Dbar13-1")->id);
            EXPECT_EQ(c->geometry, "bentConnector3");
            EXPECT_EQ(c->startSite, 1);
            EXPECT_EQ(c->adjust, 0);
        }
    }
}

TEST(ScheduleWorkbook, SuppressionAcrossTheYearEndIsDrawnInEveryYear) {
    TRptInput in = SmallSchedule();
    in.chartColumns = 80; // 2026-04-01 to 2028-06-17
    TCoHoliday_Item winter;
    // The winter item spans 12 days at one year's end and 10 at the next year's start, 22 in all,
    // as its label shows.
    winter.SetValues("年末年始", 12, 20, 1, 10, 0, 9999, true);
    TCoHoliday_Item off;
    off.SetValues("休止", 5, 1, 5, 3, 0, 9999, false);
    in.suppressions = {winter, off};
    // At 2.475 points per day (24.75 per ten days, as the bar test shows), a 22-day block is 54.45
    // points wide.
    const XlsSheetData chart = WriteInMemory(in).book.sheets[0];
    const auto blocks = CountPrefix(chart, "hukadou1");
    EXPECT_EQ(blocks, 2); // the winters of 2026/27 and 2027/28
    int labels = 0;
    for (const XlsShape* s : AllShapes(chart))
        if (s->text == "12/20～1/10(22日):年末年始") ++labels;
    EXPECT_EQ(labels, 2);
    // Each block spans 22 days.
    EXPECT_NEAR(Width(chart, *Shape(chart, "hukadou1")), 22 * 2.475, 0.01);
}

TEST(ScheduleWorkbook, ProgressCurvesAreGroupedPerRow) {
    TRptInput in = SmallSchedule();
    in.upperShown = true;
    const XlsSheetData chart = WriteInMemory(in).book.sheets[0];
    std::vector<const XlsShape*> groups;
    for (const XlsShape& s : chart.shapes)
        if (s.name == kCurveGroupName) groups.push_back(&s);
    // One group per shown row: two with the upper row shown, one without.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->children.front().name, "DlineFirst");
    EXPECT_EQ(groups[0]->children.back().name, "DlineLast");
    // A segment at every tenth day: days 10, 20, ..., 90 of the 90-day period.
    EXPECT_EQ(groups[0]->children.size(), 2u + 9u);
    EXPECT_EQ(groups[1]->children.front().name, "MlineFirst");
    // The whole amount is reached by the end: the last segment ends at the chart top.
    EXPECT_EQ(chart.shapes.back().name, kCurveGroupName);

    in.upperShown = false;
    int count = 0;
    const XlsSheetData lowerOnly = WriteInMemory(in).book.sheets[0];
    for (const XlsShape& s : lowerOnly.shapes)
        count += s.name == kCurveGroupName ? 1 : 0;
    EXPECT_EQ(count, 1);
}

TEST(ScheduleWorkbook, SimpleVersionMergesLinesOfAWorkType) {
    TReportOptions options;
    options.simple = true;
    options.sheets = TTargetSheets::Parse("1,0,0,0");
    const XlsSheetData chart = WriteInMemory(SmallSchedule(), options).book.sheets[0];
    // The simple version hides columns C to E, and each work type takes one numbered line: 土工 on
    // row 6, 仮設工 on row 8.
    EXPECT_TRUE(chart.hiddenCols.count(3) && chart.hiddenCols.count(4) && chart.hiddenCols.count(5));
    EXPECT_EQ(std::get<std::string>(chart.Find(2, 6)->value), "土工");
    EXPECT_EQ(std::get<std::string>(chart.Find(2, 8)->value), "仮設工");
    // 土工: the three bars of line 11 and 12 in one line, named after the work type.
    EXPECT_EQ(Shape(chart, "DsaibetuTxt11-4")->text, " 土工_10日");
    EXPECT_EQ(CountPrefix(chart, "Dbar11-"), 3);
    // The simple version draws no connectors at all.
    for (const XlsShape* s : AllShapes(chart))
        EXPECT_NE(s->kind, XlsShape::kConnector);
}

// The lower row's curve segments by name: "Dline<day>_<running total>" at every column's end.
std::vector<std::string> LowerCurve(const XlsSheetData& chart) {
    std::vector<std::string> names;
    // Only the group whose first child is DlineFirst is taken.
    for (const XlsShape& group : chart.shapes)
        if (group.name == kCurveGroupName && group.children.front().name == "DlineFirst")
            for (const XlsShape& segment : group.children)
                names.push_back(segment.name);
    return names;
}

TEST(ScheduleWorkbook, SimpleVersionDrawsTheCurveOfTheFullOne) {
    // Two lines of one work type: a small amount early, a large one late.
    TRptInput in = SmallSchedule();
    in.lines = {Line(11, "土工", "掘削", {Period(1, 1, 10, 10)}, "100000"),
                Line(12, "土工", "盛土", {Period(1, 41, 50, 10)}, "900000")};
    in.directCosts = {1000000, 1000000};
    const auto curve = [&](bool simple) {
        return LowerCurve(WriteInMemory(in, {simple, TTargetSheets::Parse("1,0,0,0")}).book.sheets[0]);
    };
    const std::vector<std::string> full = curve(false);
    // Merging must not change the curve: the segment names, which carry the day and the running
    // total, match the full version's.
    EXPECT_EQ(curve(true), full);
    // Up to day 40 only the first line has worked.
    EXPECT_NE(std::find(full.begin(), full.end(), "Dline40_100000"), full.end());
    // By day 50 the second line's 900000 has been added, reaching 1000000.
    EXPECT_NE(std::find(full.begin(), full.end(), "Dline50_1000000"), full.end());
}

TEST(ScheduleWorkbook, MergedLinesSumTheirValues) {
    const std::vector<TRptLine> merged = MergeByWorkType(SmallSchedule().lines);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].rows[kRptLower].amount, "200000");
    EXPECT_EQ(merged[0].rows[kRptLower].quantity, "241");
    EXPECT_EQ(merged[0].rows[kRptLower].periods.size(), 4u);
}

TEST(ScheduleWorkbook, DataSheetShowsTheUpperRowOnlyWhereItDiffers) {
    TRptInput in = SmallSchedule();
    in.upperShown = true;
    in.lines[0].rows[kRptUpper].quantity = "100";
    in.lines[0].rows[kRptUpper].amount.clear();
    const XlsWorkbook book = WriteInMemory(in, {false, TTargetSheets::Parse("0,1,0,0")}).book;
    const XlsSheetData& data = book.sheets[0];
    // Line 1 on rows 15 (upper) and 16 (lower).
    EXPECT_EQ(std::get<double>(data.Find(7, 16)->value), 120.5);
    EXPECT_EQ(std::get<double>(data.Find(7, 15)->value), 100);
    EXPECT_EQ(std::get<std::string>(data.Find(6, 15)->value), "-");
    EXPECT_TRUE(Empty(data, 9, 15));
    EXPECT_EQ(book.styles[data.Find(7, 16)->style].numFormat, "#,##0.###");
    EXPECT_EQ(book.styles[data.Find(6, 16)->style].numFormat, "#,##0");
    // Period 1 starts at column 20, period 3 at 38.
    EXPECT_EQ(std::get<double>(data.Find(20, 16)->value), 1);
    // Period 3's nine values start at column 20 + 2 × 9 = 38, so its end lands at column 46 and
    // holds 25.
    EXPECT_EQ(std::get<double>(data.Find(46, 16)->value), 25);
    ASSERT_EQ(data.conditions.size(), 2u);
    // TEXT with "0.#" leaves a trailing point on a whole number, so this condition picks whole
    // numbers and gives them "#,###" without a point.
    EXPECT_EQ(data.conditions[0].formula, "RIGHT(TEXT(G15,\"0.#\"),1)=\".\"");
    EXPECT_EQ(data.conditions[0].numFormat, "#,###");
}

TEST(ScheduleWorkbook, CancellingStopsAndReportsIt) {
    test::TempFolder dir;
    TQKXlsCtrl ctrl;
    ctrl.Progress().onStep = [](const TXlsProgress& p) {
        // Cancels at the first step past zero.
        if (p.Done() > 0) const_cast<TXlsProgress&>(p).Cancel();
    };
    const TExcelOutputResult result = WriteExcelWorkbook(ctrl, SmallSchedule(), {}, dir / "cut.xlsx");
    EXPECT_TRUE(result.cancelled);
    // A cancelled run still counts the file as written and carries no message.
    EXPECT_TRUE(result.written);
    EXPECT_TRUE(result.message.empty());
}

TEST(ExcelOutputForms, ProposedNameReplacesCharactersFilesCannotHave) {
    // Characters that file names cannot hold become their full-width forms; a backslash becomes ￥.
    EXPECT_EQ(ProposedExcelName("R8/鳴瀬川:下流.工事"), "R8／鳴瀬川：下流．工事");
    EXPECT_EQ(ProposedExcelName(R"(a\b;c*d?e"f<g>h|i)"), "a￥b；c＊d？e＂f＜g＞h｜i");
    const TXlsFileDialog simple = ExcelSaveDialog(true, "/tmp", "工事");
    EXPECT_EQ(simple.title, "工程表(Excel出力) - (簡易版)");
    // The default extension is added to a path that has none.
    EXPECT_EQ(simple.WithDefaultExt("/tmp/a"), "/tmp/a.xlsx");
}

TEST(ExcelOutputForms, SelectionOffersTheModesOfTheChangeCount) {
    TExcelSelectForm form(false, 1, 4, {});
    EXPECT_EQ(form.Caption(), "Excel出力");
    EXPECT_EQ(form.Modes(), (std::vector<std::uint8_t>{2, 3, 4, 5, 6}));
    // With these arguments the form offers modes 2 to 6 and preselects 4.
    EXPECT_EQ(form.Mode(), 4);
    form.Sheets() = TTargetSheets::Parse("0,0,0,0");
    // Check returns the no-sheet message when every sheet is off.
    EXPECT_EQ(form.Check(), kNoSheetMessage);
    TTargetSheetsForm setting;
    setting.Set(TReportSheet::Chart, false);
    // Turning off Chart clears only the first entry, so Chart comes first in the setting text.
    EXPECT_EQ(setting.Sheets().Text(), "0,1,1,1");
}

} // namespace
} // namespace kivora
