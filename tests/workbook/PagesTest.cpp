// Pages of a worksheet: the spans the paper holds, manual breaks, orientation, fit to pages and
// the page order.
#include "core/workbook/XlsPages.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

XlsSheetData Sheet(int cols, int rows) {
    XlsSheetData s;
    s.name = "S";
    s.cells[XlsSheetData::Key(cols, rows)].value = 1.0;
    return s;
}

std::vector<std::array<int, 4>> Spans(const XlsPageLayout& layout) {
    std::vector<std::array<int, 4>> out;
    for (const auto& p : layout.pages)
        out.push_back({p.col1, p.row1, p.col2, p.row2});
    return out;
}

TEST(XlsPages, RowsSplitByPaperTitlesAndBreaks) {
    // A4 portrait: 842 − 2 × 54 = 734 points of rows, 13.5 points each.
    XlsSheetData s = Sheet(2, 150);
    EXPECT_EQ(Spans(XlsLayoutPages(s)),
              (std::vector<std::array<int, 4>>{{1, 1, 2, 54}, {1, 55, 2, 108}, {1, 109, 2, 150}}));
    s.printTitleRows = "$1:$2";
    EXPECT_EQ(Spans(XlsLayoutPages(s)),
              (std::vector<std::array<int, 4>>{{1, 3, 2, 54}, {1, 55, 2, 106}, {1, 107, 2, 150}}));
    s.rowBreaks = {20};
    EXPECT_EQ(XlsLayoutPages(s).pages[0].row2, 19);
    // Titles below the first rows repeat from the page after the one they stand on.
    s.rowBreaks.clear();
    s.printTitleRows = "$13:$15";
    const XlsPageLayout middle = XlsLayoutPages(s);
    EXPECT_EQ(Spans(middle),
              (std::vector<std::array<int, 4>>{{1, 1, 2, 54}, {1, 55, 2, 105}, {1, 106, 2, 150}}));
    EXPECT_FALSE(middle.RowTitlesOn(middle.pages[0]));
    EXPECT_TRUE(middle.RowTitlesOn(middle.pages[1]));
}

TEST(XlsPages, LandscapeFitAndOrder) {
    XlsSheetData s = Sheet(30, 100);
    s.page.paper = 8; // A3
    s.page.orientation = "landscape";
    XlsPageLayout wide = XlsLayoutPages(s);
    EXPECT_DOUBLE_EQ(wide.paperWidth, 1191);
    EXPECT_GT(wide.pages.size(), 1u);
    EXPECT_EQ(wide.pages[1].col1, 1); // down, then over
    s.page.order = "overThenDown";
    EXPECT_GT(XlsLayoutPages(s).pages[1].col1, 1);
    s.page.fitToPage = true;
    s.page.fitWide = 1;
    s.page.fitTall = 1;
    const XlsPageLayout fit = XlsLayoutPages(s);
    EXPECT_EQ(fit.pages.size(), 1u);
    EXPECT_LT(fit.scale, 1.0);
}

} // namespace
} // namespace kivora
