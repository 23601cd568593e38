// The print backend: the same operations written into grid sheets, with its own codes.
#include "core/workbook/XlsPrn.h"
#include "workbook/EveryOperationBook.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

class XlsPrnBookTest : public ::testing::Test {
protected:
    // SetUp runs in a fixed order: the book is made, then selected, then its Sheet1 is selected,
    // so every helper below acts on that one selected sheet.
    void SetUp() override {
        book_.NewBook(kName, 2007);
        book_.SelectBook(kName);
        Sheets().SelectSheet("Sheet1");
    }
    TXlsPrnSheet& Sheets() { return book_.SheetList(); }
    // Takes address text such as "B2", "A1:B2", the row span "1:2" or the column "D", and returns
    // the sheet's cell object aimed at it.
    TXlsPrnCellMethod& At(const std::string& address) { return Sheets().CellObject().RangeText(address); }
    // Dereferences the selected sheet's grid pointer with no check, so a sheet must be selected
    // first, as SetUp does.
    TSheet& Grid() { return *Sheets().Selected()->grid; }
    // Columns and rows count from 1 here, so B2 is Cell(2, 2).
    const TCellAttributes& Attr(int col, int row) { return Grid().Cell(col, row).attributes; }

    // The same name both makes and selects the book; selecting any other name throws.
    static constexpr const char* kName = "印刷";
    TXlsPrnBook book_;
};

// The shared group constants translate into this backend's own numbers, which are asserted
// literally.
TEST_F(XlsPrnBookTest, AnswersItsKindCodesAndFailures) {
    EXPECT_EQ(book_.BackendKind(), kXlsPrint);
    EXPECT_EQ(book_.Constant(XlsGroup::HorzAlign, kHorzCenter), 22);
    EXPECT_EQ(book_.Constant(XlsGroup::HorzAlign, kHorzDistributed), 523);
    EXPECT_EQ(book_.Constant(XlsGroup::VertAlign, kVertBottom), 2);
    EXPECT_EQ(book_.Constant(XlsGroup::Orientation, kOrientLandscape), 2);
    EXPECT_EQ(book_.Constant(XlsGroup::Paper, kPaperA3), 8);
    EXPECT_THROW(book_.SelectBook("other"), EXlsError);
    try {
        // Sheet names match case for case, so "sheet1" misses Sheet1 and the error carries a fixed
        // message.
        Sheets().SelectSheet("sheet1");
        FAIL();
    } catch (const EXlsError& e) {
        EXPECT_STREQ(e.what(), "シートを選択できません。");
    }
    // OpenBook reports failure as -1 with a non-empty LastError instead of throwing.
    EXPECT_EQ(book_.OpenBook("/tmp/a.xlsx"), -1);
    EXPECT_FALSE(book_.LastError().empty());
    // Index -1 places the new sheet at position 0, and a second sheet with the same name is
    // refused with false.
    EXPECT_TRUE(Sheets().AddSheet("工程表", -1)); // before Sheet1
    EXPECT_FALSE(Sheets().AddSheet("工程表", -1));
    EXPECT_EQ(Sheets().SheetName(0), "工程表");
    EXPECT_NE(book_.BookInfo(0).grid->Sheet("工程表"), nullptr);
    // Deleting answers 1 while another sheet remains and -1 for the only sheet left.
    EXPECT_EQ(Sheets().DeleteSheet("Sheet1"), 1);
    EXPECT_EQ(Sheets().DeleteSheet("工程表"), -1); // the last sheet stays
    // Closing with true answers 0 and leaves the book count at zero.
    EXPECT_EQ(book_.CloseBook(kName, true), 0);
    EXPECT_EQ(book_.BookCount(), 0);
}

TEST_F(XlsPrnBookTest, ValuesTextsAndFormulasGoIntoTheGrid) {
    // The number format only shapes the display: the grid keeps "1234.5", GetText rounds it to
    // "1,235" under "#,##0", and GetValue still gives the double.
    At("B2").SetNumFormat("#,##0");
    At("B2").SetValue(1234.5);
    EXPECT_EQ(Grid().Cell(2, 2).Text(), "1234.5");
    EXPECT_EQ(At("B2").GetText(), "1,235");
    EXPECT_EQ(std::get<double>(At("B2").GetValue()), 1234.5);

    At("C2").SetText("1,234"); // a number-like text stays text
    // Number-like text gets the "@" format so it reads back as the string "1,234"; text that
    // cannot be a number, as in D2, gets no format.
    EXPECT_EQ(Attr(3, 2).displayFormat, "@");
    EXPECT_EQ(std::get<std::string>(At("C2").GetValue()), "1,234");
    At("D2").SetText("築堤工");
    EXPECT_EQ(Attr(4, 2).displayFormat, "");
    EXPECT_EQ(At("D2").GetText(), "築堤工");

    At("B3").SetFormula("B2*2");
    // Worked value: B2 holds 1234.5, so B2*2 gives 2469.
    EXPECT_EQ(std::get<double>(At("B3").GetValue()), 2469);
    At("B2").SetValue(10.0); // the grid recalculates its dependents
    EXPECT_EQ(At("B3").GetText(), "20");
    At("B5").SetFormula("B2+AC3000"); // any cell of a worksheet may be referred to
    // The empty AC3000 adds nothing, leaving B2's 10.
    EXPECT_EQ(At("B5").GetText(), "10");
    // An empty formula leaves no cell behind, so Find gives null.
    At("B4").SetFormula("");
    EXPECT_EQ(Grid().Find(2, 4), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(At("E9").GetValue()));
}

TEST_F(XlsPrnBookTest, FormatsLandOnEveryCellOfTheRange) {
    // The palette takes the value with its low and high bytes in the other order from the grid:
    // 0x00123456 comes back as 0x563412 in each cell filled with index 22, and the border colour
    // 0x000000FF as 0xFF0000.
    Sheets().SelectSheet("Sheet1").SetPaletteColor(22, 0x00123456); // Windows colour value
    At("A1:B2").SetFillColorIndex(22);
    At("A1:B2").SetFontStyle(1);
    At("A1:B2").SetHorzAlign(book_.Constant(XlsGroup::HorzAlign, kHorzRight));
    At("B2").SetVertAlign(kXlVerticalText);
    At("A1:B2").SetBorderBottom(book_.Constant(XlsGroup::BorderKind, 5), 0x000000FF);
    At("B2").SetBorderBottom(14); // out of range: no line
    // B2 is left out because kind 14 cleared its bottom edge.
    for (auto [c, r] : {std::pair{1, 1}, {2, 1}, {1, 2}}) {
        const TCellAttributes& a = Attr(c, r);
        EXPECT_TRUE(a.filled);
        EXPECT_EQ(a.color, 0x563412u);
        EXPECT_TRUE(a.bold);
        EXPECT_EQ(a.horz, 23);
        // One alignment is stored twice: as horz 23 and as the screen's align 1.
        EXPECT_EQ(a.align, 1); // the screen's right alignment
        EXPECT_EQ(a.edges[kEdgeBottom], (TCellEdge{6, 0xFF0000}));
    }
    EXPECT_TRUE(Attr(2, 2).verticalText);
    EXPECT_EQ(At("B2").GetBorderBottom(), 0);
    EXPECT_EQ(At("A2").GetBorderBottom(), 6);
    // Index -1 removes the fill.
    At("A1").SetFillColorIndex(-1);
    EXPECT_FALSE(Attr(1, 1).filled);
}

TEST_F(XlsPrnBookTest, DiagonalsAndBoxesAreLinesOverTheirRange) {
    // Diagonals and boxes become line records on the sheet, not cell edges.
    At("B2:C3").SetBorderDiagonal(1);
    At("B2:C3").SetBorderDiagonal2(2, 0x000000FF);
    At("A1:D5").SetBorderBox(book_.Constant(XlsGroup::BorderKind, 1));
    At("B2:C3").SetBorderDiagonal(1); // replaces, does not add
    auto& lines = Sheets().Selected()->lines;
    // Setting the first diagonal again drops its record and appends a new one, so the order is
    // second diagonal, box, first diagonal.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].kind, TXlsPrnLine::kDiagonal2);
    EXPECT_EQ(lines[0].color, 0xFF0000u);
    EXPECT_EQ(lines[1].rect, (XlsRect{1, 1, 4, 5}));
    EXPECT_EQ(lines[1].border, 2);
    // Kind 0 removes the second diagonal's record.
    At("B2:C3").SetBorderDiagonal2(0);
    EXPECT_EQ(lines.size(), 2u);
    // Lines move with inserted rows, as the cells do.
    At("1:2").InsertRows();
    // Two rows inserted at 1:2 move each rect down by two: the box goes from rows 1–5 to 3–7, and
    // the diagonal from 2–3 to 4–5.
    EXPECT_EQ(lines[0].rect, (XlsRect{1, 3, 4, 7}));
    EXPECT_EQ(lines[1].rect, (XlsRect{2, 4, 3, 5}));
}

TEST_F(XlsPrnBookTest, SheetSetupIsKeptWithTheSheetAndTheGrid) {
    auto& sheet = Sheets().SelectSheet("Sheet1");
    // Page setup is written both into the sheet's setup (text orientation, paper 8) and into the
    // grid (paperOrnt, paperZoom).
    sheet.SetPageSetup(book_.Constant(XlsGroup::Paper, kPaperA3), 80,
                       book_.Constant(XlsGroup::Orientation, kOrientLandscape), 0, 0);
    sheet.SetPrintTitleRows(XlsRowSpanText(1, 3));
    sheet.SetColumnWidth(2, 20);
    sheet.SetRowHeight(2, 30);
    At("A1:C2").SetMerge(true);
    At("D").SetColumnHidden(true);
    const TXlsPrnSheetInfo& info = *Sheets().Selected();
    EXPECT_EQ(info.setup.page.orientation, "landscape");
    EXPECT_EQ(info.setup.page.paper, 8);
    EXPECT_EQ(Grid().paperOrnt, TPaperOrnt::Landscape);
    EXPECT_EQ(Grid().paperZoom, 80);
    EXPECT_EQ(Grid().repeatStart, 1);
    EXPECT_EQ(Grid().repeatEnd, 3);
    EXPECT_EQ(sheet.GetColumnWidth(2), 20);
    // The sheet reads back its own 20, while the grid stores its own measures, 145 for the width
    // and 40 for the height.
    EXPECT_EQ(Grid().ColumnWidth(2), 145);
    EXPECT_EQ(Grid().RowHeight(2), 40);
    // Any cell inside a merge, here B2, answers the whole A1:C2 range.
    EXPECT_EQ(Grid().merges.At(2, 2), TCellRange::Of(1, 1, 3, 2));
    // The column is hidden through "D" and read through D7, so any cell of the column answers.
    EXPECT_TRUE(At("D7").GetColumnHidden());
    sheet.SetPageSetup(9, 100, book_.Constant(XlsGroup::Orientation, kOrientPortrait), 0, 0);
    EXPECT_EQ(info.setup.page.orientation, "portrait");
}

TEST_F(XlsPrnBookTest, SilentBookWritesNothingAndReadsDefaults) {
    At("A1").SetValue(std::string("x"));
    book_.SetSilent(true);
    // While silent, writes are dropped and reads give empty defaults; after silence ends, A1 still
    // shows "x", and the fill and the box left nothing behind.
    At("A1").SetValue(std::string("y"));
    At("A2").SetFillRGB(0);
    At("A1:B2").SetBorderBox(1);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(At("A1").GetValue()));
    EXPECT_EQ(At("A1").GetText(), "");
    book_.SetSilent(false);
    EXPECT_EQ(At("A1").GetText(), "x");
    EXPECT_EQ(Grid().Find(1, 2), nullptr);
    EXPECT_TRUE(Sheets().Selected()->lines.empty());
}

TEST_F(XlsPrnBookTest, PrintingGoesThroughTheBooksPrinter) {
    // PrintSheet answers false while book_.printer is unset.
    EXPECT_FALSE(Sheets().SelectSheet("Sheet1").PrintSheet()); // no printer set
    Sheets().AddSheet("二", -1);
    std::vector<std::string> printed;
    // The callback runs once per sheet in list order, so "二", placed first by index -1, prints
    // before Sheet1.
    book_.printer = [&](TXlsPrnBookInfo&, TXlsPrnSheetInfo& s) {
        printed.push_back(s.name);
        return true;
    };
    EXPECT_TRUE(book_.SelectBook(kName).PrintBook());
    EXPECT_EQ(printed, (std::vector<std::string>{"二", "Sheet1"}));
}

TEST(XlsPrnEveryOperation, TheFullBookIsWrittenIntoGridSheets) {
    TXlsPrnBook book;
    // The shared filler drives the book through the same calls any backend gets, and the result is
    // checked in grid form.
    test::FillEveryOperationBook(book, "every");
    TXlsPrnSheet& sheets = book.SheetList();
    ASSERT_EQ(sheets.SheetCount(), 2);
    sheets.SelectSheet("工程表");
    const TXlsPrnSheetInfo& info = *sheets.Selected();
    EXPECT_EQ(info.grid->Cell(1, 1).Text(), "鳴瀬川 工程表");
    // RangeAt takes column then row, so (2, 3) is B3, shown in its number format.
    EXPECT_EQ(sheets.CellObject().RangeAt(2, 3).GetText(), "1,234,567円");
    EXPECT_EQ(sheets.CellObject().RangeAt(3, 3).GetText(), "2024/4/1");
    EXPECT_EQ(info.lines.size(), 3u);
    EXPECT_EQ(info.setup.shapes.size(), 5u); // kept as sheet objects
    EXPECT_EQ(info.setup.page.orientation, "landscape");
    EXPECT_TRUE(info.setup.protection.on);
    EXPECT_EQ(info.fontName, "ＭＳ 明朝");
}

} // namespace
} // namespace kivora
