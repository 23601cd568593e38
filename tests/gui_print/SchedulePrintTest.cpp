// "印刷プレビュー..." and "印刷..." on the sample: the schedule workbook of the chosen sheets built
// through the print backend, its formulas and conditional formats worked out as Excel shows them,
// previewed offscreen, printed to a PDF printer, and the printer check before printing only (also
// from the preview's print button).
#include "core/report/SchedulePrint.h"

#include "../bench/GeneratedSchedule.h"
#include "core/app/CoEditWorkspace.h"
#include "core/report/ExcelOutput.h"
#include "core/workbook/XlsDrawing.h"
#include "core/workbook/XlsPages.h"
#include "core/workbook/XlsPrnFormula.h"
#include "gui/print/SchedulePrintView.h"
#include "gui_print/PdfText.h"
#include "support/ModalDriver.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

class SchedulePrint : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path doc = dir_ / "sample.xml";
        fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", doc);
        ASSERT_TRUE(ws_.OpenDocument(doc));
        ws_.Recompute();
    }
    // The pages the print book's sheets take, as the preview lays them out.
    int PagesOf(const TXlsPrnBookInfo& book) {
        int pages = 0;
        for (int i = 0; i < book.sheets->SheetCount(); ++i) {
            const TXlsPrnSheetInfo& sheet = book.sheets->SheetInfo(i);
            const XlsRect used = XlsPrnUsedRect(sheet);
            pages += static_cast<int>(XlsLayoutPages(sheet.setup, &used).pages.size());
        }
        return pages;
    }
    const TXlsPrnSheetInfo& Sheet(TQKXlsCtrl& ctrl, const char* name) {
        TXlsPrnSheet& sheets = ctrl.PrintBook().SheetList();
        return sheets.SheetInfo(sheets.FindSheet(name));
    }
    static std::string Shown(const TXlsPrnSheetInfo& sheet, int col, int row) {
        const TCellObj* cell = sheet.grid->Find(col, row);
        return cell ? XlsPrnDisplayText(*cell) : std::string("<none>");
    }

    bench::SilentPrompt silent_;
    test::TempFolder config_;
    test::TempFolder dir_;
    TCoEditWorkspace ws_{silent_, config_.path()};
    testing::ScriptedPrompt prompt_;
};

TEST_F(SchedulePrint, PrintBookHoldsTheChosenSheetsAsExcelShowsThem) {
    TQKXlsCtrl ctrl;
    TTargetSheets sheets = TTargetSheets::Parse("1,0,1,1");
    const TPrintBookResult result =
        BuildSchedulePrintBook(ctrl, CollectReportInput(ws_), TReportOptions{false, sheets});
    ASSERT_TRUE(result.ready) << result.message;
    TXlsPrnSheet& list = ctrl.PrintBook().SheetList();
    ASSERT_EQ(list.SheetCount(), 3);
    EXPECT_EQ(list.SheetName(0), "工程表");
    EXPECT_EQ(list.SheetName(1), "工程計画情報参考資料");
    EXPECT_EQ(list.SheetName(2), "供用日数算出シート");
    EXPECT_EQ(ctrl.ExcelBook().BookCount(), 0); // the written book is dropped, never saved

    // The date header's formulas give dates, ten days apart on the sample's chart.
    const TXlsPrnSheetInfo& chart = Sheet(ctrl, "工程表");
    EXPECT_EQ(Shown(chart, 7, 4), "4/1");
    EXPECT_EQ(Shown(chart, 9, 4), "4/21");
    // Whole quantities show without a decimal point (the conditional format), others with it.
    std::vector<std::string> quantities;
    for (int row = 6; row <= 40; ++row)
        if (const std::string q = Shown(chart, 5, row); q != "<none>" && !q.empty()) quantities.push_back(q);
    ASSERT_FALSE(quantities.empty());
    for (const std::string& q : quantities)
        EXPECT_NE(q.back(), '.') << q;
    // The usage sheet's day and month formulas and the reference sheet's dewatering days.
    const TXlsPrnSheetInfo& usage = Sheet(ctrl, "供用日数算出シート");
    bool days = false;
    for (int row = 5; row <= 20; ++row)
        if (Shown(usage, 10, row).find("日間") != std::string::npos) {
            EXPECT_EQ(Shown(usage, 10, row).find('#'), std::string::npos);
            EXPECT_NE(Shown(usage, 11, row).find("ヶ月"), std::string::npos);
            days = true;
        }
    EXPECT_TRUE(days);
    // The chart's shapes come along.
    EXPECT_FALSE(chart.setup.shapes.empty());

    // No sheet chosen: nothing to print, and the message says why.
    TQKXlsCtrl none;
    const TPrintBookResult empty = BuildSchedulePrintBook(
        none, CollectReportInput(ws_), TReportOptions{false, TTargetSheets::Parse("0,0,0,0")});
    EXPECT_FALSE(empty.ready);
    EXPECT_EQ(empty.message, kNoSheetMessage);
}

TEST_F(SchedulePrint, PreviewOfTheSampleShowsEveryPage) {
    TQKXlsCtrl ctrl;
    ASSERT_TRUE(BuildSchedulePrintBook(ctrl, ws_).ready);
    const int expected = PagesOf(ctrl.PrintBook().BookInfo(ctrl.PrintBook().ActiveIndex()));
    // Every sheet of the setting: the chart on two pages, the others on one each.
    EXPECT_EQ(expected, 5);

    int pages = -1;
    QString title;
    bool stayed = false;
    const auto wait = testing::WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& d) {
        title = d.windowTitle();
        if (auto* view = d.findChild<QPrintPreviewWidget*>()) {
            view->updatePreview();
            pages = view->pageCount();
        }
        // Printing from the preview runs the printer check first.
        const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        for (QAction* action : d.findChildren<QAction*>())
            if (action->text() == print) action->trigger();
        stayed = d.isVisible();
        d.reject();
    });
    // No default printer: the preview opens all the same.
    ShowSchedulePreview(nullptr, ws_, prompt_, [] { return std::string(); });
    EXPECT_EQ(pages, expected);
    EXPECT_EQ(title, QStringLiteral("印刷プレビュー"));
    EXPECT_EQ(prompt_.messages, std::vector<std::string>{"デフォルト プリンタが存在しません"});
    EXPECT_TRUE(stayed);
}

TEST_F(SchedulePrint, PrintingToAPdfPrinterWritesThePages) {
    if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    const std::string pdf = (dir_ / "工程表.pdf").string();
    TSchedulePrinter printer;
    printer.defaultPrinterName = [] { return std::string("事務所"); };
    bool chosen = false;
    printer.choose = [&](QPrinter& device, QWidget*) {
        chosen = true;
        EXPECT_EQ(device.docName(), QStringLiteral("令和８年度　鳴瀬川下流河川改修工事"));
        device.setOutputFormat(QPrinter::PdfFormat);
        device.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    ASSERT_TRUE(PrintSchedule(nullptr, ws_, prompt_, printer));
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(prompt_.messages.empty());

    TQKXlsCtrl ctrl;
    ASSERT_TRUE(BuildSchedulePrintBook(ctrl, ws_).ready);
    const int pages = test::PdfPages(pdf);
    EXPECT_EQ(pages, PagesOf(ctrl.PrintBook().BookInfo(ctrl.PrintBook().ActiveIndex())));
    std::string all;
    for (int page = 1; page <= pages; ++page)
        all += test::PdfPageText(pdf, page);
    const std::string first = test::PdfPageText(pdf, 1);
    EXPECT_NE(first.find("鳴瀬川下流河川改修工事"), std::string::npos) << first;
    EXPECT_NE(first.find("【全体工程表】"), std::string::npos);
    EXPECT_NE(first.find("4/1"), std::string::npos);
    EXPECT_NE(first.find("-1-"), std::string::npos); // the footer's page number
    // The legend stands right-aligned in its cell and runs on to the left, whole.
    EXPECT_NE(first.find("上段:当初"), std::string::npos);
    for (const char* text : {"≪工事情報等≫", "≪水替え日数≫", "供用日数算出シート", "決裁"})
        EXPECT_NE(all.find(text), std::string::npos) << text;
}

TEST_F(SchedulePrint, PrinterCheckComesBeforePrintingOnly) {
    for (auto name : std::vector<std::function<std::string()>>{
             [] { return std::string(); }, []() -> std::string { throw std::runtime_error("no spooler"); }}) {
        TSchedulePrinter printer;
        printer.defaultPrinterName = name;
        bool chosen = false;
        printer.choose = [&](QPrinter&, QWidget*) { return chosen = true; };
        prompt_.messages.clear();
        EXPECT_FALSE(PrintSchedule(nullptr, ws_, prompt_, printer));
        EXPECT_FALSE(chosen);
        EXPECT_EQ(prompt_.messages, std::vector<std::string>{"デフォルト プリンタが存在しません"});
    }
    // A print dialog cancelled prints nothing and says nothing.
    TSchedulePrinter printer;
    printer.defaultPrinterName = [] { return std::string("事務所"); };
    printer.choose = [](QPrinter&, QWidget*) { return false; };
    prompt_.messages.clear();
    EXPECT_FALSE(PrintSchedule(nullptr, ws_, prompt_, printer));
    EXPECT_TRUE(prompt_.messages.empty());
}

// A written book taken into the print backend: values as shown, formats, merges and conditions.
TEST(PrnBookFromWorkbook, KeepsWhatTheWorkbookShows) {
    TXlsBook file;
    file.NewBook("w", 2007);
    file.SelectBook("w");
    TXlsCell& cells = file.SheetList().CellObject();
    file.SheetList().SelectSheet("Sheet1");
    cells.RangeText("A1").SetText("鳴瀬川");
    cells.RangeText("A1").SetNumFormat("@ \"(変更 第１回)\"");
    cells.RangeText("A2").SetNumFormat("@");
    cells.RangeText("A2").SetValue(std::string("=工期")); // a text in a text cell, no formula
    cells.RangeText("B3").SetValue(1234.5);
    cells.RangeText("B3").SetNumFormat("#,##0.0");
    cells.RangeText("B3").SetHorzAlign(file.Constant(XlsGroup::HorzAlign, kHorzRight));
    cells.RangeText("C4").SetFormula("B3*2");
    cells.RangeText("A5:C5").SetMerge(true);
    cells.RangeText("A6").SetBorderTop(1);
    cells.RangeText("A7").SetFillRGB(0x0000FF);
    XlsConditionalFormat big;
    big.range = "B3";
    big.type = "cellIs";
    big.op = "greaterThan";
    big.formula = "1000";
    big.fill = 0xFFC000;
    XlsAddCondition(cells.RangeText("B3").RangeObject(), big);

    TXlsPrnBook print;
    print.NewBookFrom("p", *file.BookInfo(0).workbook);
    const TXlsPrnSheetInfo& sheet = print.BookInfo(0).sheets->SheetInfo(0);
    const auto shown = [&](int col, int row) { return XlsPrnDisplayText(*sheet.grid->Find(col, row)); };
    EXPECT_EQ(shown(1, 1), "鳴瀬川 (変更 第１回)");
    EXPECT_EQ(shown(1, 2), "=工期");
    EXPECT_EQ(shown(2, 3), "1,234.5");
    EXPECT_EQ(shown(3, 4), "2469");
    const TCellAttributes& b3 = sheet.grid->Find(2, 3)->attributes;
    EXPECT_EQ(b3.horz, XlsPrintConstant(XlsGroup::HorzAlign, kHorzRight));
    EXPECT_TRUE(b3.filled);
    EXPECT_EQ(b3.color, 0xFFC000u);
    EXPECT_TRUE(sheet.grid->merges.At(3, 5).has_value());
    EXPECT_EQ(sheet.grid->Find(1, 6)->attributes.edges[kEdgeTop].kind, 1);
    EXPECT_EQ(sheet.grid->Find(1, 7)->attributes.color, 0xFF0000u); // a colour value 0x00BBGGRR
    EXPECT_EQ(sheet.lastRow, 7);
}

// The values of the formulas the schedule workbook writes, worked out for the printed page.
TEST(XlsFormulaValue, WorksOutTheWorkbooksFormulas) {
    XlsWorkbook book;
    XlsSheetData& sheet = book.sheets.emplace_back();
    const auto put = [&](int col, int row, XlsValue v, std::string formula = {}) {
        XlsCellData& c = sheet.cells[XlsSheetData::Key(col, row)];
        c.value = std::move(v);
        c.formula = std::move(formula);
    };
    put(1, 1, 46112.0);           // 2026/03/31
    put(2, 1, {}, "EDATE(A1,1)"); // a formula referring to a formula
    put(1, 2, 10.0);
    put(1, 3, 2.5);
    put(1, 4, 4.0);
    put(2, 3, std::string("x"));
    const struct {
        const char* formula;
        XlsValue value;
    } cases[] = {
        {"EDATE(A1,1)", 46142.0},  // 2026/04/30: the day cut to the month's end
        {"EDATE(B1,10)", 46446.0}, // 2027/02/28
        {"A2-A1+1", 10.0 - 46112.0 + 1},
        {"ROUND(A3/(365/12),2)", 0.08},
        {"ROUND((SUM(A2:A4)-SUMIF(B2:B4,\"\",A2:A4)-(0))*(1+0.15),1)", 2.9},
        {"RIGHT(TEXT(A2,\"0.#\"),1)=\".\"", true},
        {"RIGHT(TEXT(A3,\"0.#\"),1)=\".\"", false},
        {"A2/0", std::string("#DIV/0!")},
        {"NOSUCH(A1)", std::string("#NAME?")},
        {"B3+1", std::string("#VALUE!")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XlsFormulaValue(book, sheet, c.formula), c.value) << c.formula;
    // A conditional format's formula moved to the cell two rows below its range's first cell.
    EXPECT_EQ(XlsFormulaValue(book, sheet, "A2*2", 0, 2), XlsValue(8.0));
    EXPECT_EQ(XlsFormulaValue(book, sheet, "$A$2*2", 0, 2), XlsValue(20.0));
}

} // namespace
} // namespace kivora
