// A worksheet of three pages written to PDF: page count, title rows and page numbers on each page,
// read back with poppler's pdfinfo and pdftotext.
#include "core/workbook/XlsBook.h"
#include "gui/print/XlsSheetPainter.h"
#include "gui_print/PdfText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::PdfPageText;

TEST(SheetPdf, ThreePagesWithTitlesAndPageNumbers) {
    if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    test::TempFolder dir;
    TXlsBook book;
    book.NewBook("print", 2007);
    book.SelectBook("print");
    TXlsSheet& sheets = book.SheetList();
    TXlsSheetMethod& sheet = sheets.SelectSheet("Sheet1");
    TXlsCell& cells = sheets.CellObject();
    cells.RangeAt(1, 1).SetValue(std::string("鳴瀬川工程表"));
    cells.RangeAt(1, 2).SetValue(std::string("工種"));
    cells.RangeAt(2, 2).SetValue(std::string("金額"));
    cells.RangeOf(1, 2, 2, 2).SetFillColorIndex(22);
    cells.RangeOf(1, 2, 2, 2).SetBorderBottom(1);
    // 150 data rows (3 to 152) under the two title rows; at A4 portrait and 100% scale they are
    // expected to fill exactly three pages.
    for (int row = 3; row <= 152; ++row) {
        cells.RangeAt(1, row).SetValue("行" + std::to_string(row - 2));
        cells.RangeAt(2, row).SetNumFormat("#,##0");
        // Row 3 holds 3000, which the #,##0 format shows as "3,000", the text looked for on the
        // first page.
        cells.RangeAt(2, row).SetValue(1000.0 * row);
    }
    sheet.SetPageSetup(book.Constant(XlsGroup::Paper, kPaperA4), 100,
                       book.Constant(XlsGroup::Orientation, kOrientPortrait), 0, 0);
    sheet.SetPrintTitleRows(XlsRowSpanText(1, 2));
    // &P and &N are the page number and the page count, so each footer shows the page and 3.
    sheet.SetFooterCenter("&P / &N");

    const std::string pdf = (dir / "sheet.pdf").string();
    std::string error;
    ASSERT_TRUE(XlsWriteSheetPdf(*book.BookInfo(0).workbook, *sheets.Selected(), pdf, error)) << error;
    EXPECT_EQ(test::PdfPages(pdf), 3);
    for (int page = 1; page <= 3; ++page) {
        const std::string text = PdfPageText(pdf, page);
        EXPECT_NE(text.find("鳴瀬川工程表"), std::string::npos) << page << text;
        EXPECT_NE(text.find("工種"), std::string::npos) << page;
        EXPECT_NE(text.find(std::to_string(page) + "/3"), std::string::npos) << page;
    }
    const std::string first = PdfPageText(pdf, 1);
    // The trailing newline makes the match exact, so "行10" to "行150" do not count as row 1.
    EXPECT_NE(first.find("行1\n"), std::string::npos);
    EXPECT_NE(first.find("3,000"), std::string::npos);
    const std::string last = PdfPageText(pdf, 3);
    EXPECT_NE(last.find("行150"), std::string::npos);
    // Row 1's label shows only on the first page, as the repeated title rows 1 and 2 hold the
    // title and headers, not data.
    EXPECT_EQ(last.find("行1\n"), std::string::npos);
}

TEST(SheetPdf, UnwritablePathIsAnError) {
    XlsWorkbook book;
    book.sheets.emplace_back().name = "S";
    std::string error;
    EXPECT_FALSE(XlsWriteSheetPdf(book, book.sheets[0], "/nonexistent/folder/x.pdf", error));
    // The error text must name the path that could not be written.
    EXPECT_NE(error.find("/nonexistent/folder/x.pdf"), std::string::npos);
}

} // namespace
} // namespace kivora
