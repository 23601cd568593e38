// The book, sheet list and cell objects: chaining, failures and the rules of each operation.
#include "core/workbook/XlsBook.h"
#include "core/workbook/XlsxFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// Each test starts from a new 2007-format book named kName with Sheet1 selected. Sheet1 is the
// only sheet a new book has here, as TheLastSheetCannotBeDeleted shows with a count of 1.
class XlsBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        book_.NewBook(kName, 2007);
        book_.SelectBook(kName);
        Sheets().SelectSheet("Sheet1");
    }
    TXlsSheet& Sheets() { return book_.SheetList(); }
    // Aims the sheet list's cell object at address and hands back the reference RangeText returns,
    // so one setter or getter can follow it.
    TXlsCellMethod& At(const std::string& address) { return Sheets().CellObject().RangeText(address); }
    // Looks the cell up on the selected sheet and returns its entry in the workbook's style table,
    // indexed by the cell's style number. A cell that doesn't exist yet yields one shared
    // default-constructed style.
    const XlsStyle& Style(int col, int row) {
        const XlsCellData* cell = Sheets().Selected()->Find(col, row);
        static const XlsStyle none;
        return cell ? Sheets().Workbook().styles[static_cast<std::size_t>(cell->style)] : none;
    }

    // FindBook matches this name exactly, so the same name in a different letter case finds
    // nothing.
    static constexpr const char* kName = "/tmp/kivora-book-test.xlsx";
    TXlsBook book_;
};

TEST_F(XlsBookTest, UnknownBookAndSheetRaiseTheirMessages) {
    try {
        // Only kName is open, so any other name throws instead of returning an index.
        book_.SelectBook("other.xlsx");
        FAIL();
    } catch (const EXlsError& e) {
        EXPECT_STREQ(e.what(), "ブックを作成できません。");
    }
    try {
        Sheets().SelectSheet("sheet1"); // names compare case-sensitively
        FAIL();
    } catch (const EXlsError& e) {
        EXPECT_STREQ(e.what(), "シートを選択できません。");
    }
    // The only open book sits at index 0.
    EXPECT_EQ(book_.FindBook(kName), 0);
    EXPECT_EQ(book_.FindBook("/TMP/kivora-book-test.xlsx"), -1);
    EXPECT_EQ(book_.BackendKind(), kXlsExcel);
}

// Passing -1 put B and then C just ahead of Sheet1, and passing 0 put A at the front, giving A, B,
// C, Sheet1. A second B is refused with false and changes nothing.
TEST_F(XlsBookTest, AddSheetPlacesBeforeSheet1AndRefusesExistingNames) {
    EXPECT_TRUE(Sheets().AddSheet("B", -1));
    EXPECT_TRUE(Sheets().AddSheet("C", -1));
    EXPECT_TRUE(Sheets().AddSheet("A", 0));
    EXPECT_FALSE(Sheets().AddSheet("B", -1));
    std::vector<std::string> order;
    for (const auto& s : Sheets().Workbook().sheets)
        order.push_back(s.name);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "Sheet1"}));
    EXPECT_EQ(Sheets().SheetCount(), 4);
    EXPECT_EQ(Sheets().DeleteSheet("C"), 2); // its position in the sheet list
    EXPECT_EQ(Sheets().FindSheet("C"), -1);
    // An index past the end gives an empty name instead of throwing.
    EXPECT_EQ(Sheets().SheetName(99), "");
}

// Deleting the only sheet returns -1 and leaves the sheet in place.
TEST_F(XlsBookTest, TheLastSheetCannotBeDeleted) {
    EXPECT_EQ(Sheets().DeleteSheet("Sheet1"), -1);
    EXPECT_EQ(Sheets().SheetCount(), 1);
}

TEST_F(XlsBookTest, NumberLikeTextIsKeptAsText) {
    // SetText stores the string as given and sets the text format "@", so 1,234 is not read as a
    // number.
    At("A1").SetText("1,234");
    EXPECT_EQ(At("A1").GetValue(), XlsValue(std::string("1,234")));
    EXPECT_EQ(Style(1, 1).numFormat, "@");
    At("B1").SetNumFormat("0.00");
    // B1 keeps the 0.00 format it was given before the text was set.
    At("B1").SetText("工区");
    EXPECT_EQ(Style(2, 1).numFormat, "0.00");
    // A plain value that reads as a number becomes the number, as Excel takes it.
    At("C1").SetValue(std::string("1,500"));
    EXPECT_EQ(At("C1").GetValue(), XlsValue(1500.0));
    // A leading "=" turns the value into a formula, stored without the sign.
    At("D1").SetValue(std::string("=C1*2"));
    EXPECT_EQ(Sheets().Selected()->Find(4, 1)->formula, "C1*2");
    // An empty formula leaves no cell at E1.
    At("E1").SetFormula("");
    EXPECT_EQ(Sheets().Selected()->Find(5, 1), nullptr);
}

TEST_F(XlsBookTest, BorderKindsWriteStylesAndReadBack) {
    struct Case {
        int kind;
        const char* style;
        int readBack;
    };
    const Case cases[] = {{1, "thin", 1},
                          {2, "medium", 1},
                          {3, "dashed", 3},
                          {4, "dotted", 4},
                          {6, "double", 6},
                          {7, "hair", 1},
                          {8, "mediumDashed", 3},
                          {12, "mediumDashDotDot", 11},
                          {13, "slantDashDot", 13},
                          {0, "", 0},
                          {14, "", 0}};
    // Each pass first sets a thin top edge, then sets the kind in the top byte with Windows red.
    // Kinds 0 and 14 remove the edge, leaving an empty style that reads back as 0. Reading returns
    // the line kind without its weight: medium (2) and hair (7) read as 1, mediumDashed (8) as 3,
    // and 12 as 11.
    for (const Case& c : cases) {
        At("B2").SetBorderTop(1);
        At("B2").SetBorderTop(c.kind << 24, 0x0000FF);
        EXPECT_EQ(Style(2, 2).edges[kEdgeTop].style, c.style) << c.kind;
        EXPECT_EQ(At("B2").GetBorderTop(), c.readBack) << c.kind;
    }
    // Without a colour the colour is kept; removing the line removes its colour.
    At("C2").SetBorderLeft(1, 0x0000FF);
    At("C2").SetBorderLeft(2, -1);
    EXPECT_EQ(Style(3, 2).edges[kEdgeLeft].color, XlsColor::Rgb(0xFF0000));
}

// A 97-format book writes kind 8 as plain dashed, where a 2007 book writes mediumDashed. Kind 2, a
// continuous line, stays medium.
TEST(XlsBook, OlderFormatsKeepOnlyContinuousWeights) {
    TXlsBook book;
    book.NewBook("old.xls", 97);
    book.SelectBook("old.xls");
    TXlsSheet& sheets = book.SheetList();
    sheets.SelectSheet("Sheet1");
    sheets.CellObject().RangeText("A1").SetBorderTop(8); // dash, medium
    sheets.CellObject().RangeText("A2").SetBorderTop(2); // continuous, medium
    const auto& styles = sheets.Workbook().styles;
    EXPECT_EQ(styles[static_cast<std::size_t>(sheets.Selected()->Find(1, 1)->style)].edges[kEdgeTop].style,
              "dashed");
    EXPECT_EQ(styles[static_cast<std::size_t>(sheets.Selected()->Find(1, 2)->style)].edges[kEdgeTop].style,
              "medium");
}

// While the book is silent, setters do nothing and getters return defaults: an empty value and
// border 0. SetSilent returns false when turning on and true when turning off, matching the
// setting in force before each call. Afterwards A1 still holds 5.0 with no fill, B1 is absent and
// column C is not hidden.
TEST_F(XlsBookTest, SilentBookIgnoresWritesAndReadsDefaults) {
    At("A1").SetValue(5.0);
    At("A1").SetBorderTop(1);
    EXPECT_FALSE(book_.SetSilent(true));
    At("A1").SetValue(7.0);
    At("A1").SetFillColorIndex(3);
    At("B1").SetText("x");
    At("C").SetColumnHidden(true);
    EXPECT_EQ(At("A1").GetValue(), XlsValue{});
    EXPECT_EQ(At("A1").GetBorderTop(), 0);
    EXPECT_TRUE(book_.SetSilent(false));
    EXPECT_EQ(At("A1").GetValue(), XlsValue(5.0));
    EXPECT_FALSE(Style(1, 1).fill.has_value());
    EXPECT_EQ(Sheets().Selected()->Find(2, 1), nullptr);
    EXPECT_FALSE(At("C1").GetColumnHidden());
}

// Codes 1 and 2 set the style name to bold or italic, each replacing the other. Codes 8 and 16 set
// superscript and subscript, and 16 clears what 8 set.
TEST_F(XlsBookTest, FontStylesFollowTheirCodes) {
    At("A1").SetFontStyle(1);
    EXPECT_TRUE(Style(1, 1).font.bold);
    At("A1").SetFontStyle(2);
    EXPECT_FALSE(Style(1, 1).font.bold);
    EXPECT_TRUE(Style(1, 1).font.italic);
    At("A1").SetFontStyle(8);
    EXPECT_TRUE(Style(1, 1).font.superscript);
    At("A1").SetFontStyle(16);
    EXPECT_FALSE(Style(1, 1).font.superscript);
    EXPECT_TRUE(Style(1, 1).font.subscript);
    EXPECT_TRUE(Style(1, 1).font.italic); // flags 4, 8, 16 leave the style name alone
}

// Inserting at A2:A3 adds two rows at row 2, so everything from row 2 down moves two rows. The
// value in A3 goes to A5, the A3:B4 merge (1,3,2,4) becomes (1,5,2,6), and row 3's height of 20
// moves to row 5.
TEST_F(XlsBookTest, InsertRowsMovesCellsMergesAndHeights) {
    At("A3").SetValue(3.0);
    At("A3:B4").SetMerge(true);
    Sheets().SelectSheet("Sheet1").SetRowHeight(3, 20);
    At("A2:A3").InsertRows();
    EXPECT_EQ(At("A5").GetValue(), XlsValue(3.0));
    EXPECT_EQ(At("A3").GetValue(), XlsValue{});
    EXPECT_EQ(Sheets().Selected()->merges.front(), (XlsRect{1, 5, 2, 6}));
    EXPECT_DOUBLE_EQ(Sheets().SelectSheet("Sheet1").GetRowHeight(5), 20);
}

// An empty sheet reports a used area ending at 1,1. With no print area set, GetPrintArea runs from
// A1 to the used corner, here C7. Once a print area is set, it returns the parsed B2:D9.
TEST_F(XlsBookTest, UsedAreaAndPrintArea) {
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    Sheets().UsedArea(c2, r2);
    EXPECT_EQ(std::make_pair(c2, r2), std::make_pair(1, 1));
    At("C7").SetValue(1.0);
    Sheets().GetPrintArea(c1, r1, c2, r2);
    EXPECT_EQ((std::array{c1, r1, c2, r2}), (std::array{1, 1, 3, 7}));
    Sheets().SelectSheet("Sheet1").SetPrintArea("B2:D9");
    Sheets().GetPrintArea(c1, r1, c2, r2);
    EXPECT_EQ((std::array{c1, r1, c2, r2}), (std::array{2, 2, 4, 9}));
}

// OpenBook returns -1 for a missing file and leaves a message in LastError. Closing a book that is
// already closed returns -1.
TEST(XlsBook, OpenCloseAndSaveThroughFiles) {
    test::TempFolder dir;
    const std::string path = (dir / "a.xlsx").string();
    TXlsBook book;
    EXPECT_EQ(book.OpenBook((dir / "missing.xlsx").string()), -1);
    EXPECT_FALSE(book.LastError().empty());
    book.NewBook(path, 2007);
    book.SelectBook(path);
    book.SheetList().SelectSheet("Sheet1");
    book.SheetList().CellObject().RangeAt(2, 3).SetValue(std::string("工事"));
    EXPECT_EQ(book.SaveBook(path), 0);
    EXPECT_EQ(book.CloseBook(path, false), 0);
    EXPECT_EQ(book.CloseBook(path, false), -1);

    // Reopening puts the book at index 0 again, marked as opened from the file.
    const int index = book.OpenBook(path);
    ASSERT_EQ(index, 0);
    EXPECT_TRUE(book.BookInfo(index).openedFromFile);
    // Opened read-only: saving over the user's file is refused and leaves it as it was.
    const auto before = std::filesystem::file_size(path);
    EXPECT_EQ(book.SaveBook(path), -1);
    EXPECT_NE(book.LastError().find("読み取り専用"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(path), before);
    book.SelectBook(path);
    book.SheetList().SelectSheet("Sheet1");
    EXPECT_EQ(book.SheetList().CellObject().RangeText("B3").GetText(), "工事");
    // OpenTemplate takes the next index, 1, and the copy it opens is not marked as opened from a
    // file.
    EXPECT_EQ(book.OpenTemplate(path, "copy"), 1);
    EXPECT_FALSE(book.BookInfo(1).openedFromFile);
    // CloseAllBooks returns 0, and afterwards the path is no longer found.
    EXPECT_EQ(book.CloseAllBooks(false), 0);
    EXPECT_EQ(book.FindBook(path), -1);
}

} // namespace
} // namespace kivora
