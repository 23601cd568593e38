// The print backend's pages: a grid sheet of three pages to PDF (titles, page numbers, the
// diagonal and the outline box), the print preview window, the printer check and the controller's
// progress window and file dialogs.
#include "core/workbook/QKXlsCtrl.h"
#include "core/workbook/XlsDrawing.h"
#include "gui/print/XlsCtrlView.h"
#include "gui/print/XlsPrnPainter.h"
#include "gui_print/PdfText.h"
#include "support/ModalDriver.h"
#include "support/TempFolder.h"

#include <QFileDialog>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBook = "工程表印刷";

// Title rows 1–2, 150 body rows (three A4 pages), columns A–E 10 characters wide (56.25 pt),
// no gridlines; a diagonal over B3:C4, an outline box over D3:E6 and a grey text box over D8:E10 on
// the first page.
void FillThreePages(TXlsPrnBook& book) {
    book.NewBook(kBook, 2007);
    book.SelectBook(kBook);
    TXlsPrnSheet& sheets = book.SheetList();
    auto& sheet = sheets.SelectSheet("Sheet1");
    auto& cells = sheets.CellObject();
    for (int c = 1; c <= 5; ++c)
        sheet.SetColumnWidth(c, 10);
    sheet.SetGridlines(false);
    cells.RangeAt(1, 1).SetValue(std::string("鳴瀬川工程表"));
    cells.RangeAt(1, 2).SetValue(std::string("工種"));
    cells.RangeAt(6, 2).SetValue(std::string("金額"));
    cells.RangeOf(1, 2, 6, 2).SetBorderBottom(1);
    for (int row = 3; row <= 152; ++row) {
        cells.RangeAt(1, row).SetValue("行" + std::to_string(row - 2));
        cells.RangeAt(6, row).SetNumFormat("#,##0");
        cells.RangeAt(6, row).SetValue(1000.0 * row);
    }
    cells.RangeText("B3:C4").SetBorderDiagonal(book.Constant(XlsGroup::BorderKind, 1));
    cells.RangeText("D3:E6").SetBorderBox(book.Constant(XlsGroup::BorderKind, 1));
    XlsShape note;
    note.kind = XlsShape::kTextBox;
    note.text = "雨休率";
    note.fill = 0x808080;
    XlsAddShape(cells.RangeText("D8:E10").RangeObject(), note);
    sheet.SetPageSetup(book.Constant(XlsGroup::Paper, kPaperA4), 100,
                       book.Constant(XlsGroup::Orientation, kOrientPortrait), 0, 0);
    sheet.SetPrintTitleRows(XlsRowSpanText(1, 2));
    sheet.SetFooterCenter("&P / &N");
}

// The darkest grey level around a point given in points, on a page rendered at 144 dpi.
int DarkestNear(const QImage& page, double xPt, double yPt) {
    int darkest = 255;
    const int x = static_cast<int>(xPt * 2), y = static_cast<int>(yPt * 2);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            darkest = std::min(darkest, qGray(page.pixel(x + dx, y + dy)));
    return darkest;
}

TEST(PrnBookPdf, GridSheetPrintsThreePagesWithTitlesAndLines) {
    if (!test::HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    test::TempFolder dir;
    TQKXlsCtrl ctrl([] { return std::string(); }); // no printer: files are written all the same
    TXlsPrnBook& book = ctrl.PrintBook();
    FillThreePages(book);
    const std::string pdf = (dir / "grid.pdf").string();
    std::string error;
    ASSERT_TRUE(XlsPrnWritePdf(book.BookInfo(0), pdf, error)) << error;
    EXPECT_EQ(test::PdfPages(pdf), 3);
    for (int page = 1; page <= 3; ++page) {
        const std::string text = test::PdfPageText(pdf, page);
        EXPECT_NE(text.find("鳴瀬川工程表"), std::string::npos) << page << text;
        EXPECT_NE(text.find("金額"), std::string::npos) << page;
        EXPECT_NE(text.find(std::to_string(page) + "/3"), std::string::npos) << page;
    }
    EXPECT_NE(test::PdfPageText(pdf, 1).find("3,000"), std::string::npos);
    EXPECT_NE(test::PdfPageText(pdf, 3).find("行150"), std::string::npos);

    int status = 0;
    const std::string png = (dir / "page").string();
    test::Output("/usr/bin/pdftoppm -r 144 -f 1 -l 1 -png -singlefile '" + pdf + "' '" + png + "'", status);
    ASSERT_EQ(status, 0);
    const QImage page(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(page.isNull());
    // Body cells start below the title rows: left margin 50.4 pt, top margin 54 pt + 27 pt.
    const double left = 50.4, top = 81, col = 56.25, row = 13.5;
    // The diagonal runs from B3's top-left to C4's bottom-right corner, and nowhere else in it.
    const double bx = left + col, bw = 2 * col, bh = 2 * row;
    EXPECT_LT(DarkestNear(page, bx + bw / 4, top + bh / 4), 160);
    EXPECT_GT(DarkestNear(page, bx + bw * 3 / 4, top + bh / 4), 230);
    // The box's top edge over D3:E6, and its inside empty.
    const double boxX = left + 3 * col;
    EXPECT_LT(DarkestNear(page, boxX + col, top), 160);
    EXPECT_LT(DarkestNear(page, boxX, top + 2 * row), 160);
    EXPECT_GT(DarkestNear(page, boxX + col, top + 2 * row), 230);
    // The text box: its fill and its text.
    const int fill = DarkestNear(page, boxX + 2 * col - 6, top + 8 * row - 6);
    EXPECT_TRUE(fill > 100 && fill < 160) << fill;
    EXPECT_NE(test::PdfPageText(pdf, 1).find("雨休率"), std::string::npos);
    // Text keeps its size in points: the 11-point title of A1 runs on into the empty B1 and ends
    // well before column E.
    EXPECT_LT(DarkestNear(page, left + 20, 54 + row / 2), 160);
    EXPECT_LT(DarkestNear(page, left + col + 5, 54 + row / 2), 160);
    EXPECT_GT(DarkestNear(page, left + 4.5 * col, 54 + row / 2), 230);
}

TEST(PrnBookPdf, UnwritablePathIsAnError) {
    TXlsPrnBook book;
    book.NewBook("x", 2007);
    std::string error;
    EXPECT_FALSE(XlsPrnWritePdf(book.BookInfo(0), "/nonexistent/folder/x.pdf", error));
    EXPECT_NE(error.find("/nonexistent/folder/x.pdf"), std::string::npos);
}

// The PDF is made in memory and given to the file by the program's one writer: a link that
// another user planted in a shared folder is not written through, and a file is never emptied
// before its new content is complete.
TEST(PrnBookPdf, ALinkOfAnotherUserInASharedFolderIsNotWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    test::TempFolder dir;
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), 4321, 4321), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path victim = dir / "victim.pdf";
    { std::ofstream(victim) << "victim"; }
    const fs::path link = shared / "out.pdf";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    TXlsPrnBook book;
    book.NewBook("x", 2007);
    std::string error;
    EXPECT_FALSE(XlsPrnWritePdf(book.BookInfo(0), link.string(), error));
    EXPECT_NE(error.find("a link of another user in a shared folder is not followed"), std::string::npos) << error;
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim");
    EXPECT_EQ(fs::read_symlink(link), victim);
}

TEST(PrnBookPreview, ShowsEveryPageOfTheBook) {
    TXlsPrnBook book;
    FillThreePages(book);
    int pages = -1;
    QString title;
    const auto wait = testing::WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& d) {
        title = d.windowTitle();
        if (auto* view = d.findChild<QPrintPreviewWidget*>()) {
            view->updatePreview();
            pages = view->pageCount();
        }
        d.reject();
    });
    XlsPrnShowPreview(nullptr, book.BookInfo(0));
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(title, QStringLiteral("印刷プレビュー"));
}

TEST(PrnBookPrinter, PrintingWithoutADefaultPrinterRaisesThePrinterError) {
    TXlsPrnBook book;
    FillThreePages(book);
    for (auto name : std::vector<std::function<std::string()>>{
             [] { return std::string(); }, []() -> std::string { throw std::runtime_error("no spooler"); }}) {
        book.printer = XlsPrnSystemPrinter(name);
        try {
            book.SheetList().SelectSheet("Sheet1").PrintSheet();
            FAIL() << "printed without a printer";
        } catch (const EXlsPrinterError& e) {
            EXPECT_STREQ(e.what(), "デフォルト プリンタが存在しません");
        }
    }
    TQKXlsCtrl ctrl;
    EXPECT_THROW(ctrl.CheckPrinter(), EXlsPrinterError);
    EXPECT_NO_THROW(TQKXlsCtrl([] { return std::string("事務所"); }).CheckPrinter());
}

TEST(XlsCtrlView, ProgressWindowShowsStepsAndPassesTheCancelOn) {
    TXlsProgress progress;
    XlsProgressWindow window(progress, nullptr);
    EXPECT_TRUE(progress.Step("シート作成中", 1, 4));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("処理中"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.labelText(), QStringLiteral("シート作成中"));
    EXPECT_EQ(window.value(), 1);
    EXPECT_EQ(window.maximum(), 4);
    auto* cancel = window.findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(progress.Step("罫線", 2, 4));
}

TEST(XlsCtrlView, FileDialogsShowTheirTitlesAndFilters) {
    test::TempFolder dir;
    TQKXlsCtrl ctrl;
    ctrl.SaveDialog().initialFolder = dir.path().string();
    QString title;
    QStringList filters;
    {
        const auto wait = testing::WhenModal<QFileDialog>([&](QFileDialog& d) {
            title = d.windowTitle();
            filters = d.nameFilters();
            d.selectFile(QString::fromStdString((dir / "工程表").string()));
            static_cast<QDialog&>(d).accept(); // QFileDialog::accept, which checks the name
        });
        const auto chosen = XlsAskFile(nullptr, ctrl.SaveDialog());
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, (dir / "工程表.xlsx").string());
    }
    EXPECT_EQ(title, QStringLiteral("Ｅｘｃｅｌブックの出力"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Ｅｘｃｅｌブック (*.xlsx)")});
    const auto wait = testing::WhenModal<QFileDialog>([&](QFileDialog& d) {
        title = d.windowTitle();
        d.reject();
    });
    EXPECT_FALSE(XlsAskFile(nullptr, ctrl.OpenDialog()).has_value());
    EXPECT_EQ(title, QStringLiteral("Ｅｘｃｅｌブックの取り込み"));
}

} // namespace
} // namespace kivora
