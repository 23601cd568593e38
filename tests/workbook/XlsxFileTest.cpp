// The .xlsx writer and reader: a book written with every operation reads back with its effects,
// hostile or broken files end in a clear error, and a read stays within its ceilings on cells and
// held memory and keeps only what it is asked for.
#include "core/workbook/XlsxFile.h"

#include "../bench/GeneratedXlsx.h"
#include "EveryOperationBook.h"
#include "core/workbook/XlsDrawing.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

namespace kivora {
namespace {

using ::testing::HasSubstr;

// Indexes the book's style table by the cell's style number; an absent cell gets a static default
// style, so format checks on empty cells need no null test.
const XlsStyle& StyleAt(const XlsWorkbook& book, const XlsSheetData& sheet, int col, int row) {
    const XlsCellData* cell = sheet.Find(col, row);
    static const XlsStyle none;
    return cell ? book.styles[static_cast<std::size_t>(cell->style)] : none;
}

// The full book is written to a temp file and read back, and each expectation names an effect the
// writer must store and the reader recover.
TEST(XlsxFile, EveryOperationReadsBack) {
    test::TempFolder dir;
    const std::string path = (dir / "工程表.xlsx").string();
    test::WriteEveryOperationBook(path);
    const XlsWorkbook book = ReadXlsx(path);

    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[0].name, "工程表");
    EXPECT_EQ(book.sheets[1].name, "集計");
    EXPECT_TRUE(book.precisionAsDisplayed);
    const XlsSheetData& s = book.sheets[0];

    auto text = [&](int col, int row) {
        const XlsCellData* cell = s.Find(col, row);
        return cell ? XlsDisplayText(cell->value, StyleAt(book, s, col, row).numFormat)
                    : std::string("<none>");
    };
    EXPECT_EQ(text(1, 1), "鳴瀬川 工程表");
    EXPECT_EQ(text(2, 3), "1,234,567円");
    EXPECT_EQ(text(3, 3), "2024/4/1");
    EXPECT_EQ(s.Find(4, 3)->value, XlsValue(120.0));
    // A number-like text comes back as a string, kept so by its "@" format.
    EXPECT_EQ(s.Find(1, 4)->value, XlsValue(std::string("1,234")));
    EXPECT_EQ(StyleAt(book, s, 1, 4).numFormat, "@");
    EXPECT_EQ(s.Find(2, 4)->formula, "B3*2");
    // A formula on the second sheet reaches the first through its quoted name.
    EXPECT_EQ(book.sheets[1].Find(2, 1)->formula, "SUM('工程表'!B3:B4)");

    const XlsStyle& title = StyleAt(book, s, 1, 1);
    EXPECT_TRUE(title.font.bold);
    EXPECT_EQ(title.font.size, 16);
    EXPECT_EQ(title.font.name, "ＭＳ 明朝");
    EXPECT_EQ(title.horizontal, "centerContinuous");
    // Colours keep their kind: Indexed(20) and an RGB value are different values even where they
    // show alike.
    EXPECT_EQ(StyleAt(book, s, 1, 2).fill, XlsColor::Indexed(20));
    EXPECT_EQ(StyleAt(book, s, 1, 2).edges[kEdgeBottom].style, "thin");
    EXPECT_EQ(StyleAt(book, s, 1, 2).edges[kEdgeBottom].color, XlsColor::Rgb(0xFF0000));
    EXPECT_EQ(StyleAt(book, s, 5, 2).rotation, 255);
    EXPECT_EQ(StyleAt(book, s, 3, 4).fill, XlsColor::Rgb(0xFFFF00));
    EXPECT_EQ(StyleAt(book, s, 3, 4).font.color, XlsColor::Rgb(0x0000FF));
    EXPECT_EQ(StyleAt(book, s, 4, 4).font.color, XlsColor::Indexed(10));
    EXPECT_EQ(StyleAt(book, s, 4, 4).font.underline, 2);
    EXPECT_TRUE(StyleAt(book, s, 5, 4).font.strike);
    EXPECT_EQ(StyleAt(book, s, 6, 4).indent, 2);
    EXPECT_TRUE(StyleAt(book, s, 6, 4).wrap);
    EXPECT_TRUE(StyleAt(book, s, 6, 5).shrink);
    EXPECT_FALSE(StyleAt(book, s, 6, 6).locked);
    const auto& edges = StyleAt(book, s, 1, 6).edges;
    EXPECT_EQ(edges[kEdgeTop].style, "dashed");
    EXPECT_EQ(edges[kEdgeLeft].style, "thick");
    EXPECT_EQ(edges[kEdgeRight].style, "dashDot");
    EXPECT_EQ(edges[kEdgeBottom].style, "double");
    // The book's palette change survives, read through index 17.
    EXPECT_EQ(book.PaletteRgb(XlsPaletteIndex(17)), 0xCCFFCCu);

    // Merges come back in the order they were written.
    EXPECT_THAT(s.merges, ::testing::ElementsAre(XlsRect{1, 1, 6, 1}, XlsRect{2, 5, 3, 6}));
    EXPECT_EQ(s.hiddenCols, std::set<int>{4});
    EXPECT_EQ(s.hiddenRows, std::set<int>{8});
    EXPECT_DOUBLE_EQ(s.colWidths.at(1), 20);
    EXPECT_DOUBLE_EQ(s.colWidths.at(2), 12.5);
    EXPECT_DOUBLE_EQ(s.rowHeights.at(1), 30);
    EXPECT_FALSE(s.gridlines);
    EXPECT_EQ(s.freezeCol, 2);
    EXPECT_EQ(s.freezeRow, 3);
    EXPECT_EQ(s.rowBreaks, std::set<int>{10});
    EXPECT_EQ(s.printArea, "$A$1:$F$40");
    EXPECT_EQ(s.printTitleRows, "$1:$2");
    EXPECT_EQ(s.printTitleCols, "$A:$A");
    EXPECT_EQ(s.page.paper, 8);
    EXPECT_EQ(s.page.zoom, 80);
    EXPECT_EQ(s.page.orientation, "landscape");
    EXPECT_EQ(s.page.order, "overThenDown");
    // Margins are written in millimetres and read as points, so they are compared within 0.01.
    EXPECT_NEAR(s.page.margins[0], XlsMmToPoints(15), 0.01);
    EXPECT_NEAR(s.page.margins[4], XlsMmToPoints(8), 0.01);
    EXPECT_EQ(s.page.header[1], "工程表");
    EXPECT_EQ(s.page.footer[2], "&P / &N");
    EXPECT_TRUE(s.protection.on);
    // Only the hash of the password is stored, so it is compared with the hash of the same text.
    EXPECT_EQ(s.protection.hash, ExcelPasswordHash(test::kEveryOperationPassword));
    EXPECT_TRUE(book.sheets[1].page.fitToPage);
    EXPECT_EQ(book.sheets[1].page.fitWide, 1);
    // fitTall 0 sits beside fitWide 1 on the second sheet.
    EXPECT_EQ(book.sheets[1].page.fitTall, 0);
}

TEST(XlsxFile, DrawingObjectsAndConditionsReadBack) {
    test::TempFolder dir;
    const std::string path = (dir / "shapes.xlsx").string();
    test::WriteEveryOperationBook(path);
    const XlsWorkbook book = ReadXlsx(path);
    const auto& shapes = book.sheets[0].shapes;
    std::vector<std::string> order;
    // Shape order is back to front as stored, which is the order the reader returns them in.
    for (const auto& s : shapes)
        order.push_back(s.name);
    // Back to front: the text box was sent to the back, the group took its topmost member's place.
    EXPECT_EQ(order, (std::vector<std::string>{"注記", "工程バー", "工期矢印", "関連線", "凡例"}));

    const XlsShape& note = shapes[0];
    EXPECT_EQ(note.kind, XlsShape::kTextBox);
    EXPECT_EQ(note.text, "雨休率 0.30\n猛暑日 12日");
    EXPECT_EQ((std::array{note.col1, note.row1, note.col2, note.row2}), (std::array{5, 12, 7, 15}));
    const XlsShape& bar = shapes[1];
    EXPECT_EQ(bar.kind, XlsShape::kRect);
    EXPECT_EQ(bar.fill, 0x99CCFFu);
    EXPECT_EQ(bar.line, 0x003366u);
    const XlsShape& arrow = shapes[2];
    EXPECT_EQ(arrow.kind, XlsShape::kLine);
    EXPECT_EQ(arrow.dash, "dash");
    EXPECT_EQ(arrow.tailEnd, "triangle");
    EXPECT_DOUBLE_EQ(arrow.lineWidth, 1.5);
    EXPECT_FALSE(arrow.fill.has_value());
    const XlsShape& link = shapes[3];
    EXPECT_EQ(link.kind, XlsShape::kConnector);
    // Connector ends hold shape ids, so this shows ids survive the round trip.
    EXPECT_EQ(link.startShape, bar.id);
    EXPECT_EQ(link.endShape, note.id);
    EXPECT_EQ(link.dash, "sysDot");
    const XlsShape& legend = shapes[4];
    EXPECT_EQ(legend.kind, XlsShape::kGroup);
    ASSERT_EQ(legend.children.size(), 2u);
    EXPECT_EQ(legend.children[0].name, "群A");
    // Members are placed by their frames within the group.
    const XlsShape& member = legend.children[0];
    EXPECT_EQ((std::array{member.col1, member.row1, member.col2, member.row2}), (std::array{2, 18, 3, 19}));
    EXPECT_EQ(legend.children[1].fill, 0x00CC66u);
    // The group's frame spans columns 2–4 and rows 18–20, taking in its members, the first of
    // which covers 2–3 and 18–19.
    EXPECT_EQ((std::array{legend.col1, legend.row1, legend.col2, legend.row2}), (std::array{2, 18, 4, 20}));

    const auto& conditions = book.sheets[0].conditions;
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0].range, "B3:B9");
    EXPECT_EQ(conditions[0].op, "greaterThan");
    // The second rule is formula-based, with the column fixed by the $ in $C3.
    EXPECT_EQ(conditions[1].formula, "WEEKDAY($C3)=1");
}

// Shapes placed in points keep their place, preset, bend, anchoring and text look through a file.
TEST(XlsxFile, PlacedShapesAndRuleFormatsReadBack) {
    test::TempFolder dir;
    XlsWorkbook book;
    XlsSheetData& sheet = book.sheets.emplace_back();
    sheet.name = "図";
    sheet.colWidths[1] = 4.0;   // 33 pixels: 24.75 points
    sheet.hiddenCols.insert(2); // takes no room
    sheet.rowHeights[1] = 27;
    // Point positions are summed from the sheet's measures: X(3) is the start of column 3, column
    // 1's 24.75 points plus nothing for hidden column 2, and Y(2) is row 1's 27 points.
    const XlsSheetPoints points(sheet);
    EXPECT_DOUBLE_EQ(points.X(3), 24.75);
    EXPECT_DOUBLE_EQ(points.Y(2), 27);
    XlsShape label;
    label.kind = XlsShape::kTextBox;
    label.name = "DsDayTxt1-1";
    label.text = "4/1";
    label.textSize = 8;
    label.textAlign = "r";
    label.textAnchor = "ctr";
    label.textColor = 0x0000FF;
    label.editAs = "oneCell";
    // At x 30 the label lies past 24.75 points, so it anchors in column 3 with an offset of (30 −
    // 24.75) × 12700 = 66675 EMU.
    points.Place(label, 30, 10, 20, 14);
    EXPECT_EQ(label.col1, 3);
    EXPECT_EQ(label.dx1, std::llround((30 - 24.75) * 12700));
    // Given id 7, the label keeps it, and the next shape appended with no id reads back as 8.
    XlsAppendShape(sheet, label, 7);
    XlsShape elbow;
    elbow.kind = XlsShape::kConnector;
    elbow.geometry = "bentConnector3";
    elbow.adjust = 100000;
    points.Place(elbow, 0, 0, 40, 30);
    XlsAppendShape(sheet, elbow);
    // A rule made of an expression plus a number format, with its formula quoting text inside.
    sheet.conditions.push_back(
        {"A1:A9", "expression", "", "RIGHT(TEXT(A1,\"0.#\"),1)=\".\"", {}, {}, "#,###"});
    const auto path = (dir / "placed.xlsx").string();
    WriteXlsx(book, path);

    const XlsWorkbook readBook = ReadXlsx(path);
    const XlsSheetData& read = readBook.sheets.at(0);
    ASSERT_EQ(read.shapes.size(), 2u);
    const XlsShape& t = read.shapes[0];
    EXPECT_EQ(t.id, 7);
    // Anchor column, offset, anchoring mode and text look must all survive the write.
    EXPECT_EQ(
        std::tie(t.col1, t.dx1, t.editAs, t.textSize, t.textAlign, t.textAnchor),
        std::tie(label.col1, label.dx1, label.editAs, label.textSize, label.textAlign, label.textAnchor));
    EXPECT_EQ(read.shapes[1].id, 8);
    EXPECT_EQ(read.shapes[1].geometry, "bentConnector3");
    EXPECT_EQ(read.shapes[1].adjust, 100000);
    ASSERT_EQ(read.conditions.size(), 1u);
}

TEST(XlsxFile, PasswordHashIsExcels) {
    // Values of Excel's legacy sheet-protection hash.
    EXPECT_EQ(ExcelPasswordHash("test"), "CBEB");
    EXPECT_EQ(ExcelPasswordHash(""), "CE4B");
}

// A book with no sheets throws and the old file keeps its "old" bytes; writing into a folder that
// does not exist throws too.
TEST(XlsxFile, FailedWriteKeepsTheOldFile) {
    test::TempFolder dir;
    const auto path = dir.Write("keep.xlsx", "old");
    XlsWorkbook empty;
    EXPECT_THROW(WriteXlsx(empty, path.string()), EXlsxError);
    EXPECT_EQ(test::ReadFile(path), "old");
    XlsWorkbook book;
    book.sheets.emplace_back().name = "S";
    EXPECT_THROW(WriteXlsx(book, (dir / "missing" / "x.xlsx").string()), EXlsxError);
}

// A zip in memory with the given parts.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& parts) {
    // The archive is built in memory: an empty buffer source is opened as a new zip, filled,
    // closed, then read back whole.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // The extra reference makes zip_close leave the buffer alive, so its bytes can still be read
    // afterwards.
    zip_source_keep(buffer);
    for (const auto& [name, bytes] : parts) {
        // The part source points into the caller's strings without taking ownership, and libzip
        // reads them at close, so parts must live until zip_close.
        zip_source_t* part = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        zip_file_add(zip, name.c_str(), part, ZIP_FL_ENC_UTF_8);
    }
    // Closing writes the finished archive into the buffer.
    zip_close(zip);
    zip_source_open(buffer);
    // The size comes from seeking to the end and telling the position, then the read starts again
    // from the front.
    zip_source_seek(buffer, 0, SEEK_END);
    const auto size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(size), '\0');
    zip_source_read(buffer, out.data(), out.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// The smallest workbook: one sheet S reached through relationship rId1.
const std::string kWorkbook = "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
                              "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
                              "<sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>";
// The target is resolved relative to xl/, giving xl/worksheets/sheet1.xml.
const std::string kBookRels =
    "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
    "<Relationship Id='rId1' "
    "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
    "Target='worksheets/sheet1.xml'/></Relationships>";
const std::string kSheet =
    "<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>"
    "<row r='1'><c r='A1'><v>42</v></c></row></sheetData></worksheet>";

// These three parts are the least a read needs; the failure cases replace, drop or add one of
// them.
std::vector<std::pair<std::string, std::string>> MinimalParts() {
    return {{"xl/workbook.xml", kWorkbook},
            {"xl/_rels/workbook.xml.rels", kBookRels},
            {"xl/worksheets/sheet1.xml", kSheet}};
}

TEST(XlsxFile, MinimalPackageReads) {
    // With no styles, shared strings or content types present, A1 still reads as the number 42.
    const XlsWorkbook book = ReadXlsxBytes(Zip(MinimalParts()));
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].Find(1, 1)->value, XlsValue(42.0));
}

TEST(XlsxFile, HostileAndBrokenFilesGiveClearErrors) {
    // with swaps one part's bytes, without drops a part, and plus adds a new part.
    auto with = [](const std::string& name, const std::string& bytes) {
        auto parts = MinimalParts();
        for (auto& p : parts)
            if (p.first == name) p.second = bytes;
        return parts;
    };
    auto without = [](const std::string& name) {
        auto parts = MinimalParts();
        std::erase_if(parts, [&](const auto& p) { return p.first == name; });
        return parts;
    };
    auto plus = [](const std::string& name, const std::string& bytes) {
        auto parts = MinimalParts();
        parts.emplace_back(name, bytes);
        return parts;
    };
    // 8 MiB of spaces compresses to very little but inflates past the 1 MiB part ceiling set
    // below.
    const std::string bomb = "<worksheet>" + std::string(8 << 20, ' ') + "</worksheet>";
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Each case pairs bad bytes with a text the error message must contain, so the message names
    // the part and the trouble.
    const Case cases[] = {
        {"not a zip", "PK but not really a zip file", "zip 形式ではない"},
        {"inflates past the ceiling", Zip(with("xl/worksheets/sheet1.xml", bomb)), "上限を超えます"},
        {"a part name with ..", Zip(plus("../evil.xml", "<x/>")), "部品名 ../evil.xml は使えません"},
        {"an absolute part name", Zip(plus("/etc/evil.xml", "<x/>")), "は使えません"},
        {"a target leaving the package",
         Zip(with("xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id='rId1' Type='x/worksheet' "
                                                "Target='../../../etc/passwd'/></Relationships>")),
         "ブックの外を指しています"},
        {"no workbook part", Zip(without("xl/workbook.xml")), "部品 xl/workbook.xml がありません"},
        {"a missing worksheet part", Zip(without("xl/worksheets/sheet1.xml")),
         "部品 xl/worksheets/sheet1.xml がありません"},
        {"a part of length zero", Zip(with("xl/worksheets/sheet1.xml", "")), "が空です"},
        {"a broken XML part", Zip(with("xl/worksheets/sheet1.xml", "<worksheet><sheetData>")),
         "sheet1.xml が壊れています"},
        {"a DTD", Zip(with("xl/workbook.xml", "<!DOCTYPE w [<!ENTITY a 'x'>]>" + kWorkbook)),
         "workbook.xml が壊れています"},
        {"a shared string out of range",
         Zip(with(
             "xl/worksheets/sheet1.xml",
             "<worksheet><sheetData><row r='1'><c r='A1' t='s'><v>7</v></c></row></sheetData></worksheet>")),
         "共有文字列"},
        {"a cell beyond the sheet",
         Zip(with("xl/worksheets/sheet1.xml",
                  "<worksheet><sheetData><row r='1'><c r='XFE1'><v>1</v></c></row></sheetData></worksheet>")),
         "列が多すぎます"},
    };
    // 1 << 20 is 1,048,576 bytes per part, so the 8 << 20 bomb is eight times over.
    XlsxLimits limits;
    limits.partBytes = 1 << 20;
    for (const Case& c : cases) {
        // Every case must throw; one that reads through adds a failure named by its what text.
        try {
            ReadXlsxBytes(c.bytes, limits);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EXlsxError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
        }
    }
}

TEST(XlsxFile, MissingFileNamesThePath) {
    try {
        ReadXlsx("/nonexistent/工程.xlsx");
        FAIL();
    } catch (const EXlsxError& e) {
        // The message carries the full path given.
        EXPECT_THAT(e.what(), HasSubstr("/nonexistent/工程.xlsx"));
    }
}

TEST(XlsxFile, ABookPastTheCellCeilingIsRefusedNamingFileSheetAndCeiling) {
    test::TempFolder dir;
    const std::string path = (dir / "大きな.xlsx").string();
    test::GeneratedSheet sheet;
    // Block makes 1000 × (ceiling / 1000 + 1) cells, one block more than the ceiling; with the
    // message's 2,000,000 that is 1000 × 2001 = 2,001,000.
    sheet.Block(1000, static_cast<int>(kXlsxMaxCells / 1000) + 1);
    test::WriteGeneratedBook(path, {{"数量", sheet}});
    // Cells outside a window are counted all the same.
    XlsxScope window;
    window.window = XlsRect{1, 1, 27, 11};
    // Both the whole-sheet read and the 27 × 11 window must fail, since cells outside the window
    // still count.
    for (const XlsxScope& scope : {XlsxScope{}, window}) {
        try {
            ReadXlsx(path, scope);
            ADD_FAILURE() << "read";
        } catch (const EXlsxLimitError& e) {
            EXPECT_THAT(e.what(), HasSubstr(path));
            // what() names the file, while detail names the sheet and the ceiling.
            EXPECT_EQ(e.detail, "シート [数量] のセルの数が上限の 2,000,000 個を超えます。");
        }
    }
}

TEST(XlsxFile, TheCellCeilingCountsEveryWorksheetRead) {
    test::GeneratedSheet three;
    three.Block(3, 1);
    test::TempFolder dir;
    const std::string path = (dir / "b.xlsx").string();
    test::WriteGeneratedBook(path, {{"A", three}, {"B", three}});
    XlsxLimits limits;
    // Two sheets of 3 cells make 6, so a ceiling of 6 passes; with 5 the count runs over on sheet
    // B, so the ceiling covers all sheets read together.
    limits.cells = 6;
    EXPECT_EQ(ReadXlsx(path, limits).sheets.size(), 2u);
    limits.cells = 5;
    try {
        ReadXlsx(path, limits);
        ADD_FAILURE() << "read";
    } catch (const EXlsxLimitError& e) {
        EXPECT_EQ(e.detail, "シート [B] のセルの数が上限の 5 個を超えます。");
    }
    // A sheet not read is not counted.
    XlsxScope onlyA;
    onlyA.sheets = {"A"};
    // Reading only A counts 3 cells, which stays under 5.
    EXPECT_EQ(ReadXlsx(path, onlyA, limits).sheets.size(), 1u);
}

TEST(XlsxFile, CellsInTheLastRowAndColumnAreReadAndKeptSparse) {
    test::GeneratedSheet sheet;
    sheet.Cell(1, 1, 1);
    // Row 1048576 and column 16384 are the last of an xlsx sheet.
    sheet.Cell(2, 1048576, 2);
    sheet.Cell(16384, 1048576, 3);
    test::TempFolder dir;
    const std::string path = (dir / "sparse.xlsx").string();
    test::WriteGeneratedBook(path, {{"S", sheet}});
    // A rows × columns array of that sheet would never fit in a megabyte.
    XlsxLimits limits;
    // A 1 MiB ceiling on what the read holds; only the three cells may take room.
    limits.heldBytes = 1 << 20;
    const XlsWorkbook book = ReadXlsx(path, limits);
    const XlsSheetData& read = book.sheets.at(0);
    EXPECT_EQ(read.cells.size(), 3u);
    ASSERT_NE(read.Find(16384, 1048576), nullptr);
    EXPECT_EQ(read.Find(16384, 1048576)->value, XlsValue(3.0));
    EXPECT_EQ(read.Find(2, 1048576)->value, XlsValue(2.0));
}

TEST(XlsxFile, AReadKeepsTheSheetsWindowAndCellsAskedFor) {
    XlsWorkbook model;
    for (const char* name : {"A", "B", "C"}) {
        XlsSheetData& sheet = model.sheets.emplace_back();
        sheet.name = name;
        sheet.cells[XlsSheetData::Key(1, 1)] = {std::string(name), "", 0};
        sheet.cells[XlsSheetData::Key(5, 20)] = {2.0, "A1", 0};
        sheet.cells[XlsSheetData::Key(2, 2)] = {XlsValue{}, "", 0}; // a blank cell
        sheet.shapes.push_back(XlsShape{});
    }
    // The print area is set on the third sheet only, written as a name local to that sheet.
    model.sheets[2].printArea = "$A$1:$E$20";
    test::TempFolder dir;
    const std::string path = (dir / "scope.xlsx").string();
    WriteXlsx(model, path);

    XlsxScope scope;
    scope.sheets = {"C"};
    // The window A1:C5 keeps A1 and the blank B2 but drops E20, leaving two cells.
    scope.window = XlsRect{1, 1, 3, 5};
    const XlsWorkbook kept = ReadXlsx(path, scope);
    ASSERT_EQ(kept.sheets.size(), 1u);
    const XlsSheetData& c = kept.sheets[0];
    EXPECT_EQ(c.name, "C");
    EXPECT_EQ(c.printArea, "$A$1:$E$20"); // the name local to the third sheet finds it
    EXPECT_EQ(c.cells.size(), 2u);
    EXPECT_EQ(c.Find(5, 20), nullptr);
    // A window limits cells, not drawings, so the shape is still read.
    EXPECT_EQ(c.shapes.size(), 1u);

    scope.sheets = {"A", "C"};
    scope.window.reset();
    // Without a window, A keeps A1 and E20, while blankCells false drops B2 and drawings false
    // drops the shape.
    scope.blankCells = false;
    scope.drawings = false;
    const XlsWorkbook shown = ReadXlsx(path, scope);
    ASSERT_EQ(shown.sheets.size(), 2u);
    EXPECT_TRUE(shown.sheets[0].printArea.empty());
    EXPECT_EQ(shown.sheets[1].printArea, "$A$1:$E$20");
    EXPECT_EQ(shown.sheets[0].cells.size(), 2u);
    EXPECT_EQ(shown.sheets[0].Find(2, 2), nullptr);
    EXPECT_TRUE(shown.sheets[0].shapes.empty());

    scope.sheets = {"無い"};
    // An unknown sheet name gives an empty book, not an error.
    EXPECT_TRUE(ReadXlsx(path, scope).sheets.empty());
}

TEST(XlsxFile, WhatAReadHoldsIsBounded) {
    auto with = [](const std::string& name, const std::string& bytes) {
        auto parts = MinimalParts();
        for (auto& p : parts)
            if (p.first == name) p.second = bytes;
        return parts;
    };
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    const std::string sheetStart =
        "<worksheet><sheetData><row r='1'><c r='A1'><v>1</v></c></row></sheetData>";
    // The book with one more part of the type given.
    auto plusPart = [&](const std::string& type, const std::string& target, const std::string& bytes) {
        // Rewrites the book's relationships to add rId2 of the given type, and stores its part
        // under xl/.
        auto parts = with("xl/_rels/workbook.xml.rels",
                          "<Relationships><Relationship Id='rId1' Type='x/worksheet' "
                          "Target='worksheets/sheet1.xml'/><Relationship Id='rId2' Type='x/" +
                              type + "' Target='" + target + "'/></Relationships>");
        parts.emplace_back("xl/" + target, bytes);
        return parts;
    };
    // 30000 strings of 40 characters hold 1,200,000 characters, more than the 1,048,576-byte
    // ceiling.
    const auto strings =
        plusPart("sharedStrings", "sharedStrings.xml",
                 "<sst>" + repeat("<si><t>" + std::string(40, 'x') + "</t></si>", 30000) + "</sst>");
    const auto styles = plusPart("styles", "styles.xml",
                                 "<styleSheet><cellXfs>" + repeat("<xf/>", 2000) + "</cellXfs></styleSheet>");
    // The sheet points through its own relationship part at a drawing of 5000 anchored shapes.
    auto shapes = with("xl/worksheets/sheet1.xml", sheetStart + "<drawing id='rId1'/></worksheet>");
    shapes.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                        "<Relationships><Relationship Id='rId1' Type='x/drawing' "
                        "Target='../drawings/drawing1.xml'/></Relationships>");
    shapes.emplace_back("xl/drawings/drawing1.xml",
                        "<wsDr>" + repeat("<oneCellAnchor><sp/></oneCellAnchor>", 5000) + "</wsDr>");
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Each message names the part, or for sheet content the sheet, together with the 1 MB ceiling.
    const Case cases[] = {
        {"many shapes", Zip(shapes),
         "部品 xl/drawings/drawing1.xml の内容が読み込める上限の 1 MB を超えます"},
        {"many shared strings", Zip(strings),
         "部品 xl/sharedStrings.xml の内容が読み込める上限の 1 MB を超えます"},
        {"many cell formats", Zip(styles), "部品 xl/styles.xml の内容が読み込める上限の 1 MB を超えます"},
        {"many merged ranges",
         Zip(with("xl/worksheets/sheet1.xml", sheetStart + "<mergeCells>" +
                                                  repeat("<mergeCell ref='A1:B2'/>", 50000) +
                                                  "</mergeCells></worksheet>")),
         "シート [S] の内容が読み込める上限の 1 MB を超えます"},
        {"a long text",
         Zip(with("xl/worksheets/sheet1.xml",
                  "<worksheet><sheetData><row r='1'><c r='A1' t='inlineStr'><is><t>" +
                      std::string(2 << 20, 'x') + "</t></is></c></row></sheetData></worksheet>")),
         "シート [S] の内容が読み込める上限の 1 MB を超えます"},
    };
    XlsxLimits limits;
    // Only the held-bytes ceiling is lowered; the part-size ceiling keeps its default, so these
    // parts pass it and fail on what they hold.
    limits.heldBytes = 1 << 20;
    for (const Case& c : cases) {
        try {
            ReadXlsxBytes(c.bytes, limits);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EXlsxLimitError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
        }
    }
}

} // namespace
} // namespace kivora
