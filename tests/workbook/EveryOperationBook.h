/*
 * Builds one workbook through the book, sheet list, sheet and cell objects, so that external
 * readers and the print backend can be checked against a single known file. FillEveryOperationBook
 * creates the book, replaces Sheet1 with 工程表 and 集計, and sets print, page and view options on 工程表.
 * It then writes values, formats, borders, merges, hidden rows and columns, drawings and
 * protection there before filling 集計. Both helpers are templates over the book and cell types, so
 * any object offering the same operations can drive them. The openpyxl checker expects each effect
 * at the cell and value set here, so a change here must be matched there.
 */
#pragma once
// A workbook written with every operation of the book, sheet and cell objects, for the readers
// that check it (Kivora's own, openpyxl, LibreOffice and gnumeric), and for the print backend,
// which answers the same operations.
#include "core/workbook/XlsBook.h"
#include "core/workbook/XlsDrawing.h"

#include <string>

namespace kivora::test {

// The openpyxl checker compares the sheet's password hash against this same text.
inline constexpr const char* kEveryOperationPassword = "kivora-test";

// Shapes of every kind, a connector, a group and conditional formats, through the raw range.
template <typename Cells> void AddEveryDrawingObject(Cells& cells) {
    XlsShape rect;
    rect.kind = XlsShape::kRect;
    rect.name = "工程バー";
    rect.fill = 0x99CCFF;
    rect.line = 0x003366;
    // XlsAddShape anchors the shape to the range and returns an id. The ids of bar and note are
    // kept so the connector below can join them.
    const int bar = XlsAddShape(cells.RangeText("B12:C13").RangeObject(), rect);
    XlsShape box;
    box.kind = XlsShape::kTextBox;
    box.name = "注記";
    box.text = "雨休率 0.30\n猛暑日 12日";
    box.line = 0x000000;
    const int note = XlsAddShape(cells.RangeText("E12:F14").RangeObject(), box);
    XlsShape arrow;
    arrow.kind = XlsShape::kLine;
    arrow.name = "工期矢印";
    arrow.line = 0xFF0000;
    arrow.lineWidth = 1.5;
    arrow.dash = "dash";
    arrow.tailEnd = "triangle";
    XlsAddShape(cells.RangeText("B16:F16").RangeObject(), arrow);
    XlsShape link;
    link.name = "関連線";
    link.dash = "sysDot";
    // The checker finds the ids of 工程バー and 注記 in the connector's stCxn and endCxn.
    XlsConnectShapes(cells.RangeText("D12:D13").RangeObject(), bar, note, link);
    XlsShape a, b;
    a.name = "群A";
    a.fill = 0xFFCC00;
    b.name = "群B";
    b.fill = 0x00CC66;
    const int first = XlsAddShape(cells.RangeText("B18").RangeObject(), a);
    const int second = XlsAddShape(cells.RangeText("C19").RangeObject(), b);
    XlsSheetData& sheet = *cells.RangeText("A1").RangeObject().sheet;
    // Grouping makes 凡例 the group, and the checker expects both shapes as sp elements inside one
    // grpSp.
    XlsGroupShapes(sheet, {first, second}, "凡例");
    // Sending 注記 to the back puts it first in the drawing, ahead of 工程バー, which is the order the
    // checker asserts.
    XlsSendToBack(sheet, "注記");

    XlsConditionalFormat over;
    over.type = "cellIs";
    over.op = "greaterThan";
    over.formula = "1000000";
    over.fill = 0xFFC7CE;
    over.fontColor = 0x9C0006;
    // B3 holds 1234567, which is over 1000000, so this rule covers a cell it actually applies to.
    XlsAddCondition(cells.RangeText("B3:B9").RangeObject(), over);
    XlsConditionalFormat weekend;
    weekend.type = "expression";
    weekend.formula = "WEEKDAY($C3)=1";
    weekend.fill = 0xDDEBF7;
    XlsAddCondition(cells.RangeText("C3:C9").RangeObject(), weekend);
}

// Every operation on a new book of that name, left open.
template <typename Book> void FillEveryOperationBook(Book& book, const std::string& path) {
    // Version index 5 is 2007 in the Excel table.
    book.NewBook(path, book.Constant(XlsGroup::Version, 5));
    book.SelectBook(path);
    auto& sheets = book.SheetList();
    // Passing -1 adds each sheet ahead of Sheet1, so deleting Sheet1 leaves 工程表 then 集計.
    sheets.AddSheet("工程表", -1);
    sheets.AddSheet("集計", -1);
    sheets.DeleteSheet("Sheet1");
    auto& sheet = sheets.SelectSheet("工程表");
    auto& cells = sheets.CellObject();

    sheet.SetSheetFontName("ＭＳ 明朝");
    // A width of 20 is read back from the file as 20.71, which the checker allows to within 0.01.
    sheet.SetColumnWidth(1, 20);
    sheet.SetColumnWidth(2, 12.5);
    sheet.SetRowHeight(1, 30);
    sheet.SetGridlines(false);
    sheet.SetHeaders("");
    sheet.SetHeaderCenter("工程表");
    sheet.SetFooterRight("&P / &N");
    sheet.SetPrintTitleRows(XlsRowSpanText(1, 2));
    sheet.SetPrintTitleColumns("$A:$A");
    sheet.SetPrintArea("A1:F40");
    // Palette slot 40 maps to Excel index 17, which openpyxl reads back as indexed colour 24. File
    // indices run 7 above Excel's: index 13 becomes 20 in A2's fill, and index 3 becomes 10 in
    // D4's font.
    sheet.SetPaletteColor(40, 0x00CCFFCC); // Windows colour value: blue CC, green FF, red CC
    sheet.SetPageSetup(book.Constant(XlsGroup::Paper, kPaperA3), 80,
                       book.Constant(XlsGroup::Orientation, kOrientLandscape), 8, 8);
    // The margins are in millimetres; the checker divides 15 for the left margin and 8 for the
    // header by 25.4 to get inches.
    const double margins[6] = {15, 15, 20, 20, 8, 8};
    sheet.SetMargins(margins, 5);
    // Page order 2 is read back as overThenDown.
    sheet.SetPageOrder(2);

    cells.RangeText("A1:F1").SetMerge(true);
    cells.RangeAt(1, 1).SetValue(std::string("鳴瀬川 工程表"));
    cells.RangeAt(1, 1).SetHorzAlign(book.Constant(XlsGroup::HorzAlign, kHorzCenterAcross));
    cells.RangeAt(1, 1).SetFontSize(16);
    cells.RangeAt(1, 1).SetFontStyle(1);
    cells.RangeOf(1, 2, 6, 2).SetFillColorIndex(22); // Excel colour index 13
    // The checker expects a thin bottom edge, and the Windows red 0x0000FF reads back as RGB
    // FFFF0000.
    cells.RangeOf(1, 2, 6, 2).SetBorderBottom(book.Constant(XlsGroup::BorderKind, 0), 0x000000FF);
    cells.RangeAt(1, 2).SetValue(std::string("工種"));
    cells.RangeAt(2, 2).SetValue(std::string("金額"));
    cells.RangeAt(3, 2).SetValue(std::string("着手"));
    cells.RangeAt(4, 2).SetValue(std::string("日数"));
    // Vertical text is read back as text rotation 255.
    cells.RangeAt(5, 2).SetVertAlign(kXlVerticalText);
    cells.RangeAt(5, 2).SetValue(std::string("縦"));

    cells.RangeAt(1, 3).SetValue(std::string("築堤工"));
    cells.RangeAt(2, 3).SetNumFormat("#,##0\"円\"");
    cells.RangeAt(2, 3).SetValue(1234567.0);
    cells.RangeAt(3, 3).SetNumFormat("yyyy/m/d");
    cells.RangeAt(3, 3).SetValue(45383.0); // 2024/4/1
    // Set through SetValue, this text becomes the number 120, unlike the SetText below.
    cells.RangeAt(4, 3).SetValue(std::string("120"));
    cells.RangeAt(1, 4).SetText("1,234"); // a number-like text stays text
    cells.RangeAt(2, 4).SetFormula("B3*2");
    cells.RangeAt(2, 4).SetNumFormat("#,##0");
    cells.RangeAt(3, 4).SetFillRGB(0x0000FFFF); // Windows colour value of yellow
    cells.RangeAt(3, 4).SetFontRGB(0x00FF0000); // blue
    cells.RangeAt(4, 4).SetFontColorIndex(16);  // Excel colour index 3, red
    cells.RangeAt(4, 4).SetUnderline(2);
    // Code 4 is read back as strikethrough.
    cells.RangeAt(5, 4).SetFontStyle(4);
    cells.RangeAt(6, 4).SetIndent(2);
    cells.RangeAt(6, 4).SetWrapText(true);
    cells.RangeAt(6, 5).SetShrinkToFit(true);
    cells.RangeAt(6, 6).SetLocked(false);
    cells.RangeAt(1, 6).SetBorderTop(3);
    cells.RangeAt(1, 6).SetBorderLeft(book.Constant(XlsGroup::BorderKind, 4));
    cells.RangeAt(1, 6).SetBorderRight(9);
    cells.RangeAt(1, 6).SetBorderBottom(6);
    cells.RangeText("B5:C6").SetMerge(true);
    cells.RangeText("B5:C6").SetBorderDiagonal(1); // drawn by the print backend only
    cells.RangeText("B5:C6").SetBorderDiagonal2(2, 0x000000FF);
    cells.RangeText("A2:F9").SetBorderBox(2);
    cells.RangeText("D").SetColumnHidden(true);
    cells.RangeText("8").SetRowHidden(true);
    cells.RangeAt(1, 10).SetValue(std::string("次頁"));
    // The break at row 10 shows in the file as break id 9, the row it follows.
    cells.RangeText("10").SetPageBreak(kXlPageBreakManual);
    // Freezing at B3 fixes column A and rows 1 and 2.
    cells.RangeAt(2, 3).SetFreezePanes(true);
    AddEveryDrawingObject(cells);
    sheet.ProtectSheet(true, true, true, kEveryOperationPassword);

    auto& summary = sheets.SelectSheet("集計");
    // One page wide and 0 for height are stored as fitToWidth 1 and fitToHeight 0.
    summary.SetFitToPages(1, 0);
    // Precision as displayed is read back as fullPrecision False.
    summary.SetPrecisionAsDisplayed(true);
    cells.RangeAt(1, 1).SetValue(std::string("合計"));
    cells.RangeAt(2, 1).SetFormula("SUM('工程表'!B3:B4)");
}

inline void WriteEveryOperationBook(const std::string& path) {
    TXlsBook book;
    FillEveryOperationBook(book, path);
    // The readers open path right after this call, so they depend on closing with true to find the
    // book written.
    book.CloseBook(path, true);
}

} // namespace kivora::test
