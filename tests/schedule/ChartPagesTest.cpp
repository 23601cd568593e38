#include "core/schedule/ChartPages.h"

#include "ScheduleFixture.h"
#include "core/schedule/ChartLayout.h"
#include "core/schedule/ScheduleRecalc.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::ScheduleFixture;

TEST(ChartPages, TilesEvenlyAndCoversEveryColumnAndLineOnce) {
    struct Case {
        int columns;
        int lines;
        TChartPaper paper;
        int across; // pages per band of lines
        int down;   // bands of lines
    } cases[] = {
        // Two years (73 columns) fit across at 20 px; 300 lines of 40 px in 31-line bands.
        {73, 300, {1500, 1260, 20, 40}, 1, 10},
        // At 16 px only 57 columns fit, rounded down to 56: two pages of 38 and 35 columns.
        {73, 300, {912, 1260, 16, 40}, 2, 10},
        // A page narrower than two columns still takes two; a chart of nothing still has a page.
        {5, 3, {10, 10, 20, 40}, 3, 3},
        {0, 0, {1000, 1000, 20, 40}, 1, 1},
        // An odd number of columns that just fits stays on one page.
        {27, 6, {875, 804, 32, 68}, 1, 1},
        // Exactly full pages.
        {40, 20, {800, 400, 20, 40}, 1, 2},
    };
    for (const Case& c : cases) {
        const std::vector<TChartPage> pages = ChartPages(c.columns, c.lines, c.paper);
        SCOPED_TRACE(::testing::Message() << c.columns << " x " << c.lines << " on " << c.paper.chartWidth);
        ASSERT_EQ(static_cast<int>(pages.size()), c.across * c.down);
        std::vector<int> columnHits(static_cast<std::size_t>(c.columns) * static_cast<std::size_t>(c.lines));
        int largest = 0;
        int smallest = c.columns;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const TChartPage& p = pages[i];
            EXPECT_EQ(p.number, static_cast<int>(i) + 1);
            EXPECT_EQ(p.firstColumn % 2, 0);
            // Reading order: across within a band, then the next band down.
            EXPECT_EQ(p.firstLine, pages[i / c.across * c.across].firstLine);
            EXPECT_LE(p.columnCount * c.paper.columnWidth,
                      std::max(c.paper.chartWidth, 2 * c.paper.columnWidth));
            for (int l = p.firstLine; l < p.firstLine + p.lineCount; ++l)
                for (int col = p.firstColumn; col < p.firstColumn + p.columnCount; ++col)
                    ++columnHits[static_cast<std::size_t>(l * c.columns + col)];
            largest = std::max(largest, p.columnCount);
            smallest = std::min(smallest, p.columnCount);
        }
        for (int hits : columnHits)
            EXPECT_EQ(hits, 1);
        // No sliver: the pages across differ by little more than the two-column step.
        if (c.across > 1 && c.columns > 2 * c.across) {
            EXPECT_LE(largest - smallest, 2 * c.across);
        }
    }
}

TEST(ChartPages, PageNumberText) {
    EXPECT_EQ(PageNumberText(3, 12), "3 / 12");
}

TEST(ChartPages, EachPageNamesItsWorkTypeAndKindAgainOnItsFirstRow) {
    const std::vector<TBreakdownRow> rows{{"土工", "掘削工", "掘削", "100", "m3"},
                                          {"土工", "掘削工", "床掘", "20", "m3"},
                                          {"土工", "盛土工", "盛土", "80", "m3"},
                                          {"護岸工", "盛土工", "張芝", "5", "m2"}};
    const auto page1 = PageBreakdown(rows, {1, 0, 10, 0, 3});
    ASSERT_EQ(page1.size(), 3U);
    EXPECT_EQ(page1[0], rows[0]);
    EXPECT_EQ(page1[1], (TBreakdownRow{"", "", "床掘", "20", "m3"}));
    EXPECT_EQ(page1[2], (TBreakdownRow{"", "盛土工", "盛土", "80", "m3"}));
    const auto page2 = PageBreakdown(rows, {2, 0, 10, 2, 5});
    ASSERT_EQ(page2.size(), 2U); // clipped to the rows there are
    EXPECT_EQ(page2[0], rows[2]);
    // A new work type names its kind even when the name repeats.
    EXPECT_EQ(page2[1], rows[3]);
}

TEST(ChartPages, BreakdownRowsFollowTheTree) {
    ScheduleFixture f({{1, "掘削", "m3", "土工"}, {2, "護岸", "m2", "護岸工"}}, "", 1);
    f.Values(1).quantity = "1200";
    const auto rows = BreakdownRows(f.model.Rows(), Slot::Current);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0], (TBreakdownRow{"土工", "土工工", "掘削", "1200", "m3"}));
    EXPECT_EQ(rows[1].workType, "護岸工");
}

TEST(ChartZoom, StepsWheelNotchesAndLimits) {
    TChartZoom zoom;
    EXPECT_EQ(zoom.ColumnWidth(), TChartZoom::kDefaultWidth);
    EXPECT_EQ(zoom.Percent(), 100);
    EXPECT_TRUE(zoom.ZoomIn());
    EXPECT_EQ(zoom.ColumnWidth(), 60);
    // Half notches add up; a notch towards the user zooms out.
    EXPECT_FALSE(zoom.Wheel(60));
    EXPECT_TRUE(zoom.Wheel(60));
    EXPECT_EQ(zoom.ColumnWidth(), 80);
    EXPECT_TRUE(zoom.Wheel(-240));
    EXPECT_EQ(zoom.ColumnWidth(), 40);
    for (int i = 0; i < 20; ++i)
        zoom.ZoomOut();
    EXPECT_EQ(zoom.ColumnWidth(), 8);
    EXPECT_FALSE(zoom.CanZoomOut());
    EXPECT_FALSE(zoom.Wheel(-120));
    zoom.SetColumnWidth(30);
    EXPECT_EQ(zoom.ColumnWidth(), 32);
    for (int i = 0; i < 20; ++i)
        zoom.ZoomIn();
    EXPECT_FALSE(zoom.CanZoomIn());
    EXPECT_EQ(zoom.ColumnWidth(), 120);
}

// Contract 2024/04/01-2024/09/30; the chart starts on 4/1 at 4 px a day.
TEST(ChartMarkers, ContractEndAndTodayWithinTheChartOnly) {
    ScheduleFixture f({{1, "掘削"}}, "<工期自>20240401</工期自><工期至>20240930</工期至>", 1);
    f.Set(1, 1, "1", "10");
    TDocumentLists lists;
    TCoDisplaySettings display;
    const TScheduleSummary summary = RecalcSchedule(f.model, lists);
    const TChartGeometry g = ChartGeometryFor(summary, 40, 40, 1000, 600);
    const auto markers = [&](std::optional<TDate> today) {
        TChartSource source{f.model, summary, lists.suppressions, display};
        source.today = today;
        return BuildChart(source, g, [](std::string_view) { return 10; }).markers;
    };
    const auto both = markers(TDate::FromYmd(2024, 4, 11));
    ASSERT_EQ(both.size(), 2U);
    // The contract's line stands after its last day, 9/30 being day 183.
    EXPECT_EQ(both[0].x, 30 + 4 * 183);
    EXPECT_EQ(both[0].label, "工期至 9/30");
    EXPECT_EQ(both[1].x, 30 + 4 * 10);
    EXPECT_EQ(both[1].label, "本日");
    EXPECT_EQ(markers(TDate::FromYmd(2023, 1, 1)).size(), 1U);
    EXPECT_EQ(markers(std::nullopt).size(), 1U);
}

} // namespace
} // namespace kivora
