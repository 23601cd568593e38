// A1 addresses, worksheet names, the named constants and the colour table.
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsConstants.h"
#include "core/workbook/XlsModel.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// Columns are numbered in base 26 with no zero digit: 27 is one 26 plus 1, giving AA, and 16384 is
// 24·676 + 6·26 + 4, giving XFD. Each case is also parsed back with row 1 appended, so both
// directions agree.
TEST(XlsAddress, ColumnLettersAndBack) {
    const std::pair<int, const char*> cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},   {52, "AZ"},
                                                 {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& [column, letters] : cases) {
        EXPECT_EQ(XlsColumnText(column), letters);
        EXPECT_EQ(XlsParseRange(std::string(letters) + "1").first, (XlsCellRef{column, 1})) << letters;
    }
}

// -1 marks an absent column or row. The text then leaves that part out, and parsing a bare letter
// or a bare number puts -1 in the missing place.
TEST(XlsAddress, AbsentPartsAreLeftOutAndParseAsAbsent) {
    EXPECT_EQ(XlsCellText(3, -1), "C");
    EXPECT_EQ(XlsCellText(-1, 5), "5");
    // The third argument makes both parts absolute.
    EXPECT_EQ(XlsCellText(2, 3, true), "$B$3");
    EXPECT_EQ(XlsRangeText(2, 3, 4, 7), "B3:D7");
    // With no end cell given, the range text is just the single cell.
    EXPECT_EQ(XlsRangeText(2, 3), "B3");
    // Row spans are written absolute on both sides.
    EXPECT_EQ(XlsRowSpanText(1, 4), "$1:$4");
    EXPECT_EQ(XlsParseRange("C").first, (XlsCellRef{3, -1}));
    EXPECT_EQ(XlsParseRange("5").first, (XlsCellRef{-1, 5}));
    EXPECT_EQ(XlsParseRange("$A$1:$D$9").last, (XlsCellRef{4, 9}));
    // Full-width and lower-case letters are read as their half-width capitals.
    const XlsRangeRef wide = XlsParseRange("ｂ３：ｄ７");
    EXPECT_EQ(wide.first, (XlsCellRef{2, 3}));
    EXPECT_EQ(wide.last, (XlsCellRef{4, 7}));
}

TEST(XlsAddress, SheetNamesAreCleanedAndCut) {
    const std::string forty(40, 'x');
    // The 31-character limit keeps the suffix whole, so 40 x with "(01)" keep only 27 x.
    EXPECT_EQ(XlsCleanSheetName(forty, "(01)"), std::string(27, 'x') + "(01)");
    EXPECT_EQ(XlsCleanSheetName("A/B"), "A B");
    // A name ending in an apostrophe gets a space appended, unless a suffix follows the
    // apostrophe.
    EXPECT_EQ(XlsCleanSheetName("工程'"), "工程' ");
    EXPECT_EQ(XlsCleanSheetName("工程'", "1"), "工程'1");
    // Forbidden characters become spaces and both ends are trimmed, the ideographic space
    // included. Two spaces are left where "]" and "：" stood.
    EXPECT_EQ(XlsCleanSheetName("　[工程表]：第１期 "), "工程表  第１期");
    // Characters are counted, not bytes: 40 kanji keep 31.
    std::string kanji;
    for (int i = 0; i < 40; ++i)
        kanji += "工";
    std::string expected;
    for (int i = 0; i < 31; ++i)
        expected += "工";
    EXPECT_EQ(XlsCleanSheetName(kanji), expected);
}

TEST(XlsAddress, MillimetresToPoints) {
    EXPECT_DOUBLE_EQ(XlsMmToPoints(25.4), 72.0);
    // 10 mm is 28.3464… points, so the expected 28.346 means the result is rounded to three
    // decimals.
    EXPECT_DOUBLE_EQ(XlsMmToPoints(10), 28.346);
}

// Each group maps an index to Excel's value or to the print backend's value. The two tables
// differ: Excel gives 2 for portrait, while the print backend gives 2 for landscape.
TEST(XlsConstants, ExcelAndPrintValues) {
    EXPECT_EQ(XlsExcelConstant(XlsGroup::Version, 5), 2007);
    EXPECT_EQ(XlsExcelConstant(XlsGroup::Automatic, 0), -4105);
    EXPECT_EQ(XlsExcelConstant(XlsGroup::Palette, 0), 39);
    EXPECT_EQ(XlsExcelConstant(XlsGroup::Palette, 28), 55);
    // In these cases border and line kinds put the value one above the index into the top byte: 12
    // gives 13 << 24.
    EXPECT_EQ(XlsExcelConstant(XlsGroup::BorderKind, 12), 13 << 24);
    EXPECT_EQ(XlsExcelConstant(XlsGroup::LineKind, 17), 18 << 24);
    EXPECT_EQ(XlsExcelConstant(XlsGroup::HorzAlign, kHorzCenterAcross), 7);
    EXPECT_EQ(XlsExcelConstant(XlsGroup::VertAlign, kVertDistributed), -4117);
    EXPECT_EQ(XlsExcelConstant(XlsGroup::Paper, kPaperB4), 12);
    EXPECT_EQ(XlsExcelConstant(XlsGroup::Orientation, kOrientPortrait), 2);
    EXPECT_EQ(XlsPrintConstant(XlsGroup::HorzAlign, kHorzDistributed), 523);
    EXPECT_EQ(XlsPrintConstant(XlsGroup::VertAlign, kVertBottom), 2);
    EXPECT_EQ(XlsPrintConstant(XlsGroup::Orientation, kOrientLandscape), 2);
    EXPECT_EQ(XlsPrintConstant(XlsGroup::Paper, kPaperA4), 9);
}

// Indices 0 to 55 map into Excel's colour index. Both -1 and 56 fall outside that range and give
// -4105, the same value the Automatic group returns.
TEST(XlsConstants, ColourTable) {
    const std::pair<int, int> cases[] = {{0, 1},   {1, 53},  {15, 16},    {39, 2},
                                         {40, 17}, {55, 32}, {-1, -4105}, {56, -4105}};
    for (const auto& [abstract, excel] : cases)
        EXPECT_EQ(XlsExcelColorIndex(abstract), excel) << abstract;
    // A Windows colour value keeps red in the low byte, so 0x0000FF becomes RGB 0xFF0000.
    EXPECT_EQ(XlsColorRefToRgb(0x0000FF), 0xFF0000u);            // a Windows red
    EXPECT_EQ(DefaultPaletteRgb(XlsPaletteIndex(3)), 0xFF0000u); // Excel's colour index 3 is red
}

} // namespace
} // namespace kivora
