#include "core/sheet/SheetRanges.h"

#include "core/sheet/Sheet.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

TEST(SheetMerges, FollowInsertedAndDeletedLines) {
    TBook book;
    TSheet& sheet = *book.Sheet("Sheet1");
    sheet.merges.Merge(TCellRange::Of(4, 3, 2, 2)); // C2:D3, corners in any order
    sheet.merges.Merge({1, 10, 1, 10});             // a single cell merges nothing
    ASSERT_EQ(sheet.merges.Ranges().size(), 1u);
    EXPECT_EQ(sheet.merges.At(3, 3), (TCellRange{2, 2, 4, 3}));
    EXPECT_FALSE(sheet.merges.At(5, 3));

    sheet.InsertRows(1);    // above: moves down
    sheet.InsertColumns(3); // inside: grows
    EXPECT_EQ(sheet.merges.Ranges().front(), (TCellRange{2, 3, 5, 4}));
    sheet.DeleteColumns(2, 3); // three of its four columns
    EXPECT_EQ(sheet.merges.Ranges().front(), (TCellRange{2, 3, 2, 4}));
    sheet.DeleteRows(4); // one cell left: no merge any more
    EXPECT_TRUE(sheet.merges.Ranges().empty());

    // A merge over existing ones takes them in; unmerging ends every overlapped merge.
    sheet.merges.Merge({1, 1, 2, 1});
    sheet.merges.Merge({4, 1, 5, 2});
    sheet.merges.Merge({2, 1, 4, 1});
    ASSERT_EQ(sheet.merges.Ranges().size(), 1u);
    EXPECT_EQ(sheet.merges.Ranges().front(), (TCellRange{1, 1, 5, 2}));
    sheet.merges.Unmerge({3, 2, 3, 2});
    EXPECT_TRUE(sheet.merges.Ranges().empty());
}

TEST(GridSelection, RowsBoundsAndOperationsOnceEachCell) {
    TBook book;
    TSheet& sheet = *book.Sheet("Sheet1");
    TGridSelection selection;
    selection.Select({1, 2, 2, 3});
    selection.Add({2, 3, 3, 5}); // overlaps at B3
    EXPECT_EQ(selection.Rows(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(selection.Bounds(), (TCellRange{1, 2, 3, 5}));
    EXPECT_TRUE(selection.Contains(3, 5));
    EXPECT_FALSE(selection.Contains(1, 5));

    int visits = 0;
    TSelectionMethod method(sheet, selection);
    method.ForEachCell([&visits](TCellObj&) { ++visits; });
    EXPECT_EQ(visits, 4 + 6 - 1);
    method.SetAlignment(2);
    method.SetNumberFormat("#,##0");
    EXPECT_EQ(sheet.Cell(2, 3).attributes.align, 2);
    EXPECT_EQ(sheet.Cell(3, 5).NumberFormat(), "#,##0");
    EXPECT_EQ(sheet.Find(1, 5), nullptr); // outside the selection: not even created
}

TEST(SheetTotals, ColumnTotalRowsSumTheirColumnAndShowTheirCaption) {
    TBook book;
    TSheet& sheet = *book.Sheet("Sheet1");
    sheet.SetCellText(1, 1, "1,200");
    sheet.SetCellText(1, 2, "30");
    sheet.SetCellText(2, 2, "=A2*2");
    sheet.SetCellText(3, 3, "0"); // the total cells exist as number cells
    sheet.SetCellText(1, 3, "0");
    sheet.SetCellText(2, 3, "0");
    sheet.Cell(3, 3).SetKind(kCellRowTotal);
    sheet.SetColumnTotalRow(3, true);
    EXPECT_EQ(sheet.Cell(1, 3).DisplayText(), "1230");
    EXPECT_EQ(sheet.Cell(2, 3).DisplayText(), "60");
    EXPECT_EQ(sheet.Cell(3, 3).DisplayText(), "1290"); // the row total of the totals

    sheet.SetCellText(1, 2, "40"); // an entry above reaches the totals through the formula too
    EXPECT_EQ(sheet.Cell(1, 3).DisplayText(), "1240");
    EXPECT_EQ(sheet.Cell(2, 3).DisplayText(), "80");
    EXPECT_EQ(sheet.Cell(3, 3).DisplayText(), "1320");

    book.showTotalCaptions = true;
    EXPECT_EQ(sheet.Cell(1, 3).DisplayText(), "[列の合計]");
    EXPECT_EQ(sheet.Cell(3, 3).DisplayText(), "[行の合計]");
    EXPECT_EQ(sheet.Cell(1, 2).DisplayText(), "40");
}

TEST(SheetStatusLine, SizeTexts) {
    EXPECT_EQ(ColumnSizeText(8.38, 64, 96), "幅 8.38 (64 Pixel / 16.933mm) ");
    EXPECT_EQ(RowSizeText(15, 20, 96), "高さ 15.00 (20 Pixel / 5.292mm) ");
}

} // namespace
} // namespace kivora
